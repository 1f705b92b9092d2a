#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "ui/message_boxes.h"
#include "ui/russian_texts.h"
#include "ui/window/application_title.h"
#include "ui/window/upr_zagig.h"

namespace {

void describe(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Дарвелон: запись и просмотр измерений двигателя с последовательного порта."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("лог"), QStringLiteral("Лог (.dcc), который показать при запуске"),
                                 QStringLiteral("[лог]"));
}

// --help and --version answer without a window, so they work where no display is: Qt's parser
// prints and ends the program (status 0, or 1 for an option it does not know).
void answerWithoutWindow(int argc, char* argv[]) {
    bool asked = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        asked |=
            arg == "-h" || arg == "--help" || arg == "-?" || arg == "--help-all" || arg == "-v" || arg == "--version";
    }
    if (!asked) return;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(darvelon::ui::applicationTitle());
    QCoreApplication::setApplicationVersion(QStringLiteral(DARVELON_VERSION));
    darvelon::ui::installRussianQtTexts();
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
}

// A log named on the command line, or nothing. An option Qt's parser does not know ends the
// program with status 1, a second log with status 2.
QString logFromCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    const QStringList logs = parser.positionalArguments();
    if (logs.size() <= 1) return logs.value(0);
    const QString message =
        QStringLiteral("Можно открыть только один лог, а названо %1: %2").arg(logs.size()).arg(logs.join(u", "));
#ifdef Q_OS_WIN
    // A window program has no console to say it on.
    QMessageBox::critical(nullptr, darvelon::ui::applicationTitle(), message);
#else
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
#endif
    std::exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
    answerWithoutWindow(argc, argv);
    QApplication app(argc, argv);
    // The task bar shows the program's own title; the window's title bar shows its caption.
    QApplication::setApplicationName(darvelon::ui::applicationTitle());
    QApplication::setApplicationVersion(QStringLiteral(DARVELON_VERSION));
    // Qt's own dialogs and buttons speak the window's language, whatever the desktop's is.
    darvelon::ui::installRussianQtTexts();
    const QString log = logFromCommandLine(app);
    darvelon::ui::TfrmUprZagig frmUprZagig;
    frmUprZagig.show();
    // A log named on the command line (a double click in a file manager) is replayed once the
    // window is up, so that an error box has a window to stand on.
    if (!log.isEmpty()) {
        QTimer::singleShot(0, &frmUprZagig, [&frmUprZagig, log] {
            darvelon::ui::runHandler(&frmUprZagig, [&frmUprZagig, log] { frmUprZagig.replayLog(log); });
        });
    }
    return app.exec();
}
