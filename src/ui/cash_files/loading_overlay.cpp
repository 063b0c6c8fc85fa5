/*
 * Puts a dimming layer over its parent with a centred dark card holding a spinning ring above a
 * text label. showWith sets the text, stretches the layer to the parent's rect, places the label
 * inside the card, raises the layer, takes focus and starts the timer that turns the ring. The
 * overlay filters its parent's events and reruns showWith on each resize while visible, so the
 * layer tracks the parent's size. dismiss stops the timer and hides the layer.
 */
#include "ui/cash_files/loading_overlay.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

constexpr int kRingSize = 44;
constexpr int kCardWidth = 260;
constexpr int kCardHeight = 140;

} // namespace

LoadingOverlay::LoadingOverlay(QWidget* parent) : QWidget(parent), m_text(new QLabel(this))
{
    setObjectName(QStringLiteral("loadingOverlay"));
    // With no system background, the translucent fill in paintEvent lets the parent show through
    // dimmed.
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    m_text->setObjectName(QStringLiteral("loadingText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(appFont(16));
    m_text->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // 12 degrees every 40 ms makes a full turn in 30 ticks, 1.2 seconds.
        m_angle = (m_angle + 12) % 360;
        update();
    });
    // The parent is dereferenced here, so it must not be null; its resizes reach eventFilter.
    parent->installEventFilter(this);
    hide();
}

void LoadingOverlay::showWith(const QString& text)
{
    m_text->setText(text);
    setGeometry(parentWidget()->rect());
    // The label goes 84 pixels below the card's top and is 40 high, under the ring, which spans 26
    // to 70.
    const QRect card((width() - kCardWidth) / 2, (height() - kCardHeight) / 2, kCardWidth, kCardHeight);
    m_text->setGeometry(card.left(), card.top() + 84, card.width(), 40);
    // Raising puts the layer above siblings created after it, so it covers them too.
    raise();
    show();
    // Taking focus, with StrongFocus set above, keeps key presses from reaching the widgets
    // beneath.
    setFocus();
    m_spin.start();
}

void LoadingOverlay::dismiss()
{
    m_spin.stop();
    hide();
}

QString LoadingOverlay::text() const
{
    return m_text->text();
}

bool LoadingOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden overlay ignores resizes; showWith sizes it when it is next shown.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        showWith(m_text->text());
    }
    // The base result is returned, so the parent still receives all of its own events.
    return QWidget::eventFilter(watched, event);
}

void LoadingOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 110));
    const QRectF card((width() - kCardWidth) / 2.0, (height() - kCardHeight) / 2.0, kCardWidth, kCardHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(32, 32, 32, 235));
    painter.drawRoundedRect(card, 8, 8);
    const QRectF ring(card.center().x() - kRingSize / 2.0, card.top() + 26, kRingSize, kRingSize);
    painter.setPen(QPen(QColor(255, 255, 255, 50), 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(QColor::fromRgba(0xFF60CDFF), 4, Qt::SolidLine, Qt::RoundCap));
    // Qt angles are in sixteenths of a degree; a negative start moves the 100-degree arc clockwise
    // as m_angle grows.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

} // namespace velmora
