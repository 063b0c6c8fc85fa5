// The record shapes the box benchmarks store: a project record holding a list of 20 history
// entries, written and read the way the application's adapters do. Shared by the benchmarks.
#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "store/box/box.h"
#include "store/box/box_codec.h"

namespace velmora::bench {

// One history entry; EntryAdapter stores its five fields under the numbers 1 to 5.
struct EntryRecord final : BoxRecord
{
    // Stays true when field 1 is missing on read, but becomes false when field 1 is present and is
    // not a bool.
    bool success = true;
    QString result;
    std::int64_t buildTime = 0;
    bool hasRead = false;
    QString jobType;
};

struct ParentRecord final : BoxRecord
{
    QString name;
    QString gitUrl;
    QString branch;
    bool checked = true;
    // Each element wraps a BoxRecordPtr to an EntryRecord, as makeRecord builds them; the update
    // benchmarks cast entries[0] back on that basis.
    std::vector<BoxValue> entries; // EntryRecord each
};

// Reads field-number/value pairs the way the application's adapters do.
template <typename Apply> bool readFields(BoxReader& reader, Apply apply)
{
    // The stream holds one count byte, then that many pairs of a field-number byte and a value.
    // Unknown numbers still reach apply, which may ignore them.
    const int count = reader.readByte();
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const int number = reader.readByte();
        // apply still gets a value whose read set the failure flag; the false return then makes
        // the adapters drop the whole record.
        apply(number, reader.read());
    }
    return !reader.failed();
}

class EntryAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 101; }
    std::type_index recordType() const override { return typeid(EntryRecord); }
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<EntryRecord>();
        const bool ok = readFields(reader, [&](int number, const BoxValue& value) {
            switch (number) {
            case 1:
                // A value of the wrong type resets the field instead of keeping its default. A
                // string in field 1 gives success false, and a bool in field 3 gives buildTime 0.
                record->success = value.is<bool>() && *value.get<bool>();
                break;
            case 2:
                record->result = value.is<QString>() ? *value.get<QString>() : QString();
                break;
            case 3:
                record->buildTime = value.is<std::int64_t>() ? *value.get<std::int64_t>() : 0;
                break;
            case 4:
                record->hasRead = value.is<bool>() && *value.get<bool>();
                break;
            case 5:
                record->jobType = value.is<QString>() ? *value.get<QString>() : QString();
                break;
            default:
                break;
            }
        });
        // A failed read yields nullptr rather than a record with only some fields filled.
        return ok ? record : nullptr;
    }
    void write(BoxWriter& writer, const BoxRecord& base) const override
    {
        // Assumes base is the EntryRecord type that recordType() reports.
        const auto& record = static_cast<const EntryRecord&>(base);
        // This is the field count that readFields reads first, and it must equal the five pairs
        // below. The pairs go in the order 1, 3, 2, 4, 5, which the reader accepts because it
        // matches fields by number.
        writer.writeByte(5);
        writer.writeByte(1);
        writer.write(record.success);
        writer.writeByte(3);
        writer.write(record.buildTime);
        writer.writeByte(2);
        writer.write(record.result);
        writer.writeByte(4);
        writer.write(record.hasRead);
        writer.writeByte(5);
        writer.write(record.jobType);
    }
};

class ParentAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 100; }
    std::type_index recordType() const override { return typeid(ParentRecord); }
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<ParentRecord>();
        const bool ok = readFields(reader, [&](int number, const BoxValue& value) {
            // Unlike EntryAdapter, a missing or wrong-typed field keeps the member's default:
            // checked stays true and the strings stay empty.
            if (number == 1 && value.is<QString>()) {
                record->name = *value.get<QString>();
            } else if (number == 2 && value.is<QString>()) {
                record->gitUrl = *value.get<QString>();
            } else if (number == 3 && value.is<QString>()) {
                record->branch = *value.get<QString>();
            } else if (number == 4 && value.is<bool>()) {
                record->checked = *value.get<bool>();
            } else if (number == 5 && value.is<std::vector<BoxValue>>()) {
                // The list is taken as stored values; nothing here checks that its elements are
                // EntryRecords.
                record->entries = *value.get<std::vector<BoxValue>>();
            }
        });
        return ok ? record : nullptr;
    }
    void write(BoxWriter& writer, const BoxRecord& base) const override
    {
        const auto& record = static_cast<const ParentRecord&>(base);
        // Field count for the five pairs that follow; field 5 carries the whole entries vector as
        // one value.
        writer.writeByte(5);
        writer.writeByte(1);
        writer.write(record.name);
        writer.writeByte(2);
        writer.write(record.gitUrl);
        writer.writeByte(3);
        writer.write(record.branch);
        writer.writeByte(4);
        writer.write(record.checked);
        writer.writeByte(5);
        writer.write(record.entries);
    }
};

// Builds the same record for the same index. For index 3, name is "project 3", and entry i gets
// buildTime 1700000000000 + 300 + i and a result whose version is "1.0.i" and whose URL ends in
// "/d/3". success and checked keep true, and hasRead keeps false.
inline std::shared_ptr<ParentRecord> makeRecord(int index)
{
    auto record = std::make_shared<ParentRecord>();
    record->name = QStringLiteral("project %1").arg(index);
    record->gitUrl = QStringLiteral("git://127.0.0.1/group/project-%1.git").arg(index);
    record->branch = QStringLiteral("feature/branch-%1").arg(index);
    for (int i = 0; i < 20; ++i) {
        auto entry = std::make_shared<EntryRecord>();
        entry->buildTime = 1700000000000 + index * 100 + i;
        entry->result =
            QStringLiteral(R"({"appName":"demo","version":"1.0.%1","downloadUrl":"https://127.0.0.1/d/%2"})")
                .arg(i)
                .arg(index);
        entry->jobType = QStringLiteral("打包");
        // Stored as a BoxRecordPtr inside a BoxValue, which is what get<BoxRecordPtr>() later
        // unwraps.
        record->entries.push_back(BoxRecordPtr(entry));
    }
    return record;
}

// The store benchmarks call this before using BoxStorage, so both record types have an adapter
// when a box of them is written or opened.
inline void registerAdapters()
{
    BoxRegistry::registerAdapter(std::make_shared<EntryAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<ParentAdapter>());
}

} // namespace velmora::bench
