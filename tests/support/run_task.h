#pragma once

#include <QTest>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace velmora::test {

// Runs a task on the event loop until it completes or the time runs out (a test failure); nothing
// then. The state is shared, so a task that outlives a failed wait writes into memory that still
// exists.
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
    EXPECT_TRUE(QTest::qWaitFor([&state] { return state->done; }, timeoutMs)) << "the task did not end in time";
    return state->value;
}

// The same for a task without a result; true when it completed.
inline bool runVoidTask(QCoro::Task<> task, int timeoutMs = 30000)
{
    auto done = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<> inner, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(inner);
        *flag = true;
    };
    auto running = wrapper(std::move(task), done);
    EXPECT_TRUE(QTest::qWaitFor([&done] { return *done; }, timeoutMs)) << "the task did not end in time";
    return *done;
}

} // namespace velmora::test
