/*
 * Paints text wrapped at the widget's width and cut to a set number of lines. layoutLines is the
 * single routine behind the drawn lines, isCut and heightForWidth, and each call lays the text out
 * again at the width it is given, with nothing cached. The height-for-width size policy lets
 * layouts give the label exactly the height its lines need. The text is fixed at construction and
 * is also the tooltip.
 */
#include "ui/comm/clamped_label.h"

#include <QPainter>
#include <QTextLayout>

namespace velmora {

// maxLines is raised to at least 1, so 0 or a negative count shows one line.
ClampedLabel::ClampedLabel(const QString& text, int maxLines, QWidget* parent)
    : QWidget(parent), m_text(text), m_maxLines(std::max(1, maxLines)), m_color(Qt::black)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // With height-for-width set, parent layouts ask heightForWidth for the height at the width
    // they offer.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setToolTip(text);
}

void ClampedLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

QStringList ClampedLabel::layoutLines(int width, bool* cut) const
{
    QStringList lines;
    bool left = false;
    const QFontMetrics metrics = fontMetrics();
    // Line breaks in the text start new lines; long paragraphs wrap at the width.
    const QStringList paragraphs = m_text.split(u'\n');
    // The outer loop stops as soon as text is known to be left over.
    for (qsizetype p = 0; p < paragraphs.size() && !left; ++p) {
        QTextLayout layout(paragraphs.at(p), font());
        QTextOption option;
        // Wrapping prefers word boundaries but breaks inside a word wider than the line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // A width of at least 1 lets layout proceed before the widget has been given any
            // width.
            line.setLineWidth(std::max(1, width));
            // The check comes after another line was created, so the text counts as cut only when
            // more actually remains: with maxLines 2 and exactly two lines, no third line is
            // created and nothing is cut.
            if (lines.size() == m_maxLines) {
                left = true;
                break;
            }
            lines.append(paragraphs.at(p).mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
        // Reaching maxLines with further paragraphs pending also counts as cut, even when the
        // current paragraph ended exactly.
        if (lines.size() == m_maxLines && p + 1 < paragraphs.size()) {
            left = true;
        }
    }
    if (left && !lines.isEmpty()) {
        // The last line ends in an ellipsis, shortened further when the ellipsis does not fit.
        const QString marked = lines.last() + QStringLiteral("…");
        // The ellipsis is added as is when it fits, otherwise the last line is shortened first.
        lines.last() = metrics.horizontalAdvance(marked) <= width
                           ? marked
                           : metrics.elidedText(lines.last(), Qt::ElideRight,
                                                width - metrics.horizontalAdvance(QStringLiteral("…")) / 2);
        // elidedText returns text that already fits unchanged, so the ellipsis is added here to
        // make sure the mark is always present.
        if (!lines.last().endsWith(QStringLiteral("…"))) {
            lines.last() += QStringLiteral("…");
        }
    }
    if (cut != nullptr) {
        *cut = left;
    }
    return lines;
}

QStringList ClampedLabel::shownLines() const
{
    return layoutLines(width(), nullptr);
}

bool ClampedLabel::isCut() const
{
    bool cut = false;
    layoutLines(width(), &cut);
    return cut;
}

int ClampedLabel::heightForWidth(int width) const
{
    // Height is the line count times the line spacing, with at least one line: three lines at a
    // spacing of 20 give 60.
    return static_cast<int>(std::max<qsizetype>(1, layoutLines(width, nullptr).size())) * fontMetrics().lineSpacing();
}

QSize ClampedLabel::sizeHint() const
{
    int widest = 0;
    for (const QString& paragraph : m_text.split(u'\n')) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(paragraph));
    }
    // The preferred width is the widest paragraph plus 2 pixels, and the height is the one that
    // width produces.
    const int width = widest + 2;
    return {width, heightForWidth(width)};
}

QSize ClampedLabel::minimumSizeHint() const
{
    // The smallest size holds two ellipsis widths on one line.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().lineSpacing()};
}

void ClampedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    const int step = fontMetrics().lineSpacing();
    int y = 0;
    // Each line gets its own row, one line spacing high, and is vertically centred in it.
    for (const QString& line : shownLines()) {
        painter.drawText(QRect(0, y, width(), step), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += step;
    }
}

} // namespace velmora
