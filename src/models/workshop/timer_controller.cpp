/*
 * Drives a stage's seconds counter with a ticker the controller owns: start replaces any ticker,
 * stop destroys it, and each tick adds one second and notifies.
 */
#include "models/workshop/timer_controller.h"

#include "core/timings.h"

namespace velmora {

TimerController::TimerController(QObject* parent) : QObject(parent) {}

TimerController::~TimerController() = default;

void TimerController::start()
{
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(timings().stageCounterTick);
    connect(m_timer.get(), &QTimer::timeout, this, [this] {
        ++m_seconds;
        Q_EMIT changed();
    });
    m_timer->start();
}

void TimerController::stop()
{
    m_timer.reset();
    Q_EMIT changed();
}

} // namespace velmora
