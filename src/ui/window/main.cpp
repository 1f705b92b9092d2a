#include <QApplication>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include "ui/message_boxes.h"
#include "ui/window/application_title.h"
#include "ui/window/upr_zagig.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The task bar shows the program's own title; the window's title bar shows its caption.
    QApplication::setApplicationName(darvelon::ui::applicationTitle());
    // Qt's own dialogs and buttons speak the window's language, whatever the desktop's is.
    // First beside the program, where the Windows package puts them; then where Qt was installed.
    QTranslator qtTexts;
    for (const QString& folder : {QApplication::applicationDirPath() + QStringLiteral("/translations"),
                                  QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
        if (qtTexts.load(QStringLiteral("qtbase_ru"), folder)) {
            QApplication::installTranslator(&qtTexts);
            break;
        }
    }
    darvelon::ui::TfrmUprZagig frmUprZagig;
    frmUprZagig.show();
    // A log named on the command line (a double click in a file manager) is replayed once the
    // window is up, so that an error box has a window to stand on.
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        const QString log = arguments.at(1);
        QTimer::singleShot(0, &frmUprZagig, [&frmUprZagig, log] {
            darvelon::ui::runHandler(&frmUprZagig, [&frmUprZagig, log] { frmUprZagig.replayLog(log); });
        });
    }
    return app.exec();
}
