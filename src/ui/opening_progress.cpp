/*
 * Polls the shared counter every 100 ms and, on the fifth tick (500 ms), makes a progress dialog
 * that shows done over total in thousandths and passes its cancel button on to the callback.
 * Deleting this object deletes the dialog.
 */
#include "ui/opening_progress.h"

#include <QProgressDialog>

namespace darvelon::ui {

namespace {
constexpr int kUpdateMs = 100;
constexpr int kSteps = 1000;
}  // namespace

OpeningProgress::OpeningProgress(QWidget* parent, std::uint64_t total, const std::atomic<std::uint64_t>& done,
                                 std::function<void()> cancel, QString label, Qt::WindowModality modality)
    : m_parent(parent),
      m_label(std::move(label)),
      m_modality(modality),
      m_total(total),
      m_done(done),
      m_cancel(std::move(cancel)) {
    connect(&m_timer, &QTimer::timeout, this, &OpeningProgress::update);
    m_timer.start(kUpdateMs);
}

OpeningProgress::~OpeningProgress() { delete m_dialog; }

void OpeningProgress::update() {
    if (!m_dialog) {
        if (++m_ticks * kUpdateMs < kShowAfterMs) return;
        m_dialog = new QProgressDialog(m_label, QStringLiteral("Отмена"), 0, kSteps, m_parent);
        m_dialog->setObjectName("openingProgress");
        m_dialog->setWindowModality(m_modality);
        m_dialog->setMinimumDuration(0);
        // Reaching the maximum neither closes nor resets the dialog, so it stays up until its
        // owner is destroyed.
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
        connect(m_dialog, &QProgressDialog::canceled, this, [this] { m_cancel(); });
    }
    // A zero total reads as complete. For example, 250 of 1000 bytes sets 250 of 1000 steps. A
    // relaxed load suffices because only the number shown depends on it.
    const double share = m_total ? double(m_done.load(std::memory_order_relaxed)) / double(m_total) : 1.0;
    m_dialog->setValue(int(share * kSteps));
}

}  // namespace darvelon::ui
