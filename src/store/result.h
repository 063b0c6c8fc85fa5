#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

namespace velmora {

// The error side of a Result: a text for the caller to show or log. Converts to a failed Result of
// any type, so a function can `return Failure(message);` whatever it returns on success.
struct [[nodiscard]] Failure
{
    QString message;
    explicit Failure(QString text) : message(std::move(text)) {}
};

// Either a value or an error text: the one shape of an expected failure in every layer (no
// exceptions, optional errors or QString* out-parameters). Reading value() of a failed result, or
// error() of a successful one, is a programming error and asserts.
template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value) : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : m_data(std::in_place_index<1>, std::move(failure.message)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    const T& value() const&
    {
        Q_ASSERT(ok());
        return std::get<0>(m_data);
    }
    T& value() &
    {
        Q_ASSERT(ok());
        return std::get<0>(m_data);
    }
    T&& value() &&
    {
        Q_ASSERT(ok());
        return std::get<0>(std::move(m_data));
    }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // The value, or fallback when this result failed.
    T valueOr(T fallback) const& { return ok() ? std::get<0>(m_data) : std::move(fallback); }
    T valueOr(T fallback) && { return ok() ? std::get<0>(std::move(m_data)) : std::move(fallback); }
    // The value as an optional, for callers that only care whether there is one.
    std::optional<T> toOptional() const& { return ok() ? std::optional<T>(std::get<0>(m_data)) : std::nullopt; }

    const QString& error() const
    {
        Q_ASSERT(!ok());
        return std::get<1>(m_data);
    }

private:
    std::variant<T, QString> m_data;
};

// Success without a value, or an error text. A default-constructed Result<void> is a success.
template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Failure failure) : m_error(std::move(failure.message)) {}

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }

    const QString& error() const
    {
        Q_ASSERT(!ok());
        return *m_error;
    }

private:
    std::optional<QString> m_error;
};

} // namespace velmora
