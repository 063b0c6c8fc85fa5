/*
 * Shows the version-check result of one install as a stacked layout: page 0 holds a ProgressRing
 * centred in a box, page 1 a word-wrapped label inside a scroll area with no horizontal bar.
 * setCheckText stores the text and picks the page, and showsSpinner reads which page is current.
 * The ring's timer runs only between its show and hide events, advancing the angle on each tick
 * and repainting.
 */
#include "ui/env/env_check_widget.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace velmora {

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("progressRing"));
    setFixedSize(36, 36);
    m_timer->setInterval(30);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 12 degrees every 30 ms makes one full turn in 30 ticks, about 900 ms; the modulo keeps
        // the angle within 0..359.
        m_angle = (m_angle + 12) % 360;
        update();
    });
}

bool ProgressRing::isTurning() const
{
    return m_timer->isActive();
}

void ProgressRing::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Starting on show and stopping on hide means a ring on a page the stack has hidden gets no
    // ticks; isTurning reports exactly this timer state.
    m_timer->start();
}

void ProgressRing::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

void ProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 4 on every side for the 4-pixel pen, so neither the track nor the arc is clipped at
    // the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(0, 0, 0, 25), 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor::fromRgba(0xFF0078D4), 4, Qt::SolidLine, Qt::RoundCap));
    // Angles in sixteenths of a degree, counter-clockwise: the arc turns clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

EnvCheckWidget::EnvCheckWidget(QString toolName, QString checkPath, QWidget* parent)
    : QWidget(parent), m_toolName(std::move(toolName)), m_checkPath(std::move(checkPath)),
      m_stack(new QStackedLayout(this)), m_ring(new ProgressRing()), m_scroll(new QScrollArea()), m_text(new QLabel())
{
    setObjectName(QStringLiteral("envCheckWidget"));
    setFixedSize(400, 100);
    auto* ringBox = new QWidget();
    auto* ringLayout = new QVBoxLayout(ringBox);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_stack->addWidget(ringBox);

    m_text->setObjectName(QStringLiteral("envCheckText"));
    m_text->setFont(withVisibleWeight(appFont(18)));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_scroll->setObjectName(QStringLiteral("envCheckScroll"));
    m_scroll->setWidget(m_text);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_scroll->viewport()->setAutoFillBackground(false);
    m_text->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    // Index 0 is the ring box, index 1 the scroll area; the widget starts on the ring until text
    // arrives.
    m_stack->setCurrentIndex(0);
}

void EnvCheckWidget::setCheckText(const QString& text)
{
    m_checkText = text;
    m_text->setText(text);
    // An empty text, for example a check that returned nothing, goes back to the ring instead of
    // showing a blank scroll area.
    m_stack->setCurrentIndex(text.isEmpty() ? 0 : 1);
}

bool EnvCheckWidget::showsSpinner() const
{
    return m_stack->currentIndex() == 0;
}

} // namespace velmora
