// End to end: a pseudo-terminal pinned as COM7 plays the device, the window records.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "decoder/frame_decoder.h"
#include "decoder/recording_target.h"
#include "serial/com_port.h"
#include "serial/plain_owner_loop.h"
#include "serial/ports_folder.h"
#include "serial/serial_test_support.h"
#include "support/frames.h"
#include "support/gui_test_support.h"
#include "support/series_points.h"
#include "support/shown_window.h"
#include "ui/chart/chart_tools.h"
#include "ui/chart/measurement_chart.h"
#include "ui/chart/overlay_panel.h"
#include "ui/window/upr_zagig.h"

using namespace darvelon;
using namespace darvelon::test;
using serial::testing::PtyPort;
using test::waitFor;
namespace fs = std::filesystem;

namespace {

constexpr int kCom = 7;

Bytes readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uintmax_t sizeOf(const fs::path& p) {
    std::error_code ec;
    const auto n = fs::file_size(p, ec);
    return ec ? 0 : n;
}

// Fixture for the live-recording tests. Each test gets its own temporary directory with a private
// data folder and the ports folder. The pseudo-terminal port is made before the window is set up,
// so port 7 already exists when the window first sees it.
class Recording : public ShownWindow {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and the tests of one run from
        // sharing a directory.
        dir = fs::temp_directory_path() / ("darvelon-rec-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "data");
        ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        fs::create_directories(*serial::portsFolder());
        pty = std::make_unique<PtyPort>(kCom);
        ShownWindow::SetUp();
        // The port field holds 7, so a click on the open-port button opens the pseudo-terminal
        // rather than a real device.
        window->edtPortNumber->setText(QString::number(kCom));
        // The log file does not exist until a recording starts; a cancelled dialog must leave it
        // absent.
        log = dir / "live.dcc";
    }
    // The window goes first, so it lets go of the port before the pseudo-terminal behind it is
    // destroyed; only then is the directory removed.
    void TearDown() override {
        window.reset();
        pty.reset();
        fs::remove_all(dir);
    }
    // Queues the answer the file dialog will give and clicks the open-port button. An empty answer
    // acts as a cancelled dialog. Returns every modal box shown during the click.
    std::vector<ModalCapture> click(const QString& answer) {
        dialogs->answers->push_back(answer);
        return captureModals([&] { window->btnOpenPort->click(); });
    }
    // The same button, with no dialog answer queued, ends a recording that is running.
    std::vector<ModalCapture> stop() {
        return captureModals([&] { window->btnOpenPort->click(); });
    }
    // Passes only if the click showed no box and the window reports it is recording.
    void start() {
        ASSERT_TRUE(click(QString::fromStdString(log.string())).empty());
        ASSERT_TRUE(window->recording());
    }
    // Sends and waits until the log holds everything sent so far.
    void deliver(const Bytes& bytes) {
        pty->send(bytes);
        sent += bytes.size();
        // sent counts bytes across every call, so the log must reach the running total. Tests that
        // start a second recording reset sent to 0, because the new recording replaces the log.
        ASSERT_TRUE(waitFor([&] { return sizeOf(log) >= sent; })) << sizeOf(log) << " of " << sent;
    }
    // Waits until some modal widget is active and returns the boxes captured meanwhile, such as an
    // error raised from the receive path.
    std::vector<ModalCapture> waitForBox() {
        return captureModals([] { waitFor([] { return QApplication::activeModalWidget() != nullptr; }); });
    }
    // Index 1 is the angle series, 3 the aux series, and 0 and 2 take the speed in turn.
    std::vector<plot::PlotPoint> store(int s) const { return test::seriesPoints(window->Chart1->model(), s); }

    fs::path dir;
    fs::path log;
    std::unique_ptr<PtyPort> pty;
    std::size_t sent = 0;
};

// What a replay of the same bytes plots, for comparison.
RecordingTarget decodeAsReplay(const Bytes& bytes) {
    decoder::TFrameDecoder d;
    bool toggle = false;
    RecordingTarget target;
    d.feed(bytes, toggle, target);
    return target;
}

// Gathers all four series as points tagged with their series index, x cut to int32 and colour left
// empty. The stable sort by x keeps the series order among points with the same x.
std::vector<PlottedPoint> chartPoints(const ui::MeasurementChart& chart) {
    std::vector<PlottedPoint> points;
    for (int s = 0; s < 4; ++s)
        for (const auto& p : test::seriesPoints(chart.model(), s)) points.push_back({s, std::int32_t(p.x), p.y, {}});
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    return points;
}

// Colour is cleared so only position and series are compared. Sorting by (x, index) gives both
// sides one order, however they were built.
std::vector<PlottedPoint> sortedWithoutColour(std::vector<PlottedPoint> points) {
    for (auto& p : points) p.colour = {};
    std::sort(points.begin(), points.end(),
              [](const auto& a, const auto& b) { return std::tie(a.x, a.index) < std::tie(b.x, b.index); });
    return points;
}

}  // namespace

// Stray bytes before and after the frames must reach the log unchanged. Random chunk sizes with a
// fixed seed split frames at different places on every call, yet the same way in each run.
TEST_F(Recording, LogIsTheExactByteStreamAndThePointsMatchAReplay) {
    start();
    std::mt19937 rng(11);
    const Bytes stream = concat({{0x13, 0xFF, 0x00}, steadyFrames(300, 2500), {0xFF, 0xFF, 0x01}});
    for (std::size_t pos = 0; pos < stream.size();) {
        // Between 1 and 700 bytes, cut to what remains; with 5 bytes left and a draw of 400, n is
        // 5.
        const std::size_t n = std::min<std::size_t>(1 + rng() % 700, stream.size() - pos);
        deliver(Bytes(stream.begin() + long(pos), stream.begin() + long(pos + n)));
        pos += n;
    }
    EXPECT_EQ(readAll(log), stream);
    auto live = chartPoints(*window->Chart1);
    EXPECT_EQ(sortedWithoutColour(live), sortedWithoutColour(decodeAsReplay(stream).points));
    // 300 frames give 299 angle points, because the first frame only sets the reference.
    EXPECT_EQ(store(1).size(), 299u);
    stop();
    EXPECT_FALSE(window->recording());
}

// Every byte costs the log one system call, so this takes a while; the deadline only stops a
// hung run.
TEST_F(Recording, TenMegabytesAsFastAsThePtyGoesArriveWhole) {
    start();
    // 10,485,760 / 9 = 1,165,084, plus 1 gives 1,165,085 frames, or 10,485,765 bytes, just past 10
    // MiB.
    constexpr std::size_t kFrames = 10 * 1024 * 1024 / 9 + 1;
    const Bytes stream = steadyFrames(kFrames, 700);
    std::atomic<bool> sendFailed = false;
    // The send runs on its own thread because it blocks while the pseudo-terminal is full. The GUI
    // event loop must keep running here to drain it.
    std::thread device([&] {
        try {
            pty->send(stream);
        } catch (const std::exception&) {
            sendFailed = true;  // the master was hung up below
        }
    });
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (sizeOf(log) >= stream.size()) loop.quit();
    });
    QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
    // A 5 ms poll ends the loop once the log holds the whole stream. The 10-minute single shot is
    // only there for a hung run.
    check.start(5);
    loop.exec();
    const bool complete = sizeOf(log) >= stream.size();
    // Without the hang-up, a send still blocked on a full pseudo-terminal would never return and
    // join would hang.
    if (!complete) pty->hangUp();
    device.join();
    ASSERT_TRUE(complete) << sizeOf(log) << " of " << stream.size();
    EXPECT_FALSE(sendFailed);
    EXPECT_TRUE(readAll(log) == stream);
    EXPECT_EQ(store(1).size(), kFrames - 1);
    // Speed alternates between series 0 and 2, so together they hold one point for each plotted
    // frame.
    EXPECT_EQ(store(0).size() + store(2).size(), kFrames - 1);
}

TEST_F(Recording, FramesSplitAcrossDeliveriesOfAnySize) {
    start();
    deliver(frame(1000, 0, 1));  // the first frame only sets the reference
    const Bytes second = frame(8200, 7000, 2);
    // Every byte but the last goes in its own delivery, and no point may appear before the frame
    // is whole.
    for (std::size_t i = 0; i + 1 < second.size(); ++i) deliver({second[i]});
    EXPECT_EQ(store(1).size(), 0u);
    deliver({second.back()});
    ASSERT_EQ(store(1).size(), 1u);
    EXPECT_EQ(store(1)[0].x, 0);
    // The period is 8200 − 1000 = 7200 ticks, so the expected speed is 5000.
    EXPECT_EQ(store(2)[0].y, 36'000'000 / 7200);
    deliver(steadyFrames(1000));  // one write of 9000 bytes: stamps restart at 0
    // The aux series gains one point for each of the 1000 new frames, on top of the single earlier
    // one; the restart of the stamps costs no frame.
    EXPECT_EQ(store(3).size(), 1u + 1000u);
}

TEST_F(Recording, ASecondRecordingContinuesTheAlternationAndReplacesTheLog) {
    start();
    // LiveToggle stays set after the stop, so the next recording's first speed point goes to
    // series 0, while its x restarts at 0.
    deliver(steadyFrames(2));  // one plotted frame: its speed went to Series3, next goes to Series1
    stop();
    ASSERT_FALSE(window->recording());
    EXPECT_TRUE(window->LiveToggle);
    sent = 0;
    start();
    EXPECT_EQ(store(2).size(), 0u);  // a new recording clears the chart
    // The leading 0x42 byte is junk that must still appear in the replaced log.
    const Bytes second = concat({{0x42}, steadyFrames(2)});
    deliver(second);
    EXPECT_EQ(store(0).size(), 1u);
    EXPECT_EQ(store(0)[0].x, 0);
    stop();
    EXPECT_EQ(readAll(log), second);
}

TEST_F(Recording, CancelledDialogChangesNothing) {
    bool toggle = false;
    // The chart is filled straight from a decoder and SampleIndex is set to 42, so a cancel that
    // reset either would be seen.
    decoder::TFrameDecoder{}.feed(steadyFrames(2), toggle, *window->Chart1);
    window->Decoder.SampleIndex = 42;
    EXPECT_TRUE(click("").empty());
    EXPECT_FALSE(window->recording());
    EXPECT_EQ(store(1).size(), 1u);
    EXPECT_EQ(window->Decoder.SampleIndex, 42);
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(Recording, ZeroPeriodInLiveDataSkipsThatFrameOnly) {
    start();
    // The third frame repeats the stamp 2000, a zero period. It is skipped, leaving angle points
    // only for the second and fourth frames, and live data shows no box for it.
    deliver(concat({frame(1000, 0, 1), frame(2000, 0, 2), frame(2000, 0, 3), frame(3000, 0, 4)}));
    EXPECT_EQ(store(1).size(), 2u);
    EXPECT_EQ(store(3)[1].y, 40);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    deliver(frame(4000, 0, 5));
    EXPECT_EQ(store(1).size(), 3u);
    // The whole-log CSV holds the frames the chart holds, not a replay of the file that would
    // stop at the zero period.
    const fs::path csv = dir / "whole.csv";
    dialogs->answers->push_back(QString::fromStdString(csv.string()));
    EXPECT_TRUE(captureModals([&] { emit window->Chart1->exportCsvRequested(); }).empty());
    std::ifstream in(csv);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3) << text;
    // Sample 2 has a period of 3000 − 2000 = 1000, which is the fourth frame.
    EXPECT_NE(text.find("\n2,1000,"), std::string::npos) << text;  // the frame after the zero period
}

// A zero period skips its frame and the recording goes on; time runs on across the counter's
// wrap right after it. The live status reads the log and the frames on its clock, and says
// whether the view follows; a new recording drops the cursors of the last.
TEST_F(Recording, TimeRunsOnAcrossAZeroPeriodAndTheWrapAndTheStatusFollowsTheRecording) {
    const auto& status = window->Chart1->tools().liveStatusPanel();
    EXPECT_FALSE(status.isVisible());
    start();
    // The third frame has a zero period and is skipped. The fourth wraps the 24-bit counter:
    // 300,000 + 16,777,216 − 16,700,000 = 377,216 ticks.
    deliver(concat({frame(16'000'000, 15'990'000, 1), frame(16'700'000, 16'690'000, 2),
                    frame(16'700'000, 16'690'000, 3), frame(300'000, 290'000, 4), frame(900'000, 890'000, 5)}));
    const auto& model = window->Chart1->model();
    ASSERT_EQ(model.frames(), 3u);
    EXPECT_EQ(*model.secondsAt(1), (300'000 + 16'777'216 - 16'700'000) / 1.2e6);
    EXPECT_EQ(*model.secondsAt(2), (300'000 + 16'777'216 - 16'700'000 + 600'000) / 1.2e6);
    // (377,216 + 600,000) / 1.2e6 = 0.81435 s.
    EXPECT_TRUE(window->Chart1->readoutAt(2).contains("Время 0.8143 с"));
    const auto shows = [&](const QString& line) {
        return waitFor([&] { return status.isVisible() && status.text().split('\n').contains(line); });
    };
    EXPECT_TRUE(shows("Запись\tlive.dcc"));
    // Five frames of 9 bytes each make 45 bytes.
    EXPECT_TRUE(shows("Записано байт\t45"));
    EXPECT_TRUE(shows("Кадров\t3"));
    // This matches 36,000,000 / 600,000 = 60 rpm and (900,000 − 890,000) / 600,000 × 180 = 3°.
    EXPECT_TRUE(shows("Последний кадр\t60 об/мин   3.00°   Доп. 5"));
    EXPECT_TRUE(shows("Вид: следит за всей записью"));
    window->Chart1->zoomAround(0.5, 1);
    EXPECT_TRUE(shows("Вид: масштаб задан вручную (двойной щелчок — следить)"));

    ASSERT_TRUE(
        window->Chart1->tools().placeCursor(ui::ChartCursors::Cursor::B, window->Chart1->chart()->plotArea().center()));
    stop();
    EXPECT_FALSE(status.isVisible());
    // Stopping keeps the cursors; only the next start clears them.
    EXPECT_FALSE(window->Chart1->tools().cursors().empty());
    sent = 0;
    start();
    EXPECT_TRUE(window->Chart1->tools().cursors().empty());
    stop();
}

TEST_F(Recording, DeviceGoneShowsTheErrorAndTheNextClickCloses) {
    start();
    deliver(steadyFrames(3));
    pty->hangUp();
    const auto boxes = waitForBox();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error reading port COM7.");
    // After the error the window still counts as recording, until the next click closes it without
    // a box.
    EXPECT_TRUE(window->recording());
    EXPECT_TRUE(stop().empty());
    EXPECT_FALSE(window->recording());
    EXPECT_EQ(readAll(log), steadyFrames(3));
}

// A pipe would block the window in its first write past 64 KiB, a device takes bytes nobody
// can read back: neither is a log.
TEST_F(Recording, ALogThatIsNotAPlainFileIsRefusedBeforeThePortIsTouched) {
    const fs::path fifo = dir / "pipe.dcc";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both targets must be refused with the file-creation notice. The fifo is left in place
    // afterwards, not replaced by a regular file.
    for (const fs::path& bad : {fs::path("/dev/full"), fifo}) {
        const auto boxes = click(QString::fromStdString(bad.string()));
        ASSERT_EQ(boxes.size(), 1u) << bad;
        EXPECT_EQ(boxes[0].text, "Ошибка создания файла");
        EXPECT_FALSE(window->recording());
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(Recording, PortThatCannotOpenLeavesAnEmptyClosedLogAndTheWindowIdle) {
    window->edtPortNumber->setText("9");
    const auto boxes = click(QString::fromStdString(log.string()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error opening port COM9.");
    EXPECT_FALSE(window->recording());
    ASSERT_TRUE(fs::exists(log));
    EXPECT_EQ(fs::file_size(log), 0u);
    // Any descriptor of this process still linked to the log would mean the failed open left it
    // open.
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(fd.path(), ec), log) << "log still open";
    }
}

TEST_F(Recording, LogThatCannotBeCreatedGivesTheNotice) {
    const auto boxes = click(QString::fromStdString((dir / "missing" / "x.dcc").string()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ошибка создания файла");
    // The object name tells this notice apart from other message boxes.
    EXPECT_EQ(boxes[0].objectName, "notice");
    EXPECT_FALSE(window->recording());
}

// Closing the window mid-recording, with the receive thread waiting in a hand-off.
TEST_F(Recording, DestroyingTheWindowWhileRecordingKeepsEveryDeliveredByte) {
    start();
    deliver(steadyFrames(50));
    pty->send(steadyFrames(10));  // queued or waiting in a hand-off when the window goes
    window.reset();
    const Bytes logged = readAll(log);
    // At least the 50 delivered frames, 450 bytes, must be in the log. Any bytes beyond them must
    // continue as the start of the 10 queued frames.
    ASSERT_GE(logged.size(), 450u);
    const Bytes expected = concat({steadyFrames(50), steadyFrames(10)});
    EXPECT_TRUE(std::equal(logged.begin(), logged.end(), expected.begin()));
    // The port is free again: a new owner can open it at once.
    serial::PlainOwnerLoop owner;
    // Opening port 7 with a new owner right after the window is gone shows the port was released.
    EXPECT_NO_THROW((serial::TComPort{kCom, owner}));
}
