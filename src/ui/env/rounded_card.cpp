/*
 * Stores the background, border and radius, and repaints after each change. It paints by filling
 * one rounded path and then stroking the same path.
 */
#include "ui/env/rounded_card.h"

#include <QPainter>
#include <QPainterPath>

namespace velmora {

void RoundedCard::setBackground(const QColor& color)
{
    // An unchanged background causes no repaint.
    if (color != m_background) {
        m_background = color;
        update();
    }
}

void RoundedCard::setBorder(const QColor& color, qreal width)
{
    m_borderColor = color;
    m_borderWidth = width;
    update();
}

void RoundedCard::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void RoundedCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insets by half the border width so the stroke stays inside the widget: a 0.5 px border gives
    // a 0.25 px inset.
    const qreal inset = m_borderWidth / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, m_background);
    // The border is drawn only when it has both a positive width and some opacity.
    if (m_borderWidth > 0 && m_borderColor.alpha() > 0) {
        painter.setPen(QPen(m_borderColor, m_borderWidth));
        painter.drawPath(path);
    }
}

} // namespace velmora
