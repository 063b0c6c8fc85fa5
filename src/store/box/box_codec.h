#pragma once

#include <cstdint>
#include <memory>
#include <typeindex>

#include <QByteArray>
#include <QString>

#include "store/box/box_value.h"

namespace velmora {

inline const QString kNotEnoughBytes = QStringLiteral("Not enough bytes available.");

// Reads the box value encoding from a byte range. Reading never goes past the range; the first
// failure is kept (failed(), error()) and every later read gives a null value or 0.
class BoxReader final
{
public:
    BoxReader(const char* data, std::size_t size);
    explicit BoxReader(const QByteArray& bytes);

    std::uint8_t readByte();
    std::uint32_t readUint32();
    double readDouble();
    BoxKey readKey();
    BoxValue read();

    void fail(const QString& message);
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    std::size_t offset() const { return m_offset; }
    std::size_t remaining() const { return m_size - m_offset; }

private:
    bool need(std::size_t count);

    const char* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
    QString m_error;
};

// Writes the box value encoding into a growing buffer. Writing a value of a kind that has no
// type byte (a record whose type has no adapter) fails with the storage's message.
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
    QByteArray m_bytes;
    QString m_error;
};

// Turns one record type into its stored fields and back. Adapters are registered once, at start-up.
class TypeAdapter
{
public:
    virtual ~TypeAdapter() = default;
    virtual int typeId() const = 0;
    virtual std::type_index recordType() const = 0;
    // Gives the record, or null after calling reader.fail() with the reason.
    virtual BoxRecordPtr read(BoxReader& reader) const = 0;
    virtual void write(BoxWriter& writer, const BoxRecord& record) const = 0;
};

// The process-wide adapter registry: type id -> adapter, and record type -> adapter.
namespace BoxRegistry {
// Registers an adapter; one already registered under the same id is replaced.
void registerAdapter(std::shared_ptr<const TypeAdapter> adapter);
const TypeAdapter* adapterForTypeId(int typeId);
const TypeAdapter* adapterFor(const BoxRecord& record);
} // namespace BoxRegistry

} // namespace velmora
