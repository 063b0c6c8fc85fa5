#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// Carries toast requests from models (which never touch widgets) to the toast host of the window,
// or to the command line, which prints them. Lives on the main thread for the whole process.
class ToastNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToastNotifier)

public:
    static ToastNotifier& instance();

Q_SIGNALS:
    void toastRequested(const QString& text, bool success);

private:
    ToastNotifier() = default;
};

namespace ToastUtil {
// Shows a short notice; returns at once. `success` false is for failure reports only.
void showPrettyToast(const QString& text, bool success = true);
} // namespace ToastUtil

} // namespace velmora
