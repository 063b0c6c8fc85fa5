#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// Base of every record type that a box can hold (the entities of the record store). A record is
// kept in a box as a shared object: listing a box hands out the very objects it holds.
class BoxRecord
{
public:
    virtual ~BoxRecord() = default;

protected:
    BoxRecord() = default;
    BoxRecord(const BoxRecord&) = default;
    BoxRecord& operator=(const BoxRecord&) = default;
};

using BoxRecordPtr = std::shared_ptr<BoxRecord>;

// A key of a box entry: a whole number (what the stores use) or a text of at most 255 UTF-8 bytes.
using BoxKey = std::variant<std::uint32_t, QString>;

// Orders keys as the entry index does: whole numbers first, numerically, then texts by character codes.
bool boxKeyLess(const BoxKey& a, const BoxKey& b);
// The key as a text for messages: the number, or the text in quotes.
QString boxKeyText(const BoxKey& key);

struct BoxValue;

// A point in time of the box storage (type 16 without a zone flag, type 18 with one), kept as the
// file has it: milliseconds since the epoch. The stores never write one; boxes of other origin may.
struct BoxDateTime
{
    std::int64_t millisecondsSinceEpoch = 0;
    std::optional<bool> utc; // present only in type 18
    bool operator==(const BoxDateTime&) const = default;
};

// A whole number of any size of the box storage (type 17), as its decimal text.
struct BoxBigInteger
{
    QString decimal;
    bool operator==(const BoxBigInteger&) const = default;
};

// References to entries of another box (value type 12).
struct BoxReferences
{
    QString boxName;
    std::vector<BoxKey> keys;
    bool operator==(const BoxReferences&) const = default;
};

// One value in the box encoding. The alternatives map one to one onto the type bytes of the file
// format; a record alternative is written with its registered type id + 32.
struct BoxValue
{
    struct Null
    {
        bool operator==(const Null&) const = default;
    };
    using Table = std::vector<std::pair<BoxValue, BoxValue>>;
    using Data = std::variant<Null,                  // 0
                              std::int64_t,          // 1 whole number
                              double,                // 2 real number
                              bool,                  // 3
                              QString,               // 4
                              QByteArray,            // 5 list of bytes
                              QList<std::int64_t>,   // 6
                              QList<double>,         // 7
                              QList<bool>,           // 8
                              QStringList,           // 9
                              std::vector<BoxValue>, // 10 list of any values
                              Table,                 // 11
                              BoxReferences,         // 12
                              BoxDateTime,           // 16 and 18
                              BoxBigInteger,         // 17
                              BoxRecordPtr>;         // registered record

    Data data;

    BoxValue() = default;
    template <typename T>
    requires std::is_constructible_v<Data, T&&> BoxValue(T&& value) : data(std::forward<T>(value)) {}

    // Values compare by content; records compare by identity (the same shared object).
    bool operator==(const BoxValue& other) const;

    bool isNull() const { return std::holds_alternative<Null>(data); }
    template <typename T> bool is() const { return std::holds_alternative<T>(data); }
    template <typename T> const T* get() const { return std::get_if<T>(&data); }
    template <typename T> T* get() { return std::get_if<T>(&data); }
};

} // namespace velmora
