/*
 * Lays out and paints a small boxed table over the plot. Each setter that changes the content
 * calls layOut(), which measures the cells with the panel's font and caches the column edges, the
 * row height and the box size; paint() only reads those figures. A panel with no rows has no size
 * and stays hidden whatever its title, and only a titled panel can fold.
 */
#include "ui/chart/overlay_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace darvelon::ui {

namespace {

constexpr double kPadding = 4;
constexpr double kColumnGap = 10;
constexpr double kSwatchWidth = 16;
// Before the title: the panel folded to it, or open below it.
const QString kFoldedMark = QStringLiteral("▸ ");
const QString kUnfoldedMark = QStringLiteral("▾ ");

}  // namespace

OverlayPanel::OverlayPanel(const QFont& font, QGraphicsItem* parent) : QGraphicsItem(parent), m_font(font) {
    // Above the lines, which the chart draws at 10.
    setZValue(20);
    // Stays hidden until layOut() finds rows to show.
    hide();
}

void OverlayPanel::setRows(std::vector<Row> rows) {
    // Equal rows skip the relayout and repaint, so a caller may hand over the same rows on every
    // refresh.
    if (rows == m_rows) return;
    m_rows = std::move(rows);
    layOut();
}

void OverlayPanel::setTitle(QString title) {
    m_title = std::move(title);
    layOut();
}

void OverlayPanel::setFolded(bool folded) {
    // Without a title there is no line to fold to, so the panel stays open.
    if (folded == m_folded || m_title.isEmpty()) return;
    m_folded = folded;
    layOut();
}

QRectF OverlayPanel::titleRect() const {
    if (m_title.isEmpty() || !isVisible()) return {};
    // The full box width and one text line with padding above and below, from the panel's
    // position.
    return QRectF(pos(), QSizeF(m_size.width(), m_rowHeight + 2 * kPadding));
}

void OverlayPanel::layOut() {
    // Needed before m_size changes, since boundingRect() is built from it.
    prepareGeometryChange();
    const QFontMetricsF metrics(m_font);
    const bool swatches = std::any_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.swatch.isValid(); });
    m_columnWidth.clear();
    double lineWidth = 0;
    for (const Row& row : m_rows) {
        // A one-cell row widens only the free text line, never a column; a row of no cells adds
        // nothing.
        if (row.cells.size() == 1) lineWidth = std::max(lineWidth, metrics.horizontalAdvance(row.cells[0]));
        if (row.cells.size() < 2) continue;
        m_columnWidth.resize(std::max(m_columnWidth.size(), std::size_t(row.cells.size())));
        for (qsizetype c = 0; c < row.cells.size(); ++c) {
            double& width = m_columnWidth[std::size_t(c)];
            width = std::max(width, metrics.horizontalAdvance(row.cells[c]));
        }
    }
    m_columnLeft.clear();
    // Text starts past the swatch slot whenever any row has a swatch, so rows without one still
    // line up.
    m_textLeft = kPadding + (swatches ? kSwatchWidth + kPadding : 0);
    double x = m_textLeft;
    for (const double w : m_columnWidth) {
        m_columnLeft.push_back(x);
        x += w + kColumnGap;
    }
    // The last column's right edge less the trailing gap: with columns 30 and 20 wide and text
    // from 4, x ends at 74 and the table is 60 = 30 + 10 + 20.
    const double tableWidth = m_columnWidth.empty() ? 0 : x - kColumnGap - m_textLeft;
    m_rowHeight = metrics.height();
    const bool titled = !m_title.isEmpty();
    if (titled)
        lineWidth = std::max(lineWidth, metrics.horizontalAdvance(kUnfoldedMark + m_title) - m_textLeft + kPadding);
    m_rowsTop = kPadding + (titled ? m_rowHeight : 0);
    const double shownRows = m_folded ? 0 : double(m_rows.size());
    const double width = m_folded ? 2 * kPadding + metrics.horizontalAdvance(kFoldedMark + m_title)
                                  : m_textLeft + std::max(tableWidth, lineWidth) + kPadding;
    m_size = m_rows.empty() ? QSizeF() : QSizeF(width, m_rowsTop + m_rowHeight * shownRows + kPadding);
    setVisible(!m_rows.empty());
    update();
}

QString OverlayPanel::text() const {
    QStringList lines;
    for (const Row& row : m_rows) lines << row.cells.join('\t');
    return lines.join('\n');
}

// One pixel beyond the box on each side covers the outline drawn along its edges.
QRectF OverlayPanel::boundingRect() const { return QRectF(QPointF(0, 0), m_size).adjusted(-1, -1, 1, 1); }

void OverlayPanel::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_rows.empty()) return;
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QColor(160, 160, 160));
    painter->setBrush(QColor(255, 255, 255));
    painter->drawRect(QRectF(QPointF(0, 0), m_size));
    painter->setFont(m_font);
    const QFontMetricsF metrics(m_font);
    if (!m_title.isEmpty()) {
        painter->setPen(Qt::black);
        painter->drawText(QPointF(kPadding, kPadding + metrics.ascent()),
                          (m_folded ? kFoldedMark : kUnfoldedMark) + m_title);
    }
    for (std::size_t r = 0; r < m_rows.size() && !m_folded; ++r) {
        const Row& row = m_rows[r];
        const double top = m_rowsTop + m_rowHeight * double(r);
        if (row.swatch.isValid())
            painter->fillRect(QRectF(kPadding, top + m_rowHeight / 2 - 1, kSwatchWidth, 3), row.swatch);
        painter->setPen(Qt::black);
        const double baseline = top + metrics.ascent();
        if (row.cells.size() == 1) {
            painter->drawText(QPointF(m_textLeft, baseline), row.cells[0]);
            continue;
        }
        for (qsizetype c = 0; c < row.cells.size(); ++c) {
            const auto i = std::size_t(c);
            // Columns after the first are set flush right: in a column 40 wide, text 25 wide
            // starts 15 in.
            const double shift = c == 0 ? 0 : m_columnWidth[i] - metrics.horizontalAdvance(row.cells[c]);
            painter->drawText(QPointF(m_columnLeft[i] + shift, baseline), row.cells[c]);
        }
    }
}

}  // namespace darvelon::ui
