#include "ui/comm/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <utility>
#include <vector>

namespace velmora::FirstFrame {

namespace {

struct Queued
{
    QPointer<QObject> context;
    std::function<void()> work;
};

struct Hold
{
    bool active = false;
    std::vector<Queued> queue;
};

Hold& state()
{
    static Hold instance;
    return instance;
}

void release()
{
    Hold& h = state();
    h.active = false;
    // Taken first: a work item may queue more, which then runs at once.
    std::vector<Queued> queue = std::exchange(h.queue, {});
    for (Queued& item : queue) {
        if (item.context) {
            item.work();
        }
    }
}

// Sees the window's first paint; the frame is on screen once that round of painting has been
// flushed, which is done before the event loop turns again.
class FirstPaintWatch final : public QObject
{
public:
    using QObject::QObject;
    ~FirstPaintWatch() override
    {
        if (!m_released) {
            state() = Hold{};
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                m_released = true;
                release();
                deleteLater();
            });
        }
        return false;
    }

private:
    bool m_released = false;
};

} // namespace

void hold()
{
    state().active = true;
}

void releaseAfterFirstFrame(QWidget& window)
{
    window.installEventFilter(new FirstPaintWatch(&window));
}

bool pending()
{
    return state().active;
}

void afterwards(QObject* context, std::function<void()> work)
{
    if (!state().active) {
        work();
        return;
    }
    state().queue.push_back(Queued{context, std::move(work)});
}

} // namespace velmora::FirstFrame
