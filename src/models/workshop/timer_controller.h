#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace velmora {

// A stage's live seconds counter. It counts across every attempt of the stage and is never reset;
// it stands still between attempts. Main thread only; emits changed() on every tick and on stop().
class TimerController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerController)

public:
    explicit TimerController(QObject* parent = nullptr);
    ~TimerController() override;

    int seconds() const { return m_seconds; }
    // True while the ticker runs.
    bool timer() const { return m_timer != nullptr; }

    // Starts a ticker that adds one second per tick (velmora::timings().stageCounterTick). A ticker
    // already running is replaced, so one stage never counts twice.
    void start();
    // Cancels the ticker, if any, and notifies.
    void stop();

Q_SIGNALS:
    void changed();

private:
    int m_seconds = 0;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace velmora
