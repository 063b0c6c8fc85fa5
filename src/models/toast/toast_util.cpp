/*
 * One process-wide ToastNotifier relays toast requests as a signal; showPrettyToast only emits it,
 * and display belongs to whatever connected.
 */
#include "models/toast/toast_util.h"

namespace velmora {

ToastNotifier& ToastNotifier::instance()
{
    static ToastNotifier notifier;
    return notifier;
}

void ToastUtil::showPrettyToast(const QString& text, bool success)
{
    Q_EMIT ToastNotifier::instance().toastRequested(text, success);
}

} // namespace velmora
