#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <typeindex>

#include "store/box/box_value.h"

namespace velmora {

// The storage's own failure texts; existing files and tools rely on them word for word.
inline const QString kNotEnoughBytes = QStringLiteral("Not enough bytes available.");
inline const QString kUnsupportedKeyType = QStringLiteral("Unsupported key type. Frame might be corrupted.");
// "Cannot read, unknown typeId: N. Did you forget to register an adapter?"
QString unknownTypeIdMessage(int typeByte);
// "Cannot write, unknown type: KIND. Did you forget to register an adapter?"
QString unknownWriteTypeMessage(const QString& kind);

// Type bytes of the value encoding; a record of type id N is written as N + kRecordTypeOffset.
enum BoxTypeByte : std::uint8_t
{
    kTypeNull = 0,
    kTypeInt = 1,
    kTypeDouble = 2,
    kTypeBool = 3,
    kTypeString = 4,
    kTypeBytes = 5,
    kTypeIntList = 6,
    kTypeDoubleList = 7,
    kTypeBoolList = 8,
    kTypeStringList = 9,
    kTypeList = 10,
    kTypeMap = 11,
    kTypeReferences = 12,
    kTypeDateTime = 16,
    kTypeBigInteger = 17,
    kTypeDateTimeWithZone = 18,
};
inline constexpr int kRecordTypeOffset = 32;
inline constexpr int kMaxRecordTypeId = 255 - kRecordTypeOffset;
// Nested values deeper than this are refused, so a damaged file cannot exhaust the stack.
inline constexpr int kMaxValueDepth = 256;

// Reads the box value encoding from a byte range it does not own. Reading never goes past the
// range; the first failure is kept (failed(), error()) and every later read gives a null value or 0.
class BoxReader final
{
public:
    BoxReader(const char* data, std::size_t size);
    explicit BoxReader(const QByteArray& bytes);
    // The reader keeps no copy: a temporary would be gone before the first read.
    explicit BoxReader(QByteArray&&) = delete;

    std::uint8_t readByte();
    std::uint32_t readUint32();
    double readDouble();
    BoxKey readKey();
    // One full value: type byte and data. Records go through their registered adapter.
    BoxValue read();

    void fail(const QString& message);
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_size - m_offset; }

private:
    bool need(std::size_t count);
    QString readUtf8(std::size_t count);
    BoxValue readOfType(std::uint8_t type);

    const char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    int m_depth = 0;
    QString m_error;
};

// Writes the box value encoding into a growing buffer (4096 bytes to start with). Writing a value
// of a kind that has no type byte (a record whose type has no adapter) fails with the storage's
// message; the first failure is kept and the bytes are then meaningless.
class BoxWriter final
{
public:
    BoxWriter();

    void writeByte(std::uint8_t byte);
    void writeUint32(std::uint32_t value);
    void writeDouble(double value);
    void writeKey(const BoxKey& key);
    void write(const BoxValue& value);

    void fail(const QString& message);
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    const QByteArray& bytes() const { return m_bytes; }
    QByteArray& bytes() { return m_bytes; }

private:
    void writeUtf8(const QString& text);

    QByteArray m_bytes;
    QString m_error;
};

// Turns one record type into its stored fields and back. Adapters are registered once, at start-up.
class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;
    // 0 to 223; stored as typeId() + 32.
    virtual int typeId() const = 0;
    virtual std::type_index recordType() const = 0;
    // Gives the record, or null after calling reader.fail() with the reason.
    virtual BoxRecordPtr read(BoxReader& reader) const = 0;
    virtual void write(BoxWriter& writer, const BoxRecord& record) const = 0;
};

// The process-wide adapter registry: type id -> adapter, and record type -> adapter. Used from the
// main thread only.
namespace BoxRegistry {
// Registers an adapter; one already registered under the same id is replaced. Ids outside 0..223
// are ignored with a warning.
void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
const TypeAdapter* adapterForTypeId(int typeId);
const TypeAdapter* adapterFor(const BoxRecord& record);
// Forgets every adapter (tests).
void clear();
} // namespace BoxRegistry

} // namespace velmora
