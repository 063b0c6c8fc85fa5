/*
 * Three caption buttons each paint a glyph centred in a 46 × 50 cell, with their own hover and
 * pressed backgrounds. A container lays them out in one row and wires their clicks to the
 * top-level window. The container keeps the maximise glyph and its tooltip in step with the window
 * state. It installs itself as an event filter on the window when shown, and it resyncs on each
 * WindowStateChange.
 */
#include "ui/frame/window_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>

namespace velmora {

namespace {
constexpr int kAreaWidth = 138;
constexpr int kAreaHeight = 50;
// 138 / 3 = 46 exactly, so the three buttons fill the area with no gap left over.
constexpr int kButtonWidth = kAreaWidth / 3;
} // namespace

CaptionButton::CaptionButton(Glyph glyph, bool danger, QWidget* parent)
    : QAbstractButton(parent), m_glyph(glyph), m_danger(danger)
{
    setFixedSize(kButtonWidth, kAreaHeight);
    // Clicking a caption button does not pull keyboard focus away from the window's content.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void CaptionButton::setGlyph(Glyph glyph)
{
    m_glyph = glyph;
    update();
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor glyphColor(0x1A, 0x1A, 0x1A);
    // The background is transparent unless hovered or pressed. The danger (close) button turns red
    // with a white glyph. The others get a translucent black, with alpha 24 when pressed and 14 on
    // hover.
    if (m_hovered || isDown()) {
        if (m_danger) {
            painter.fillRect(rect(), isDown() ? QColor(0xF1, 0x70, 0x7A) : QColor(0xC4, 0x2B, 0x1C));
            glyphColor = Qt::white;
        } else {
            painter.fillRect(rect(), isDown() ? QColor(0, 0, 0, 24) : QColor(0, 0, 0, 14));
        }
    }
    const double side = 20;
    // A 20 × 20 glyph square centred in the button. In a 46 × 50 button it sits at (13,15).
    paintGlyph(painter, m_glyph, QRectF((width() - side) / 2, (height() - side) / 2, side, side), glyphColor);
}

void CaptionButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CaptionButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

WindowButtons::WindowButtons(QWidget* parent)
    : QWidget(parent), m_minimize(new CaptionButton(Glyph::Minimize, false, this)),
      m_maximize(new CaptionButton(Glyph::Maximize, false, this)),
      m_close(new CaptionButton(Glyph::Dismiss, true, this))
{
    setObjectName(QStringLiteral("windowButtons"));
    m_minimize->setObjectName(QStringLiteral("minimizeButton"));
    m_maximize->setObjectName(QStringLiteral("maximizeButton"));
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_minimize->setToolTip(QStringLiteral("最小化"));
    m_close->setToolTip(QStringLiteral("关闭"));
    setFixedSize(kAreaWidth, kAreaHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_minimize);
    row->addWidget(m_maximize);
    row->addWidget(m_close);
    connect(m_minimize, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maximize, &QAbstractButton::clicked, this,
            [this] { window()->isMaximized() ? window()->showNormal() : window()->showMaximized(); });
    // A close request, not a destruction: the frame decides.
    connect(m_close, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

void WindowButtons::showEvent(QShowEvent* event)
{
    // Done on show, when window() is the top-level the buttons actually sit in. The sync also
    // catches any state change made while hidden.
    window()->installEventFilter(this);
    syncMaximizeGlyph();
    QWidget::showEvent(event);
}

bool WindowButtons::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::WindowStateChange) {
        syncMaximizeGlyph();
    }
    // The base result is returned, so the state change is not consumed and still reaches the
    // window.
    return QWidget::eventFilter(watched, event);
}

void WindowButtons::syncMaximizeGlyph()
{
    const bool maximized = window()->isMaximized();
    m_maximize->setGlyph(maximized ? Glyph::Restore : Glyph::Maximize);
    m_maximize->setToolTip(maximized ? QStringLiteral("向下还原") : QStringLiteral("最大化"));
}

} // namespace velmora
