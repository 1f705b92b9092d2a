/*
 * Shows a running recording's figures in an overlay panel: log name, bytes and frames logged,
 * elapsed time, the latest frame's values and the caller's view state. start() begins the elapsed
 * clock and the repeating timer; stop() stops the timer, so the next refresh empties the panel.
 * The timer ticks only after the chart has stayed still for kStillChartMs, while chartRedrawing()
 * refreshes at most once per kRefreshIntervalMs during redraws.
 */
#include "ui/chart/live_status.h"

#include "decoder/corrected_angle.h"
#include "ui/chart/overlay_panel.h"

namespace darvelon::ui {

namespace {

// Hours are not padded or wrapped: 3725000 ms gives s = 3725 and "1:02:05".
QString clock(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0')).arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

LiveStatus::LiveStatus(std::function<QString()> viewState, OverlayPanel& panel)
    : m_viewState(std::move(viewState)), m_panel(panel) {
    m_timer.setInterval(kStillChartMs);
    connect(&m_timer, &QTimer::timeout, this, &LiveStatus::refresh);
}

void LiveStatus::start(const QString& logName, const recording::Recorder& recorder) {
    m_logName = logName;
    m_recorder = &recorder;
    m_elapsed.start();
    m_timer.start();
    refresh();
}

void LiveStatus::stop() {
    m_timer.stop();
    m_recorder = nullptr;
    refresh();
}

void LiveStatus::setShown(bool shown) {
    m_shown = shown;
    refresh();
}

void LiveStatus::chartRedrawing() {
    // m_sinceRefresh is invalid until the first refresh, so that first call always passes.
    if (!active() || (m_sinceRefresh.isValid() && m_sinceRefresh.elapsed() < kRefreshIntervalMs)) return;
    refresh();
    m_timer.start();  // the clock waits for a still chart again
}

void LiveStatus::refresh() {
    m_sinceRefresh.start();
    std::vector<OverlayPanel::Row> rows;
    // Inactive, hidden or recorder-less leaves rows empty, which clears the panel.
    if (active() && m_shown && m_recorder) {
        const auto& latest = m_recorder->lastFrame();
        const QString values = latest ? QStringLiteral("%1 об/мин   %2°   Доп. %3")
                                            .arg(latest->speedRpm, 0, 'f', 0)
                                            .arg(decoder::correctedAngleDegrees(*latest), 0, 'f', 2)
                                            .arg(int(latest->aux))
                                      : QStringLiteral("—");
        rows = {{{QStringLiteral("Запись"), m_logName}, {}},
                {{QStringLiteral("Записано байт"), QString::number(m_recorder->bytesLogged())}, {}},
                {{QStringLiteral("Кадров"), QString::number(m_recorder->frames())}, {}},
                {{QStringLiteral("Время записи"), clock(m_elapsed.elapsed())}, {}},
                {{QStringLiteral("Последний кадр"), values}, {}},
                {{m_viewState()}, {}}};
    }
    m_panel.setRows(std::move(rows));
    emit refreshed();
}

}  // namespace darvelon::ui
