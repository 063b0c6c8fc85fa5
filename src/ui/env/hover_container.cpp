/*
 * Wraps one content widget in margins wide enough for a frame. It animates the frame colour with a
 * single QVariantAnimation started on enter and leave; each animation step stores the colour and
 * repaints. paintEvent then draws a rounded frame around the content's geometry, and draws nothing
 * while the colour is fully transparent.
 */
#include "ui/env/hover_container.h"

#include <QEnterEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmora {

namespace {

constexpr int kGap = 5;
constexpr int kFrame = 3;
constexpr qreal kRadius = 8;

} // namespace

HoverContainer::HoverContainer(QWidget* content, QWidget* parent)
    : QWidget(parent), m_content(content), m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("hoverContainer"));
    setAttribute(Qt::WA_Hover);
    auto* layout = new QVBoxLayout(this);
    // Eight pixels on every side: the 5 px gap plus the 3 px stroke, so the frame fits inside this
    // widget.
    layout->setContentsMargins(kGap + kFrame, kGap + kFrame, kGap + kFrame, kGap + kFrame);
    layout->addWidget(content);
    m_animation->setDuration(kDurationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_color = value.value<QColor>();
        update();
    });
}

void HoverContainer::animateTo(const QColor& target)
{
    // Stopping first lets a new target replace an animation that is still running.
    m_animation->stop();
    // From the colour shown now, so a quick leave turns back from where the frame stands.
    m_animation->setStartValue(m_color);
    m_animation->setEndValue(target);
    m_animation->start();
}

void HoverContainer::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    animateTo(QColor::fromRgba(kHoverColor));
}

void HoverContainer::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Fades to the hover colour with zero alpha, so only the opacity changes during the fade.
    animateTo(QColor(0x10, 0x7C, 0x10, 0));
}

void HoverContainer::paintEvent(QPaintEvent*)
{
    // Skips painting while the frame is invisible, which includes before the first hover.
    if (m_color.alpha() == 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_color, kFrame));
    painter.setBrush(Qt::NoBrush);
    const qreal half = kFrame / 2.0;
    // The pen is centred on the path, so half its width is added to the gap: with content at x =
    // 8, the line sits at 1.5 and the stroke covers 0 to 3, ending 5 px from the content.
    const QRectF frame = QRectF(m_content->geometry()).adjusted(-kGap - half, -kGap - half, kGap + half, kGap + half);
    painter.drawRoundedRect(frame, kRadius, kRadius);
}

} // namespace velmora
