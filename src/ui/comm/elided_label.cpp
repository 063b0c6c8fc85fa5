/*
 * Draws a single line of text elided at the right to the widget's current width. The setters store
 * state and schedule a repaint. sizeHint asks for the full text width, while minimumSizeHint
 * allows shrinking to two ellipsis widths. Eliding happens at paint time, so a resize alone
 * changes what is shown.
 */
#include "ui/comm/elided_label.h"

#include <QPainter>

namespace velmora {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text), m_color(Qt::black)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text)
{
    m_text = text;
    // The size hint depends on the text, so the layout must be told it changed.
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, Qt::ElideRight, width());
}

void ElidedLabel::setTextColor(const QColor& color)
{
    m_color = color;
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // There are 2 px beyond the text's advance, and a fixed vertical policy keeps the height at
    // one line.
    return {metrics.horizontalAdvance(m_text) + 2, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 2, fontMetrics().height()};
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.drawText(rect(), static_cast<int>(m_alignment), shownText());
}

} // namespace velmora
