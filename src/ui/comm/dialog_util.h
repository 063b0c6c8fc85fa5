#pragma once

#include <QDialog>
#include <QString>
#include <chrono>
#include <functional>
#include <variant>

class QWidget;
class QPushButton;

namespace velmora {

// What a dialog shows: a text (scrolls when long) or a view (stretched to the dialog's width).
using DialogContent = std::variant<QString, QWidget*>;

struct CustomDialogOptions
{
    QString confirmText = QStringLiteral("我知道了!");
    // Asked when confirm is pressed whether the dialog may close; absent means it may.
    std::function<bool()> judgePop;
    int maxWidth = 500;
    // Run when confirm is pressed, after judgePop, whether or not the dialog closed.
    std::function<void()> onConfirm;
    bool showActions = true;
    bool showCancel = true;
    // Shows the network and gateway badges at the right end of the title.
    bool showLumbra = false;
};

// The modal dialog of showCustomDialog. It deletes itself when closed; finished() marks the end.
// A click outside and the Escape key do not close it.
class CustomDialog final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CustomDialog)

public:
    CustomDialog(QWidget* parent, const QString& title, const DialogContent& content, CustomDialogOptions options);

    // Null when the dialog has no such button.
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }
    // Presses confirm: closes when judgePop allows, then runs onConfirm.
    void confirm();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CustomDialogOptions m_options;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
};

enum class InfoSeverity
{
    Info,
    Warning,
    Error,
    Success,
};

struct InfoOptions
{
    InfoSeverity severity = InfoSeverity::Success;
    QString title = QStringLiteral("提示");
    // How long the bar stays when nobody closes it.
    std::chrono::milliseconds duration{3000};
};

namespace DialogUtil {

// Opens the modal dialog over `page`'s window and returns at once; the dialog is open when this
// returns. Await its finished() signal to continue after it has been closed.
CustomDialog* showCustomDialog(QWidget* page, const QString& title, const DialogContent& content,
                               CustomDialogOptions options = {});

// Shows an info bar at the bottom centre of `page` with the title, the content and a close cross;
// it goes away when closed or when its time is up.
QWidget* showInfo(const QString& content, QWidget* page, InfoOptions options = {});

} // namespace DialogUtil

} // namespace velmora
