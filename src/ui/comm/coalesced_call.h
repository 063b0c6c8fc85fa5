#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

namespace velmora {

// Runs a call once on the next event-loop turn however often it is asked for before then, so a
// burst of model notifications redraws a page once.
class CoalescedCall final
{
public:
    CoalescedCall(QObject* context, std::function<void()> call) : m_context(context), m_call(std::move(call)) {}

    void schedule()
    {
        if (m_queued) {
            return;
        }
        m_queued = true;
        QMetaObject::invokeMethod(
            m_context,
            [this] {
                m_queued = false;
                m_call();
            },
            Qt::QueuedConnection);
    }

private:
    QObject* m_context;
    std::function<void()> m_call;
    bool m_queued = false;
};

} // namespace velmora
