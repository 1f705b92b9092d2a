#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "ui/message_boxes.h"
#include "ui/russian_texts.h"
#include "ui/window/application_title.h"
#include "ui/window/upr_zagig.h"

namespace {

// A log named on the command line, or nothing; --help and --version answer and end the program
// here, as does anything it cannot take (with status 2).
QString logFromCommandLine(const QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Дарвелон: запись и просмотр измерений двигателя с последовательного порта."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("лог"), QStringLiteral("Лог (.dcc), который показать при запуске"),
                                 QStringLiteral("[лог]"));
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
