/*
 * Shows toast cards centred on a transparent overlay over the window, or on a layer of the same
 * kind made inside the modal dialog open at that moment. showToast picks the layer, keeps a
 * guarded pointer in m_toasts, lays out all toasts, then starts a fade-in and a timer for the
 * fade-out; the finished fade-out removes and deletes the toast. The event filter watches the
 * window and every dialog that got a layer: it keeps layers sized and on top, and moves a hidden
 * dialog's toasts back onto the host. relayout groups toasts by parent and stacks each group in
 * the middle of its layer.
 */
#include "ui/comm/toast_host.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>

#include "core/timings.h"
#include "models/toast/toast_util.h"
#include "ui/comm/elided_label.h"
#include "ui/comm/glyphs.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

namespace {
constexpr int kToastSpacing = 12;
constexpr int kToastMaxWidth = 560;
constexpr int kWindowMargin = 24;
const QString kDialogLayerName = QStringLiteral("dialogToastLayer");

// Whether `dialog` was opened from `window` (directly or through other dialogs).
bool openedFrom(const QWidget* dialog, const QWidget* window)
{
    // Starts from the dialog's parent, because a dialog is its own window. Example: dialog B
    // opened from dialog A, opened from the main window: B's parent A has A as window, so the walk
    // goes on, and A's parent lies in the main window, so the result is true.
    for (const QWidget* w = dialog->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w->window() == window) {
            return true;
        }
    }
    return false;
}
} // namespace

CustomToast::CustomToast(const QString& text, bool success, QWidget* parent)
    : QFrame(parent), m_label(new ElidedLabel(text, this)), m_success(success)
{
    setObjectName(QStringLiteral("customToast"));
    // Clicks go through the card to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphPixmap(success ? Glyph::Message : Glyph::Warning,
                                success ? QColor::fromRgba(0xFF107C10) : QColor::fromRgba(0xFFE81123), 22));
    m_label->setFont(appFont(16));
    m_label->setTextColor(Qt::black);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(10);
    row->addWidget(icon);
    row->addWidget(m_label, 1);
    // Fixed policy: no layout places the card, and its size comes only from setMaximumCardWidth.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CustomToast::text() const
{
    return m_label->text();
}

QString CustomToast::shownText() const
{
    return m_label->shownText();
}

void CustomToast::setMaximumCardWidth(int width)
{
    const QSize hint = sizeHint();
    // Example: a hint 700 px wide and a limit of 560 give a 560 px card, its height still the
    // hint's, and the ElidedLabel cuts the text to fit.
    resize(std::min(hint.width(), width), hint.height());
}

void CustomToast::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the 1 px border inside the widget and on whole pixels.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    card.addRoundedRect(area, 25, 25);
    painter.fillPath(card, cardGradient(area));
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1));
    painter.drawPath(card);
}

ToastHost::ToastHost(QWidget* window) : QWidget(window)
{
    setObjectName(QStringLiteral("toastHost"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    // The filter follows the window's resizes and new children; see eventFilter.
    window->installEventFilter(this);
    raise();
    // Each host connects to the one notifier instance, so every host shows every requested toast.
    connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, this, &ToastHost::showToast);
}

ToastHost::~ToastHost()
{
    // Toasts on the host are deleted with it as its children; only those standing on a dialog
    // layer are deleted here.
    for (CustomToast* toast : toasts()) {
        if (toast->parentWidget() != this) {
            delete toast;
        }
    }
}

QWidget* ToastHost::currentLayer()
{
    QWidget* dialog = QApplication::activeModalWidget();
    // The host is used when no modal dialog is up, or when that dialog is this window, is hidden,
    // or was not opened from this window.
    if (dialog == nullptr || dialog == window() || !dialog->isVisible() || !openedFrom(dialog, window())) {
        return this;
    }
    // The layer is found by object name among direct children, so each dialog gets only one.
    auto* layer = dialog->findChild<QWidget*>(kDialogLayerName, Qt::FindDirectChildrenOnly);
    if (layer == nullptr) {
        layer = new QWidget(dialog);
        layer->setObjectName(kDialogLayerName);
        layer->setAttribute(Qt::WA_TransparentForMouseEvents);
        layer->setAttribute(Qt::WA_NoSystemBackground);
        layer->setGeometry(dialog->rect());
        layer->show();
        // The filter is installed only when the layer is made, so a dialog is never filtered
        // twice.
        dialog->installEventFilter(this);
    }
    // Raised on every toast, so children the dialog gained since stay below it.
    layer->raise();
    return layer;
}

void ToastHost::takeBack(QWidget* dialog)
{
    auto* layer = dialog->findChild<QWidget*>(kDialogLayerName, Qt::FindDirectChildrenOnly);
    if (layer == nullptr) {
        return;
    }
    for (CustomToast* toast : toasts()) {
        if (toast->parentWidget() == layer) {
            // setParent hides a widget, so each moved toast is shown again.
            toast->setParent(this);
            toast->show();
        }
    }
    relayout();
}

void ToastHost::showToast(const QString& text, bool success)
{
    QWidget* layer = currentLayer();
    // Opacity starts at 0 so the card appears only through the fade-in.
    auto* toast = new CustomToast(text, success, layer);
    auto* opacity = new QGraphicsOpacityEffect(toast);
    opacity->setOpacity(0.0);
    toast->setGraphicsEffect(opacity);
    // Appending keeps m_toasts oldest first; the layout runs before show so the card appears in
    // place.
    m_toasts.append(toast);
    relayout();
    toast->show();
    raise();

    const int fade = static_cast<int>(timings().toastFade.count());
    const int duration = static_cast<int>(timings().toastDuration.count());
    auto* fadeIn = new QPropertyAnimation(opacity, "opacity", toast);
    fadeIn->setDuration(fade);
    fadeIn->setEndValue(1.0);
    fadeIn->start(QAbstractAnimation::DeleteWhenStopped);

    // The toast is on screen for the whole duration; its fade-out ends it.
    QTimer::singleShot(std::max(0, duration - fade), toast, [this, toast, opacity, fade] {
        auto* fadeOut = new QPropertyAnimation(opacity, "opacity", toast);
        fadeOut->setDuration(fade);
        fadeOut->setEndValue(0.0);
        // Only the finished fade-out removes the toast from the list; relayout then closes the gap
        // it leaves.
        connect(fadeOut, &QPropertyAnimation::finished, this, [this, toast] {
            m_toasts.removeAll(toast);
            toast->deleteLater();
            relayout();
        });
        fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

QList<CustomToast*> ToastHost::toasts() const
{
    QList<CustomToast*> shown;
    // A QPointer becomes null when its toast is destroyed elsewhere, for example with its dialog,
    // so such toasts are skipped.
    for (const QPointer<CustomToast>& toast : m_toasts) {
        if (toast != nullptr) {
            shown.append(toast);
        }
    }
    return shown;
}

bool ToastHost::eventFilter(QObject* watched, QEvent* event)
{
    // Only the host's own window resizes the host.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        relayout();
    } else if (watched == parentWidget() && event->type() == QEvent::ChildAdded) {
        // Stay above pages and overlays added later.
        QTimer::singleShot(0, this, [this] { raise(); });
    } else if (watched != parentWidget() && watched->isWidgetType()) {
        // A dialog that carries a toast layer.
        auto* dialog = static_cast<QWidget*>(watched);
        auto* layer = dialog->findChild<QWidget*>(kDialogLayerName, Qt::FindDirectChildrenOnly);
        if (event->type() == QEvent::Hide) {
            // Not at once: a dialog also hides while it is destroyed, and the window with it; its
            // toasts then go with it.
            QTimer::singleShot(0, this, [this, dialog = QPointer<QWidget>(dialog)] {
                // The guard covers a dialog destroyed meanwhile, and the visibility check skips a
                // dialog that was shown again.
                if (dialog != nullptr && !dialog->isVisible()) {
                    takeBack(dialog);
                }
            });
        } else if (layer != nullptr && event->type() == QEvent::Resize) {
            layer->setGeometry(dialog->rect());
            relayout();
        } else if (layer != nullptr && event->type() == QEvent::ChildAdded) {
            // The layer is the context, so the raise is dropped if the layer is gone.
            QTimer::singleShot(0, layer, [layer] { layer->raise(); });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ToastHost::relayout()
{
    QList<QWidget*> layers;
    const QList<CustomToast*> all = toasts();
    for (CustomToast* toast : all) {
        // Layers are kept in the order of their first toast, and each one is laid out once.
        if (!layers.contains(toast->parentWidget())) {
            layers.append(toast->parentWidget());
        }
    }
    for (QWidget* layer : layers) {
        QList<CustomToast*> shown;
        for (CustomToast* toast : all) {
            if (toast->parentWidget() == layer) {
                shown.append(toast);
            }
        }
        relayoutLayer(layer, shown);
    }
}

void ToastHost::relayoutLayer(QWidget* layer, const QList<CustomToast*>& shown)
{
    const int width = layer->width();
    const int height = layer->height();
    // Example: an 800 px layer gives min(560, 752) = 560; a 200 px layer gives 152; a 100 px layer
    // gives 52, raised to the floor of 120.
    const int maxWidth = std::max(120, std::min(kToastMaxWidth, width - 2 * kWindowMargin));
    int total = 0;
    for (CustomToast* toast : shown) {
        toast->setMaximumCardWidth(maxWidth);
        total += toast->height();
    }
    total += kToastSpacing * std::max(0, static_cast<int>(shown.size()) - 1);
    // Example: two toasts 44 px high on a 600 px layer make a total of 100, so they stand at y =
    // 250 and y = 306, each centred across.
    int y = (height - total) / 2;
    for (CustomToast* toast : shown) {
        toast->move((width - toast->width()) / 2, y);
        y += toast->height() + kToastSpacing;
    }
}

} // namespace velmora
