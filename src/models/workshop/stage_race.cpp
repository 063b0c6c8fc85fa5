/*
 * Keeps one count of running race actions, turns escaped exceptions into text, and implements a
 * pause that a timer or a StopSource ends through one shared gate.
 */
#include "models/workshop/stage_race.h"

#include <stdexcept>

namespace velmora::detail {

int& pendingRacers()
{
    static int count = 0;
    return count;
}

QString describeException(const std::exception_ptr& error)
{
    try {
        // Rethrowing is the only way to inspect an exception_ptr; anything not derived from
        // std::exception gets a fixed text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace velmora::detail

namespace velmora {

QCoro::Task<> pauseUnlessStopped(std::chrono::milliseconds duration, const StopSource& stop)
{
    // Shared, so that a timer or stop firing after this frame ended finds a live gate.
    auto state = std::make_shared<detail::RaceState<bool>>();
    state->limit.setSingleShot(true);
    QObject::connect(&state->limit, &QTimer::timeout, &state->gate,
                     [gate = &state->gate] { detail::settleEmpty(gate); });
    QObject::connect(&stop, &StopSource::stopRequested, &state->gate,
                     [gate = &state->gate] { detail::settleEmpty(gate); });
    // A negative duration is clamped to zero, so the timer fires on the next event-loop turn.
    state->limit.start(std::max(duration, std::chrono::milliseconds(0)));
    // No code between the connects and this await can emit either signal, so waiting without
    // checking settled first is enough.
    co_await qCoro(&state->gate, &detail::RaceGate::decided);
    state->limit.stop();
}

} // namespace velmora
