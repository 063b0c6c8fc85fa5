#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace velmora::test {

// Runs a task on the event loop until it completes or the time runs out. The state is shared, so a
// task that outlives a failed wait writes into memory that still exists.
template <typename T> std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 30000)
{
    struct State
    {
        std::optional<T> value;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<State> s) -> QCoro::Task<> {
        s->value = co_await std::move(inner);
        s->done = true;
    };
    auto running = wrapper(std::move(task), state);
    (void)QTest::qWaitFor([&state] { return state->done; }, timeoutMs);
    return state->value;
}

inline bool runVoidTask(QCoro::Task<> task, int timeoutMs = 30000)
{
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrapper(std::move(task), done);
    (void)QTest::qWaitFor([&done] { return *done; }, timeoutMs);
    return *done;
}

// Collects every piece an output callback receives.
struct Pieces
{
    std::shared_ptr<QStringList> list = std::make_shared<QStringList>();
    auto callback() const
    {
        return [l = list](const QString& piece) { l->append(piece); };
    }
};

inline QString coreFixture(const QString& name)
{
    return QStringLiteral(VELMORA_FIXTURES_DIR "/core/") + name;
}

} // namespace velmora::test
