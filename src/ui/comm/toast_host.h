#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace velmora {

class ElidedLabel;

// The toast card: a rounded card with a green message icon (success) or a red warning icon, and the
// message cut with an ellipsis when it does not fit.
class CustomToast final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomToast)

public:
    CustomToast(const QString& text, bool success, QWidget* parent = nullptr);

    QString text() const;
    // The message as it is drawn (ends in an ellipsis when cut).
    QString shownText() const;
    bool success() const { return m_success; }
    // Keeps the card at most `width` wide.
    void setMaximumCardWidth(int width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ElidedLabel* m_label;
    bool m_success;
};

// A layer over the whole window that shows the toasts requested through ToastUtil. Toasts stand in
// the middle of the window (one above the other when several are shown), fade in and out, go away by
// themselves after the toast duration, and let every click through to what lies beneath.
// A dialog is a window of its own and would hide them: while a modal dialog opened from this window
// is up, new toasts stand in the middle of that dialog instead (on a layer of the same kind), and
// they move back over the window when the dialog goes.
class ToastHost final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastHost)

public:
    // Covers `window` and follows its size.
    explicit ToastHost(QWidget* window);
    // Takes the toasts standing on dialogs with it: they refer to the host.
    ~ToastHost() override;

    // Shows one toast; returns at once.
    void showToast(const QString& text, bool success);
    // The toasts on screen, oldest first, wherever they stand.
    QList<CustomToast*> toasts() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The layer a new toast goes on: the open modal dialog's layer, else the host itself.
    QWidget* currentLayer();
    // Moves the toasts of a dialog that is going back onto the host.
    void takeBack(QWidget* dialog);
    void relayout();
    static void relayoutLayer(QWidget* layer, const QList<CustomToast*>& shown);

    QList<QPointer<CustomToast>> m_toasts;
};

} // namespace velmora
