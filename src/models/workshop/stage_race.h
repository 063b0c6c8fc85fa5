#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace velmora {

namespace detail {

// Shared by the action, the limit timer and the waiter; whoever settles first decides.
class RaceGate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RaceGate)

public:
    RaceGate() = default;
    bool settled = false;

Q_SIGNALS:
    void decided();
};

// Counts actions still running, including losers that were not cancelled.
int& pendingRacers();

// Turns an exception that escaped an action into a readable text.
QString describeException(const std::exception_ptr& error);

template <typename R> struct RaceState
{
    RaceGate gate;
    QTimer limit;
    std::optional<R> result;
};

template <typename R>
QCoro::Task<> runAction(std::shared_ptr<RaceState<R>> state, QCoro::Task<R> action,
                        std::function<R(const QString&)> onError)
{
    ++pendingRacers();
    std::optional<R> result;
    try {
        result = co_await action;
    } catch (...) {
        result = onError(describeException(std::current_exception()));
    }
    --pendingRacers();
    if (!state->gate.settled) {
        state->gate.settled = true;
        state->result = std::move(result);
        Q_EMIT state->gate.decided();
    }
}

// Settles the gate without a result when nothing settled it before.
inline void settleEmpty(RaceGate* gate)
{
    if (!gate->settled) {
        gate->settled = true;
        Q_EMIT gate->decided();
    }
}

} // namespace detail

// Asks every race and pause that was given it to end now, as if their time had run out.
class StopSource final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StopSource)

public:
    StopSource() = default;

Q_SIGNALS:
    void stopRequested();
};

// Races an already started action against a time limit. Yields the action's result when it finished
// first, or nothing when the limit (or a stop of the optional source) came first. The action is not
// cancelled when it loses: it runs to its end in the background and its outcome is dropped. The
// limit's timer is simply stopped once the race is decided. An exception escaping the action becomes
// onError(its text).
template <typename R>
QCoro::Task<std::optional<R>> raceAgainstLimit(QCoro::Task<R> action, std::chrono::milliseconds limit,
                                               std::function<R(const QString&)> onError,
                                               const StopSource* stop = nullptr)
{
    auto state = std::make_shared<detail::RaceState<R>>();
    state->limit.setSingleShot(true);
    QObject::connect(&state->limit, &QTimer::timeout, &state->gate,
                     [gate = &state->gate] { detail::settleEmpty(gate); });
    if (stop) {
        QObject::connect(stop, &StopSource::stopRequested, &state->gate,
                         [gate = &state->gate] { detail::settleEmpty(gate); });
    }
    state->limit.start(std::max(limit, std::chrono::milliseconds(0)));
    // Detached; the shared state keeps the gate alive for as long as the action runs.
    detail::runAction<R>(state, std::move(action), std::move(onError));
    if (!state->gate.settled) {
        co_await qCoro(&state->gate, &detail::RaceGate::decided);
    }
    state->limit.stop();
    co_return std::move(state->result);
}

// Waits for the duration, or less when the source asks to stop first.
QCoro::Task<> pauseUnlessStopped(std::chrono::milliseconds duration, const StopSource& stop);

// Actions still running; tests wait for zero before they tear down what the actions use.
inline int pendingRacerCount()
{
    return detail::pendingRacers();
}

} // namespace velmora
