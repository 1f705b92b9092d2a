/*
 * Tests the window program and its shared UI helpers: the title taken from a program path, the
 * built program run as a child process for its command line, Qt's texts in Russian, and the error
 * and notice boxes, captured through captureModals rather than shown. The MainWindow fixture
 * builds a fresh TfrmUprZagig for each test. Those tests check its starting state, fixed geometry
 * and tab order, how the port edit box and its spinner keep each other in step, and a tooltip that
 * is worked out again each time it is shown.
 */
#include <gtest/gtest.h>

#include <QFileSystemModel>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <tuple>

#include "support/gui_test_support.h"
#include "support/series_points.h"
#include "ui/chart/measurement_chart.h"
#include "ui/message_boxes.h"
#include "ui/russian_texts.h"
#include "ui/window/application_title.h"
#include "ui/window/up_down.h"
#include "ui/window/upr_zagig.h"

using namespace darvelon::ui;
using darvelon::test::captureModals;
using darvelon::test::ScriptedDialogs;

// Only the file name is cut, at its first dot, so the dot in the folder "x.y" does not count. The
// first character keeps its case and the rest are lowered, which is why "darvelon" stays lower
// case while "DARVELON.EXE" becomes "Darvelon". A name that starts with a dot gives an empty
// title.
TEST(ApplicationTitle, CutAtTheFirstDotWithTheRestLowerCase) {
    EXPECT_EQ(applicationTitleFromPath("C:\\Tools\\DARVELON.EXE"), "Darvelon");
    EXPECT_EQ(applicationTitleFromPath("/usr/bin/darvelon"), "darvelon");
    EXPECT_EQ(applicationTitleFromPath("/opt/x.y/Darvelon.Test.exe"), "Darvelon");
    EXPECT_EQ(applicationTitleFromPath("/opt/ПРОГРАММА"), "Программа");
    EXPECT_EQ(applicationTitleFromPath("/opt/.hidden"), "");
}

// The program as started from a shell: --help and --version answer; a second log is refused.
TEST(CommandLine, HelpAndVersionAnswerAndASecondLogIsRefused) {
    // Starts the built window program with the given arguments, waits up to 30 seconds, and
    // returns the exit code, stdout and stderr, both read as UTF-8.
    const auto run = [](const QStringList& args) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The offscreen platform lets the program start without a display, and C.UTF-8 keeps the
        // Russian help text in UTF-8.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(DARVELON_WINDOW), args);
        EXPECT_TRUE(program.waitForFinished(30000));
        return std::tuple(program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
                          QString::fromUtf8(program.readAllStandardError()));
    };
    const auto [helpStatus, help, helpErr] = run({"--help"});
    EXPECT_EQ(helpStatus, 0);
    EXPECT_TRUE(help.contains(QStringLiteral("[лог]"))) << help.toStdString();
    EXPECT_TRUE(help.contains(QStringLiteral("--version"))) << help.toStdString();
    const auto [versionStatus, version, versionErr] = run({"--version"});
    EXPECT_EQ(versionStatus, 0);
    EXPECT_EQ(version.trimmed(), QStringLiteral("darvelon 1.0"));
    // With two positional logs the status is 2, and the refusal is read from the third element,
    // stderr.
    const auto [twoStatus, twoOut, two] = run({"a.dcc", "b.dcc"});
    EXPECT_EQ(twoStatus, 2);
    EXPECT_TRUE(two.contains(QStringLiteral("только один лог"))) << two.toStdString();
}

// Qt's own texts in Russian whatever the locale says: the buttons, and the file dialog's sizes,
// dates and types, which Qt would write in the system's locale (C here).
TEST(RussianTexts, ButtonsAndTheFileDialogsColumnsAreRussian) {
    // The texts are installed before the box is built and before the file model below is read.
    installRussianQtTexts();
    QMessageBox box(QMessageBox::Information, "x", "y", QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Отмена"));

    QTemporaryDir dir;
    QFile file(dir.filePath("run.dcc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 5000 bytes is large enough that the Russian size text differs from the C locale's, which the
    // second size check relies on.
    file.write(QByteArray(5000, '\xff'));
    file.close();
    // A subfolder gives the type column a folder row next to the file row.
    QDir(dir.path()).mkdir("logs");
    QFileSystemModel files;
    RussianFileColumns columns;
    columns.setSourceModel(&files);
    bool loaded = false;
    // QFileSystemModel loads the folder in the background, so the test waits for directoryLoaded
    // and for both entries to appear as rows.
    QObject::connect(&files, &QFileSystemModel::directoryLoaded, [&] { loaded = true; });
    const QModelIndex folder = files.setRootPath(dir.path());
    ASSERT_TRUE(darvelon::test::waitFor([&] { return loaded && files.rowCount(folder) == 2; }));
    // Columns are read through the RussianFileColumns proxy, so source indexes have to be mapped
    // into it first.
    const QModelIndex log = columns.mapFromSource(files.index(dir.filePath("run.dcc")));
    const QModelIndex logs = columns.mapFromSource(files.index(dir.filePath("logs")));
    const QLocale russian(QLocale::Russian);
    // Column 1 is the size, 2 the type and 3 the modification date, each compared with Russian
    // formatting of the same value.
    EXPECT_EQ(log.siblingAtColumn(1).data().toString(), russian.formattedDataSize(5000));
    EXPECT_NE(log.siblingAtColumn(1).data().toString(), QLocale::c().formattedDataSize(5000));
    EXPECT_EQ(log.siblingAtColumn(2).data().toString(), QStringLiteral("Файл \"DCC\""));
    EXPECT_EQ(logs.siblingAtColumn(2).data().toString(), QStringLiteral("Папка с файлами"));
    const QDateTime modified = QFileInfo(dir.filePath("run.dcc")).lastModified();
    EXPECT_EQ(log.siblingAtColumn(3).data().toString(), russian.toString(modified, QLocale::ShortFormat));
}

// A full stop is added only when the last character's code is above '.'. The loop shows that every
// character from U+0000 up to '.' itself leaves the text as it is. '/' is the first code after
// '.', so "x/" becomes "x/.", and an empty string stays empty.
TEST(ErrorBox, FullStopOnlyAfterCharactersAboveTheFullStop) {
    EXPECT_EQ(withFullStop("Error opening port COM3"), "Error opening port COM3.");
    EXPECT_EQ(withFullStop("Done."), "Done.");
    EXPECT_EQ(withFullStop(""), "");
    for (char16_t c = 0; c <= u'.'; ++c) {
        const QString s = QString("x") + QChar(c);
        EXPECT_EQ(withFullStop(s), s) << int(c);
    }
    EXPECT_EQ(withFullStop("x/"), "x/.");
    EXPECT_EQ(withFullStop("Ошибка"), "Ошибка.");
}

TEST(ErrorBox, ShowsTheMessageWithTheErrorIconUnderTheApplicationTitle) {
    // The exception thrown inside runHandler comes out as exactly one captured box with the
    // critical icon, and its text gets withFullStop's full stop.
    const auto seen = captureModals([] { runHandler(nullptr, [] { throw std::runtime_error("Something broke"); }); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Something broke.");
    EXPECT_EQ(seen[0].title, applicationTitle());
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
}

TEST(Notice, PlainDialogWithTheTextUnderTheApplicationTitle) {
    // Unlike the error box, a notice keeps its text unchanged, with no full stop added, and it is
    // recognised by its object name "notice".
    const auto seen = captureModals([] { showNotice(nullptr, "Ошибка создания файла"); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "Ошибка создания файла");
    EXPECT_EQ(seen[0].title, applicationTitle());
    EXPECT_EQ(seen[0].objectName, "notice");
}

// Each test gets a new window, which takes its dialogs from the ScriptedDialogs object passed in
// when it is built.
class MainWindow : public ::testing::Test {
protected:
    TfrmUprZagig window{std::make_unique<ScriptedDialogs>()};
};

// A new window shows port 1 in both the edit box and the spinner, is not recording, has four empty
// series and a 0 to 0 Y axis, and its decoder has no previous frame.
TEST_F(MainWindow, StartsIdleWithPortOneAndAnEmptyChart) {
    EXPECT_EQ(window.windowTitle(), "Дарвелон v1.0");
    EXPECT_EQ(window.edtPortNumber->text(), "1");
    EXPECT_EQ(window.updPort->position(), 1);
    EXPECT_EQ(window.btnOpenPort->text(), "Открыть порт и файл");
    EXPECT_EQ(window.btnOpenFile->text(), "Открыть лог файл");
    EXPECT_EQ(window.Label1->text(), "COM");
    EXPECT_FALSE(window.recording());
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(darvelon::test::seriesPoints(window.Chart1->model(), i).empty());
    EXPECT_EQ(window.Chart1->axisY()->min(), 0);
    EXPECT_EQ(window.Chart1->axisY()->max(), 0);
    EXPECT_FALSE(window.Decoder.HavePrevFrame);
    EXPECT_FALSE(window.LiveToggle);
}

TEST_F(MainWindow, ControlsSitWhereDesignedAndStayOnResize) {
    // Each rectangle is x, y, width and height in pixels. They are checked after resizing to 1200
    // by 900 to show that the controls keep their positions and do not follow the window's size.
    const std::pair<QWidget*, QRect> layout[] = {
        {window.Label1, {8, 8, 44, 24}},    {window.edtPortNumber, {64, 8, 25, 21}},
        {window.updPort, {89, 8, 16, 21}},  {window.btnOpenPort, {136, 8, 193, 33}},
        {window.Chart1, {0, 40, 761, 465}}, {window.btnOpenFile, {568, 8, 169, 25}}};
    window.resize(1200, 900);
    for (const auto& [w, rect] : layout) EXPECT_EQ(w->geometry(), rect) << w->objectName().toStdString();
    EXPECT_EQ(window.Label1->font().pixelSize(), 19);
    EXPECT_EQ(window.btnOpenPort->font().pixelSize(), 11);
}

// From the edit box, the walk along nextInFocusChain skips widgets that are not direct children of
// the window or do not take Tab focus. It also stops as soon as it reaches the expected widget, so
// a wrong order fails the check instead of running on.
TEST_F(MainWindow, TabOrderRunsEditSpinnerRecordChartReplay) {
    QWidget* expected[] = {window.updPort, window.btnOpenPort, window.Chart1, window.btnOpenFile};
    QWidget* w = window.edtPortNumber;
    for (QWidget* next : expected) {
        do w = w->nextInFocusChain();
        while ((w->parentWidget() != &window || !(w->focusPolicy() & Qt::TabFocus)) && w != next);
        EXPECT_EQ(w, next) << w->objectName().toStdString() << " " << w->metaObject()->className();
    }
}

TEST_F(MainWindow, SpinnerReadsTheEditBoxOnlyWhenItHoldsAValidPortNumber) {
    // Traced in order: "7" moves the spinner to 7; "abc", "26" and "0" are rejected, so it stays
    // at 7; "25" moves it to 25, the highest port; "" and "1.5" leave it at 25; "3" moves it to 3.
    const std::pair<QString, int> typed[] = {{"7", 7},   {"abc", 7}, {"26", 7},   {"0", 7},
                                             {"25", 25}, {"", 25},   {"1.5", 25}, {"3", 3}};
    for (const auto& [text, position] : typed) {
        window.edtPortNumber->setText(text);
        EXPECT_EQ(window.updPort->position(), position) << text.toStdString();
    }
    window.updPort->setPosition(25);
    // Stepping up from 25 stays at 25 and writes "25" back into the edit box.
    window.updPort->stepUp();
    EXPECT_EQ(window.edtPortNumber->text(), "25");
    // The spinner steps from its own position of 25 rather than from the invalid text "x", and
    // then overwrites that text with "24".
    window.edtPortNumber->setText("x");
    window.updPort->stepDown();
    EXPECT_EQ(window.edtPortNumber->text(), "24");
    window.updPort->setPosition(1);
    // 1 is the lower bound, so stepping down from it leaves the position at 1.
    window.updPort->stepDown();
    EXPECT_EQ(window.updPort->position(), 1);
}

TEST_F(MainWindow, PortTooltipSaysWhatTheNumberStandsForWhenItIsShown) {
    const QTemporaryDir dataHome;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // XDG_DATA_HOME points at an empty temporary folder, so the port lookup sees only what this
    // test creates; the old value is put back at the end.
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    window.updPort->setPosition(25);
    EXPECT_EQ(window.edtPortNumber->toolTip(), "COM25: устройство не найдено");
    // A simulator publishes COM25 while the window is open.
    const std::filesystem::path folder = std::filesystem::path(dataHome.path().toStdString()) / "darvelon" / "ports";
    std::filesystem::create_directories(folder);
    // The symlink darvelon/ports/com25 stands in for a published port; the tooltip is expected to
    // show its target.
    std::filesystem::create_symlink("/dev/null", folder / "com25");
    for (QWidget* control : {static_cast<QWidget*>(window.edtPortNumber), static_cast<QWidget*>(window.updPort)}) {
        // A ToolTip help event is what Qt sends before it shows a tooltip. After one is sent to
        // each control, both tooltips show the new target, so the text is worked out when shown
        // and not kept from before.
        QHelpEvent hover(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(control, &hover);
        EXPECT_EQ(control->toolTip(), "COM25: /dev/null");
    }
    qputenv("XDG_DATA_HOME", saved);
}
