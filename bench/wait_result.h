#pragma once

#include <optional>

#include <QCoro/QCoroTask>

// QCoro::waitFor for a task whose result type has no empty state (such as Result<T>).
template <typename T> T waitForResult(QCoro::Task<T> task)
{
    auto wrapped = [](QCoro::Task<T> inner) -> QCoro::Task<std::optional<T>> { co_return co_await std::move(inner); };
    return *QCoro::waitFor(wrapped(std::move(task)));
}
