#pragma once

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

namespace velmora {

namespace detail {

// Shared by the two racers and the waiter; whoever settles first decides, later settlements are ignored.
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

// Counts racers (actions and limits) still running, including losers that were not cancelled.
int& pendingRacers();

// Turns an exception that escaped an action into a readable text.
QString describeException(const std::exception_ptr& error);

template <typename R> struct RaceState
{
    RaceGate gate;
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

template <typename R> QCoro::Task<> runLimit(std::shared_ptr<RaceState<R>> state, QCoro::Task<> limit)
{
    ++pendingRacers();
    try {
        co_await limit;
    } catch (...) {
        // A limit that fails still ends the wait; it never yields a result.
    }
    --pendingRacers();
    if (!state->gate.settled) {
        state->gate.settled = true;
        Q_EMIT state->gate.decided();
    }
}

} // namespace detail

// Races an already started action against a time limit. Yields the action's result when it finished
// first, or nothing when the limit came first. The loser is not cancelled: it runs to its end in the
// background and its outcome is dropped. An exception escaping the action becomes onError(its text).
template <typename R>
QCoro::Task<std::optional<R>> raceAgainstLimit(QCoro::Task<R> action, QCoro::Task<> limit,
                                               std::function<R(const QString&)> onError)
{
    auto state = std::make_shared<detail::RaceState<R>>();
    // Both racers are detached; the shared state keeps the gate alive for whichever ends last.
    detail::runAction<R>(state, std::move(action), std::move(onError));
    detail::runLimit<R>(state, std::move(limit));
    if (!state->gate.settled) {
        co_await qCoro(&state->gate, &detail::RaceGate::decided);
    }
    co_return std::move(state->result);
}

// Racers still running; tests wait for zero before they tear down what the racers use.
inline int pendingRacerCount()
{
    return detail::pendingRacers();
}

} // namespace velmora
