/*
 * Encodes and decodes box values and keys in a little-endian byte format: one type byte, then a
 * payload whose layout depends on the type, with type bytes from kRecordTypeOffset up handed to
 * registered TypeAdapters. BoxReader walks a borrowed byte range and keeps only its first error;
 * after that each read returns zero or empty, so a caller can read a whole value and check once.
 * BoxWriter appends to its own buffer and keeps its first error the same way. BoxRegistry maps
 * type ids to adapters for reading and record types to adapters for writing, and the two maps are
 * kept in step.
 */
#include "store/box/box_codec.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <typeinfo>
#include <unordered_map>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

#include <QDebug>
#include <QRegularExpression>
#include <QtEndian>

namespace velmora {

namespace {

// The file keeps whole numbers as doubles; reading truncates. Out-of-range values of a damaged
// file are clamped instead of being converted with undefined behaviour.
std::int64_t truncateToInt(double value)
{
    // NaN becomes 0; values at or above 2^63 and below -2^63 clamp to the int64 limits, and
    // everything in between is truncated toward zero.
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

// Used only in error messages; with the GCC/Clang ABI the name is demangled, otherwise the raw
// implementation name is returned.
QString typeName(const std::type_info& info)
{
#if defined(__GNUG__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.name(), nullptr, nullptr, &status);
    if (status == 0 && demangled != nullptr) {
        QString name = QString::fromLatin1(demangled);
        std::free(demangled);
        return name;
    }
#endif
    return QString::fromLatin1(info.name());
}

// byId owns the adapters; byType holds plain pointers into them, so an entry must leave byType
// before its adapter leaves byId.
struct Registry
{
    std::map<int, std::shared_ptr<const TypeAdapter>> byId;
    std::unordered_map<std::type_index, const TypeAdapter*> byType;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Lets std::visit take one lambda per alternative.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

QString unknownTypeIdMessage(int typeByte)
{
    return QStringLiteral("Cannot read, unknown typeId: %1. Did you forget to register an adapter?").arg(typeByte);
}

QString unknownWriteTypeMessage(const QString& kind)
{
    return QStringLiteral("Cannot write, unknown type: %1. Did you forget to register an adapter?").arg(kind);
}

// ---- BoxReader ----

BoxReader::BoxReader(const char* data, std::size_t size) : m_data(data), m_size(size) {}

BoxReader::BoxReader(const QByteArray& bytes) : BoxReader(bytes.constData(), static_cast<std::size_t>(bytes.size())) {}

// Only the first failure is kept; an empty message becomes "?" so the stored error is never empty
// after a failure.
void BoxReader::fail(const QString& message)
{
    if (m_error.isEmpty()) {
        m_error = message.isEmpty() ? QStringLiteral("?") : message;
    }
}

// Returns false after any earlier failure, so a failed reader never advances. Comparing count
// against remaining() avoids overflowing offset + count.
bool BoxReader::need(std::size_t count)
{
    if (failed()) {
        return false;
    }
    if (count > remaining()) {
        fail(kNotEnoughBytes);
        return false;
    }
    return true;
}

std::uint8_t BoxReader::readByte()
{
    if (!need(1)) {
        return 0;
    }
    return static_cast<std::uint8_t>(m_data[m_offset++]);
}

std::uint32_t BoxReader::readUint32()
{
    if (!need(4)) {
        return 0;
    }
    // Read as little-endian whatever the host byte order, matching the writer.
    const auto value = qFromLittleEndian<quint32>(m_data + m_offset);
    m_offset += 4;
    return value;
}

double BoxReader::readDouble()
{
    if (!need(8)) {
        return 0.0;
    }
    const auto bits = qFromLittleEndian<quint64>(m_data + m_offset);
    m_offset += 8;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString BoxReader::readUtf8(std::size_t count)
{
    if (!need(count)) {
        return {};
    }
    QString text = QString::fromUtf8(m_data + m_offset, static_cast<qsizetype>(count));
    m_offset += count;
    return text;
}

// Tag 0 is a uint32 key; tag 1 is a one-byte length followed by that many UTF-8 bytes. Any other
// tag fails and yields key 0.
BoxKey BoxReader::readKey()
{
    switch (readByte()) {
    case 0:
        return readUint32();
    case 1: {
        const std::uint8_t length = readByte();
        return readUtf8(length);
    }
    default:
        fail(kUnsupportedKeyType);
        return std::uint32_t{0};
    }
}

// The depth limit bounds recursion through nested lists, maps and records from a damaged file; any
// failure inside yields a null value rather than a partial one.
BoxValue BoxReader::read()
{
    if (failed()) {
        return {};
    }
    const std::uint8_t type = readByte();
    if (failed()) {
        return {};
    }
    if (m_depth >= kMaxValueDepth) {
        fail(QStringLiteral("值的嵌套超过 %1 层，数据可能已损坏。").arg(kMaxValueDepth));
        return {};
    }
    ++m_depth;
    BoxValue value = readOfType(type);
    --m_depth;
    if (failed()) {
        return {};
    }
    return value;
}

BoxValue BoxReader::readOfType(std::uint8_t type)
{
    // Counts come from the file: every list checks that its elements can fit in what remains before
    // it reserves memory for them.
    switch (type) {
    case kTypeNull:
        return {};
    // Integers are stored as doubles, so this truncates, and clamps values that do not fit.
    case kTypeInt:
        return truncateToInt(readDouble());
    case kTypeDouble:
        return readDouble();
    case kTypeBool:
        return readByte() != 0;
    case kTypeString:
        // If the length read fails, readUtf8 sees the reader already failed and returns empty
        // text.
        return readUtf8(readUint32());
    case kTypeBytes: {
        const std::uint32_t count = readUint32();
        if (!need(count)) {
            return {};
        }
        QByteArray bytes(m_data + m_offset, static_cast<qsizetype>(count));
        m_offset += count;
        return bytes;
    }
    case kTypeIntList:
    case kTypeDoubleList: {
        const std::uint32_t count = readUint32();
        // The multiplication is done in 64 bits: 0xFFFFFFFF * 8 would wrap in 32 bits and pass the
        // check.
        if (!need(std::uint64_t{count} * 8)) {
            return {};
        }
        if (type == kTypeIntList) {
            QList<std::int64_t> list;
            list.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                list.append(truncateToInt(readDouble()));
            }
            return list;
        }
        QList<double> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            list.append(readDouble());
        }
        return list;
    }
    case kTypeBoolList: {
        const std::uint32_t count = readUint32();
        if (!need(count)) {
            return {};
        }
        QList<bool> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            list.append(readByte() != 0);
        }
        return list;
    }
    case kTypeStringList: {
        const std::uint32_t count = readUint32();
        // Each string needs at least its 4-byte length, so this is a lower bound checked before
        // reserving memory.
        if (!need(std::uint64_t{count} * 4)) {
            return {};
        }
        QStringList list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            list.append(readUtf8(readUint32()));
        }
        return list;
    }
    case kTypeList: {
        const std::uint32_t count = readUint32();
        // Each element takes at least its type byte.
        if (!need(count)) {
            return {};
        }
        std::vector<BoxValue> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            list.push_back(read());
        }
        return list;
    }
    case kTypeMap: {
        const std::uint32_t count = readUint32();
        // Each pair takes at least two type bytes, one for the key and one for the value.
        if (!need(std::uint64_t{count} * 2)) {
            return {};
        }
        BoxValue::Table table;
        table.reserve(count);
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            BoxValue key = read();
            BoxValue value = read();
            table.emplace_back(std::move(key), std::move(value));
        }
        return table;
    }
    // Layout: key count, one name-length byte, the Latin-1 name, then the keys, each at least two
    // bytes long.
    case kTypeReferences: {
        const std::uint32_t count = readUint32();
        const std::uint8_t nameLength = readByte();
        if (!need(nameLength)) {
            return {};
        }
        BoxReferences references;
        references.boxName = QString::fromLatin1(m_data + m_offset, nameLength);
        m_offset += nameLength;
        if (!need(std::uint64_t{count} * 2)) {
            return {};
        }
        references.keys.reserve(count);
        for (std::uint32_t i = 0; i < count && !failed(); ++i) {
            references.keys.push_back(readKey());
        }
        return references;
    }
    case kTypeDateTime:
        return BoxDateTime{truncateToInt(readDouble()), std::nullopt};
    // Milliseconds followed by one flag byte; the plain date-time type has no flag, which leaves
    // utc empty.
    case kTypeDateTimeWithZone: {
        const std::int64_t milliseconds = truncateToInt(readDouble());
        return BoxDateTime{milliseconds, readByte() != 0};
    }
    case kTypeBigInteger: {
        // One length byte, then the decimal digits (with a leading "-" when negative).
        const std::uint8_t length = readByte();
        const QString decimal = readUtf8(length);
        // Only an optional minus followed by ASCII digits is accepted; an empty string or "+5"
        // fails.
        static const QRegularExpression kDecimal(QStringLiteral("^-?[0-9]+$"));
        if (!failed() && !kDecimal.match(decimal).hasMatch()) {
            fail(QStringLiteral("大整数“%1”不是十进制整数。").arg(decimal));
            return {};
        }
        return BoxBigInteger{decimal};
    }
    default:
        break;
    }
    // The other bytes below 32 belong to the storage but carry nothing this application understands.
    const TypeAdapter* adapter =
        type >= kRecordTypeOffset ? BoxRegistry::adapterForTypeId(type - kRecordTypeOffset) : nullptr;
    if (adapter == nullptr) {
        fail(unknownTypeIdMessage(type));
        return {};
    }
    BoxRecordPtr record = adapter->read(*this);
    // An adapter that returns no record counts as a failure even if it did not report one itself.
    if (!record) {
        fail(QStringLiteral("类型 %1 的适配器没有读出记录。").arg(adapter->typeId()));
        return {};
    }
    return record;
}

// ---- BoxWriter ----

BoxWriter::BoxWriter()
{
    m_bytes.reserve(4096);
}

void BoxWriter::fail(const QString& message)
{
    if (m_error.isEmpty()) {
        m_error = message.isEmpty() ? QStringLiteral("?") : message;
    }
}

void BoxWriter::writeByte(std::uint8_t byte)
{
    m_bytes.append(static_cast<char>(byte));
}

void BoxWriter::writeUint32(std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    m_bytes.append(bytes, 4);
}

void BoxWriter::writeDouble(double value)
{
    quint64 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    char bytes[8];
    qToLittleEndian<quint64>(bits, bytes);
    m_bytes.append(bytes, 8);
}

void BoxWriter::writeUtf8(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The prefix counts UTF-8 bytes, not characters: "é" is written with length 2.
    writeUint32(static_cast<std::uint32_t>(utf8.size()));
    m_bytes.append(utf8);
}

void BoxWriter::writeKey(const BoxKey& key)
{
    // Tags 0 and 1 mirror readKey.
    if (const auto* number = std::get_if<std::uint32_t>(&key)) {
        writeByte(0);
        writeUint32(*number);
        return;
    }
    const QByteArray utf8 = std::get<QString>(key).toUtf8();
    // The length is stored in one byte, so text keys are limited to 255 UTF-8 bytes; on failure
    // nothing for this key is written.
    if (utf8.size() > 255) {
        fail(QStringLiteral("文本键“%1”超过 255 字节，无法写入。").arg(std::get<QString>(key)));
        return;
    }
    writeByte(1);
    writeByte(static_cast<std::uint8_t>(utf8.size()));
    m_bytes.append(utf8);
}

void BoxWriter::write(const BoxValue& value)
{
    std::visit(Overloaded{
                   [this](const BoxValue::Null&) { writeByte(kTypeNull); },
                   [this](std::int64_t number) {
                       writeByte(kTypeInt);
                       // Written as a double, so integers beyond 2^53 in magnitude come back
                       // rounded.
                       writeDouble(static_cast<double>(number));
                   },
                   [this](double number) {
                       writeByte(kTypeDouble);
                       writeDouble(number);
                   },
                   [this](bool flag) {
                       writeByte(kTypeBool);
                       writeByte(flag ? 1 : 0);
                   },
                   [this](const QString& text) {
                       writeByte(kTypeString);
                       writeUtf8(text);
                   },
                   [this](const QByteArray& bytes) {
                       writeByte(kTypeBytes);
                       writeUint32(static_cast<std::uint32_t>(bytes.size()));
                       m_bytes.append(bytes);
                   },
                   [this](const QList<std::int64_t>& list) {
                       writeByte(kTypeIntList);
                       writeUint32(static_cast<std::uint32_t>(list.size()));
                       for (std::int64_t n : list) {
                           writeDouble(static_cast<double>(n));
                       }
                   },
                   [this](const QList<double>& list) {
                       writeByte(kTypeDoubleList);
                       writeUint32(static_cast<std::uint32_t>(list.size()));
                       for (double n : list) {
                           writeDouble(n);
                       }
                   },
                   [this](const QList<bool>& list) {
                       writeByte(kTypeBoolList);
                       writeUint32(static_cast<std::uint32_t>(list.size()));
                       for (bool b : list) {
                           writeByte(b ? 1 : 0);
                       }
                   },
                   [this](const QStringList& list) {
                       writeByte(kTypeStringList);
                       writeUint32(static_cast<std::uint32_t>(list.size()));
                       for (const QString& text : list) {
                           writeUtf8(text);
                       }
                   },
                   [this](const std::vector<BoxValue>& list) {
                       writeByte(kTypeList);
                       writeUint32(static_cast<std::uint32_t>(list.size()));
                       for (const BoxValue& element : list) {
                           write(element);
                       }
                   },
                   [this](const BoxValue::Table& table) {
                       writeByte(kTypeMap);
                       writeUint32(static_cast<std::uint32_t>(table.size()));
                       for (const auto& [key, element] : table) {
                           write(key);
                           write(element);
                       }
                   },
                   [this](const BoxReferences& references) {
                       const QByteArray name = references.boxName.toLatin1();
                       // Checked before the type byte is written, so an over-long name adds no
                       // bytes for this value, only the error.
                       if (name.size() > 255) {
                           fail(QStringLiteral("引用的存储名“%1”超过 255 个字符，无法写入。").arg(references.boxName));
                           return;
                       }
                       writeByte(kTypeReferences);
                       writeUint32(static_cast<std::uint32_t>(references.keys.size()));
                       writeByte(static_cast<std::uint8_t>(name.size()));
                       m_bytes.append(name);
                       for (const BoxKey& key : references.keys) {
                           writeKey(key);
                       }
                   },
                   [this](const BoxDateTime& time) {
                       // A present utc flag selects the zoned type and adds its flag byte; an
                       // empty one writes the plain type, which reads back with utc empty.
                       writeByte(time.utc ? kTypeDateTimeWithZone : kTypeDateTime);
                       writeDouble(static_cast<double>(time.millisecondsSinceEpoch));
                       if (time.utc) {
                           writeByte(*time.utc ? 1 : 0);
                       }
                   },
                   [this](const BoxBigInteger& number) {
                       const QByteArray digits = number.decimal.toLatin1();
                       if (digits.size() > 255) {
                           fail(QStringLiteral("大整数“%1”超过 255 位，无法写入。").arg(number.decimal));
                           return;
                       }
                       writeByte(kTypeBigInteger);
                       writeByte(static_cast<std::uint8_t>(digits.size()));
                       m_bytes.append(digits);
                   },
                   [this](const BoxRecordPtr& record) {
                       // A null record pointer is written as a plain null value.
                       if (!record) {
                           writeByte(kTypeNull);
                           return;
                       }
                       const TypeAdapter* adapter = BoxRegistry::adapterFor(*record);
                       if (adapter == nullptr) {
                           const BoxRecord& unknown = *record;
                           fail(unknownWriteTypeMessage(typeName(typeid(unknown))));
                           return;
                       }
                       writeByte(static_cast<std::uint8_t>(adapter->typeId() + kRecordTypeOffset));
                       adapter->write(*this, *record);
                   },
               },
               value.data);
}

// ---- BoxRegistry ----

namespace BoxRegistry {

// Null adapters and ids outside 0..kMaxRecordTypeId are ignored. Replacing an id first removes the
// old adapter's type entry, because that adapter's memory may be freed when byId drops it.
void registerAdapter(std::shared_ptr<const TypeAdapter> adapter)
{
    if (!adapter) {
        return;
    }
    const int id = adapter->typeId();
    if (id < 0 || id > kMaxRecordTypeId) {
        qWarning("Box adapter type id %d is outside 0..%d and was not registered.", id, kMaxRecordTypeId);
        return;
    }
    Registry& r = registry();
    if (auto old = r.byId.find(id); old != r.byId.end()) {
        r.byType.erase(old->second->recordType());
    }
    // byType takes the raw pointer before the shared_ptr is moved into byId; after the move,
    // adapter would be empty.
    r.byType[adapter->recordType()] = adapter.get();
    r.byId[id] = std::move(adapter);
}

const TypeAdapter* adapterForTypeId(int typeId)
{
    const Registry& r = registry();
    const auto it = r.byId.find(typeId);
    return it == r.byId.end() ? nullptr : it->second.get();
}

// Looks the record up by its typeid, the same key registerAdapter stores from recordType().
const TypeAdapter* adapterFor(const BoxRecord& record)
{
    const Registry& r = registry();
    const auto it = r.byType.find(std::type_index(typeid(record)));
    return it == r.byType.end() ? nullptr : it->second;
}

// byType is cleared first because its pointers refer to adapters that byId owns.
void clear()
{
    registry().byType.clear();
    registry().byId.clear();
}

} // namespace BoxRegistry

} // namespace velmora
