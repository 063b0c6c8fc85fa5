/*
 * Reads and writes the eight stored record types by walking one field table per type. Each table
 * lists field numbers, member names and codec functions built by field<>. On read, TableAdapter
 * first collects every numbered value with readFields, then hands them to FieldReader, which each
 * member's codec queries; the first missing or mistyped field fails the shared BoxReader. On
 * write, the adapter emits the count byte and each numbered value in table order. registerAdapters
 * gives BoxRegistry one adapter per type, and recordTypes exposes the same tables, sorted by id,
 * to tools that show records.
 */
#include "store/records/record_adapters.h"

#include <algorithm>
#include <map>
#include <type_traits>
#include <vector>

#include "store/records/env_check_result_entity.h"
#include "store/records/env_config_entity.h"
#include "store/records/env_group_entity.h"
#include "store/records/job_history_entity.h"
#include "store/records/package_setting.h"
#include "store/records/project_record_entity.h"
#include "store/records/stage_record_entity.h"
#include "store/records/upload_platform.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

using Fields = std::map<int, BoxValue>;

// Reads the count byte and that many (field number, value) pairs. A later pair with the same
// number replaces an earlier one.
std::optional<Fields> readFields(BoxReader& reader)
{
    // A count of 0 gives an empty map, not a failure: optional fields then read as absent and only
    // required fields fail later.
    const int count = reader.readByte();
    Fields fields;
    // The loop stops at the first failed read, so a truncated stream is not read further.
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const int number = reader.readByte();
        BoxValue value = reader.read();
        if (!reader.failed()) {
            fields.insert_or_assign(number, std::move(value));
        }
    }
    // Any failure, including one on the last pair, drops the partial map so the caller builds no
    // record from it.
    if (reader.failed()) {
        return std::nullopt;
    }
    return fields;
}

// Builds a record's fields from the table; the first problem fails the reader with a message that
// names the record type and the field.
class FieldReader final
{
public:
    // The reader is kept only to record failures; the fields are owned and only looked up by
    // number.
    FieldReader(BoxReader& reader, Fields fields, const char* typeName)
        : m_reader(reader), m_fields(std::move(fields)), m_typeName(QString::fromLatin1(typeName))
    {}

    // A missing or mistyped required field fails the reader and still yields an empty text or
    // false, so the codec can assign something; TableAdapter::read then discards the whole record.
    QString requiredText(int number) { return required<QString>(number, u"文本"_s).value_or(QString()); }
    bool requiredBool(int number) { return required<bool>(number, u"布尔值"_s).value_or(false); }

    // Absent and explicit null both give nullopt without failing; only a present value of another
    // type fails.
    std::optional<QString> text(int number) { return optional<QString>(number, u"文本"_s); }
    std::optional<bool> boolean(int number) { return optional<bool>(number, u"布尔值"_s); }
    std::optional<std::int64_t> whole(int number) { return optional<std::int64_t>(number, u"整数"_s); }

    // A list of texts: written as type 9, but a general list holding only texts is accepted too.
    std::optional<QStringList> texts(int number)
    {
        const BoxValue* value = find(number);
        if (!value || value->isNull()) {
            return std::nullopt;
        }
        if (const auto* list = value->get<QStringList>()) {
            return *list;
        }
        // For example, a general list holding "a" and "b" gives {"a", "b"}; an empty general list
        // gives an empty list, not nullopt.
        if (const auto* list = value->get<std::vector<BoxValue>>()) {
            QStringList result;
            for (const auto& element : *list) {
                const auto* text = element.get<QString>();
                // One non-text element rejects the whole list.
                if (!text) {
                    wrongType(number, u"文本列表"_s);
                    return std::nullopt;
                }
                result.append(*text);
            }
            return result;
        }
        wrongType(number, u"文本列表"_s);
        return std::nullopt;
    }

    // Absent or null gives nullptr without failing; a record of another type becomes null through
    // the cast and is reported as a wrong type.
    template <typename R> std::shared_ptr<R> record(int number, const QString& expected)
    {
        const BoxValue* value = find(number);
        if (!value || value->isNull()) {
            return nullptr;
        }
        auto result = asRecord<R>(*value);
        if (!result) {
            wrongType(number, expected);
        }
        return result;
    }

    // Unlike a single record, a null element inside the list fails the whole field, because
    // asRecord returns null for it.
    template <typename R> std::optional<QList<std::shared_ptr<R>>> records(int number, const QString& expected)
    {
        const BoxValue* value = find(number);
        if (!value || value->isNull()) {
            return std::nullopt;
        }
        const auto* list = value->get<std::vector<BoxValue>>();
        if (!list) {
            wrongType(number, expected + u"列表"_s);
            return std::nullopt;
        }
        QList<std::shared_ptr<R>> result;
        result.reserve(static_cast<qsizetype>(list->size()));
        for (const auto& element : *list) {
            auto item = asRecord<R>(element);
            if (!item) {
                wrongType(number, expected + u"列表"_s);
                return std::nullopt;
            }
            result.append(std::move(item));
        }
        return result;
    }

private:
    // Null when the value holds no record or holds a record of another type.
    template <typename R> static std::shared_ptr<R> asRecord(const BoxValue& value)
    {
        const auto* record = value.get<BoxRecordPtr>();
        return record ? std::dynamic_pointer_cast<R>(*record) : nullptr;
    }

    const BoxValue* find(int number) const
    {
        const auto it = m_fields.find(number);
        return it == m_fields.end() ? nullptr : &it->second;
    }

    template <typename T> std::optional<T> optional(int number, const QString& expected)
    {
        const BoxValue* value = find(number);
        if (!value || value->isNull()) {
            return std::nullopt;
        }
        if (const auto* typed = value->get<T>()) {
            return *typed;
        }
        wrongType(number, expected);
        return std::nullopt;
    }

    // Presence is checked here; the type check is left to optional, so each problem produces
    // exactly one message.
    template <typename T> std::optional<T> required(int number, const QString& expected)
    {
        const BoxValue* value = find(number);
        if (!value || value->isNull()) {
            fail(u"记录 %1 缺少必填字段 %2"_s.arg(m_typeName).arg(number));
            return std::nullopt;
        }
        return optional<T>(number, expected);
    }

    void wrongType(int number, const QString& expected)
    {
        fail(u"记录 %1 的字段 %2 类型不符，应为%3"_s.arg(m_typeName).arg(number).arg(expected));
    }

    // Only the first message is kept, so the error names the first bad field in table order and
    // later problems cannot overwrite it.
    void fail(const QString& message)
    {
        if (!m_reader.failed()) {
            m_reader.fail(message);
        }
    }

    BoxReader& m_reader;
    Fields m_fields;
    QString m_typeName;
};

// One stored field of record type R: its number in the stored layout, its member's name, and how
// that member is read from the fields and written as a value.
template <typename R> struct RecordField
{
    // Written as one byte, so it must stay below 256.
    int number;
    const char* name;
    // Plain function pointers: field<> fills them with lambdas that capture nothing.
    void (*read)(FieldReader& reader, int number, R& record);
    BoxValue (*write)(const R& record);
};

// Each record type's table: type id, name and fields in the order they are written.
template <typename R> struct RecordTable
{
    int typeId;
    const char* name;
    std::vector<RecordField<R>> fields;
};
// Declared only; each record type supplies its own specialization below.
template <typename R> const RecordTable<R>& recordTable();

// Splits a pointer-to-member type into record and member type, e.g. std::optional<QString>
// UploadPlatform::* gives UploadPlatform and std::optional<QString>.
template <typename M> struct MemberOf;
template <typename R, typename T> struct MemberOf<T R::*>
{
    using Record = R;
    using Type = T;
};

// How a member of each stored C++ type is written and read back. Plain texts and booleans are
// required fields; the others may be absent.
template <typename T> struct Codec;

// An absent optional is written as a default BoxValue, which reads back as absent.
template <typename T> BoxValue optionalValue(const std::optional<T>& optional)
{
    return optional ? BoxValue(*optional) : BoxValue();
}

template <> struct Codec<QString>
{
    static BoxValue write(const QString& text) { return BoxValue(text); }
    static void read(FieldReader& f, int number, QString& out) { out = f.requiredText(number); }
};

template <> struct Codec<bool>
{
    static BoxValue write(bool flag) { return BoxValue(flag); }
    static void read(FieldReader& f, int number, bool& out) { out = f.requiredBool(number); }
};

template <> struct Codec<std::optional<QString>>
{
    static BoxValue write(const std::optional<QString>& text) { return optionalValue(text); }
    static void read(FieldReader& f, int number, std::optional<QString>& out) { out = f.text(number); }
};

template <> struct Codec<std::optional<bool>>
{
    static BoxValue write(const std::optional<bool>& flag) { return optionalValue(flag); }
    static void read(FieldReader& f, int number, std::optional<bool>& out) { out = f.boolean(number); }
};

template <> struct Codec<std::optional<std::int64_t>>
{
    static BoxValue write(const std::optional<std::int64_t>& whole) { return optionalValue(whole); }
    static void read(FieldReader& f, int number, std::optional<std::int64_t>& out) { out = f.whole(number); }
};

// Written as type 9; read also from a general list that holds only texts.
template <> struct Codec<std::optional<QStringList>>
{
    static BoxValue write(const std::optional<QStringList>& texts) { return optionalValue(texts); }
    static void read(FieldReader& f, int number, std::optional<QStringList>& out) { out = f.texts(number); }
};

template <typename R> struct Codec<std::shared_ptr<R>>
{
    static BoxValue write(const std::shared_ptr<R>& record)
    {
        // A null pointer is written as an empty value and reads back as nullptr.
        return record ? BoxValue(BoxRecordPtr(record)) : BoxValue();
    }
    static void read(FieldReader& f, int number, std::shared_ptr<R>& out)
    {
        // The held type's table name appears in the error message when the stored value is another
        // record type.
        out = f.record<R>(number, QString::fromLatin1(recordTable<R>().name));
    }
};

// Lists of records are written as general lists (type 10); empty slots are left out.
template <typename R> struct Codec<std::optional<QList<std::shared_ptr<R>>>>
{
    static BoxValue write(const std::optional<QList<std::shared_ptr<R>>>& records)
    {
        // An absent list is written as an empty value and reads back as nullopt, which is distinct
        // from an empty list.
        if (!records) {
            return {};
        }
        std::vector<BoxValue> list;
        list.reserve(static_cast<std::size_t>(records->size()));
        for (const auto& record : *records) {
            // Null entries are dropped, so a list holding a, null and b is written as two records
            // and reads back with two, shifting positions.
            if (record) {
                list.emplace_back(BoxRecordPtr(record));
            }
        }
        return BoxValue(std::move(list));
    }
    static void read(FieldReader& f, int number, std::optional<QList<std::shared_ptr<R>>>& out)
    {
        out = f.records<R>(number, QString::fromLatin1(recordTable<R>().name));
    }
};

// The table entry of a member: field<&UploadPlatform::name>(1, "name").
template <auto Member> auto field(int number, const char* name)
{
    using R = typename MemberOf<decltype(Member)>::Record;
    using T = typename MemberOf<decltype(Member)>::Type;
    // Member is a template argument rather than a capture, which lets both lambdas convert to the
    // function pointers RecordField holds.
    return RecordField<R>{number, name, [](FieldReader& f, int n, R& record) { Codec<T>::read(f, n, record.*Member); },
                          [](const R& record) { return Codec<T>::write(record.*Member); }};
}

// ---- The tables. A record type's table comes after the tables of the records it holds. ----------

template <> const RecordTable<UploadPlatform>& recordTable()
{
    // Field numbers and type ids are part of stored files: renumbering or reusing one makes
    // existing files read into the wrong member or fail.
    static const RecordTable<UploadPlatform> table{RecordTypeId::uploadPlatform,
                                                   "UploadPlatform",
                                                   {
                                                       field<&UploadPlatform::name>(1, "name"),
                                                       field<&UploadPlatform::index>(2, "index"),
                                                   }};
    return table;
}

template <> const RecordTable<EnvCheckResultEntity>& recordTable()
{
    static const RecordTable<EnvCheckResultEntity> table{
        RecordTypeId::envCheckResultEntity,
        "EnvCheckResultEntity",
        {
            field<&EnvCheckResultEntity::envName>(1, "envName"),
            field<&EnvCheckResultEntity::envPath>(2, "envPath"),
            field<&EnvCheckResultEntity::envCheckResult>(3, "envCheckResult"),
        }};
    return table;
}

template <> const RecordTable<PackageSetting>& recordTable()
{
    static const RecordTable<PackageSetting> table{
        RecordTypeId::packageSetting,
        "PackageSetting",
        {
            field<&PackageSetting::appUpdateLog>(1, "appUpdateLog"),
            field<&PackageSetting::apkLocation>(2, "apkLocation"),
            field<&PackageSetting::selectedOrder>(3, "selectedOrder"),
            field<&PackageSetting::selectedUploadPlatform>(4, "selectedUploadPlatform"),
            field<&PackageSetting::mergeBranchList>(5, "mergeBranchList"),
            field<&PackageSetting::jdk>(6, "jdk"),
        }};
    return table;
}

template <> const RecordTable<StageRecordEntity>& recordTable()
{
    static const RecordTable<StageRecordEntity> table{RecordTypeId::stageRecordEntity,
                                                      "StageRecordEntity",
                                                      {
                                                          field<&StageRecordEntity::stageName>(1, "stageName"),
                                                          field<&StageRecordEntity::costTime>(2, "costTime"),
                                                          field<&StageRecordEntity::executeLog>(3, "executeLog"),
                                                          field<&StageRecordEntity::fullLog>(4, "fullLog"),
                                                          field<&StageRecordEntity::success>(5, "success"),
                                                      }};
    return table;
}

template <> const RecordTable<JobHistoryEntity>& recordTable()
{
    // Existing files hold the time (3) before the result text (2); keep that order.
    static const RecordTable<JobHistoryEntity> table{
        RecordTypeId::jobHistoryEntity,
        "JobHistoryEntity",
        {
            field<&JobHistoryEntity::success>(1, "success"),
            field<&JobHistoryEntity::buildTime>(3, "buildTime"),
            field<&JobHistoryEntity::jobResult>(2, "jobResult"),
            field<&JobHistoryEntity::hasRead>(4, "hasRead"),
            field<&JobHistoryEntity::jobSetting>(5, "jobSetting"),
            field<&JobHistoryEntity::stageRecordList>(6, "stageRecordList"),
            field<&JobHistoryEntity::jobType>(7, "jobType"),
        }};
    return table;
}

template <> const RecordTable<ProjectRecordEntity>& recordTable()
{
    static const RecordTable<ProjectRecordEntity> table{
        RecordTypeId::projectRecordEntity,
        "ProjectRecordEntity",
        {
            field<&ProjectRecordEntity::projectName>(1, "projectName"),
            field<&ProjectRecordEntity::gitUrl>(2, "gitUrl"),
            field<&ProjectRecordEntity::branch>(3, "branch"),
            field<&ProjectRecordEntity::preCheckOk>(4, "preCheckOk"),
            field<&ProjectRecordEntity::reservedList>(5, "reservedList"),
            field<&ProjectRecordEntity::jobResultList>(6, "jobResultList"),
            field<&ProjectRecordEntity::jobRunning>(7, "jobRunning"),
            field<&ProjectRecordEntity::projectDesc>(8, "projectDesc"),
            field<&ProjectRecordEntity::activeSetting>(9, "activeSetting"),
            field<&ProjectRecordEntity::packageSetting>(10, "packageSetting"),
            field<&ProjectRecordEntity::fastUploadSetting>(11, "fastUploadSetting"),
            field<&ProjectRecordEntity::assembleOrdersStr>(12, "assembleOrdersStr"),
            field<&ProjectRecordEntity::jobHistoryList>(13, "jobHistoryList"),
        }};
    return table;
}

template <> const RecordTable<EnvGroupEntity>& recordTable()
{
    static const RecordTable<EnvGroupEntity> table{
        RecordTypeId::envGroupEntity,
        "EnvGroupEntity",
        {
            field<&EnvGroupEntity::envGroupName>(1, "envGroupName"),
            field<&EnvGroupEntity::envCheckResultList>(2, "envCheckResultList"),
        }};
    return table;
}

template <> const RecordTable<EnvConfigEntity>& recordTable()
{
    static const RecordTable<EnvConfigEntity> table{RecordTypeId::envConfigEntity,
                                                    "EnvConfigEntity",
                                                    {
                                                        field<&EnvConfigEntity::envName>(1, "envName"),
                                                        field<&EnvConfigEntity::envValue>(2, "envValue"),
                                                    }};
    return table;
}

// Reads and writes a record type by walking its table.
template <typename R> class TableAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return recordTable<R>().typeId; }
    std::type_index recordType() const override { return typeid(R); }

    // Builds a record from one stored field table; the result is null whenever the reader has
    // failed, here or in a nested record read earlier.
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto fields = readFields(reader);
        if (!fields) {
            return nullptr;
        }
        // Numbers that the table does not list stay in the map unread, so extra stored fields are
        // ignored.
        FieldReader f(reader, std::move(*fields), recordTable<R>().name);
        // The record starts default-constructed, so fields that are not stored keep their empty
        // defaults.
        auto record = std::make_shared<R>();
        for (const RecordField<R>& field : recordTable<R>().fields) {
            field.read(f, field.number, *record);
        }
        // A record that hit a problem partway through is thrown away rather than returned half
        // filled.
        return reader.failed() ? nullptr : record;
    }

    void write(BoxWriter& writer, const BoxRecord& record) const override
    {
        // Rejects a record of another type before writing anything, so no partial bytes precede
        // the failure.
        const auto* typed = dynamic_cast<const R*>(&record);
        if (typed == nullptr) {
            writer.fail(u"适配器 %1Adapter 收到了其他类型的记录"_s.arg(QString::fromLatin1(recordTable<R>().name)));
            return;
        }
        // The count byte comes from the same table as the fields, so a reader always finds them all.
        const auto& table = recordTable<R>().fields;
        // The largest table has 13 fields, so the count fits one byte.
        writer.writeByte(static_cast<std::uint8_t>(table.size()));
        for (const RecordField<R>& field : table) {
            writer.writeByte(static_cast<std::uint8_t>(field.number));
            // Every table field is written, absent ones as empty values, so the count byte always
            // matches the pairs that follow.
            writer.write(field.write(*typed));
        }
    }
};

// Copies a table's id, name and field list, in write order, into the form that tools read.
template <typename R> RecordTypeInfo infoOf()
{
    const RecordTable<R>& table = recordTable<R>();
    RecordTypeInfo info{table.typeId, QString::fromLatin1(table.name), {}};
    for (const RecordField<R>& field : table.fields) {
        info.fields.append(RecordFieldInfo{field.number, QString::fromLatin1(field.name)});
    }
    return info;
}

// The record types in the order start-up registers them (ids 1, 5, 6, 2, 3, 4, 7, 8).
template <typename F> void forEachRecordType(F&& visit)
{
    // This order is used by both registration and recordTypes; recordTypes re-sorts by id, so only
    // registration depends on it.
    visit(std::type_identity<EnvConfigEntity>{});
    visit(std::type_identity<PackageSetting>{});
    visit(std::type_identity<UploadPlatform>{});
    visit(std::type_identity<ProjectRecordEntity>{});
    visit(std::type_identity<EnvGroupEntity>{});
    visit(std::type_identity<EnvCheckResultEntity>{});
    visit(std::type_identity<JobHistoryEntity>{});
    visit(std::type_identity<StageRecordEntity>{});
}

} // namespace

void registerAdapters()
{
    // Each adapter is a fresh object per call; its table is a function-local static shared by all
    // adapters of that type.
    forEachRecordType([](auto type) {
        using R = typename decltype(type)::type;
        BoxRegistry::registerAdapter(std::make_shared<TableAdapter<R>>());
    });
}

const QList<RecordTypeInfo>& recordTypes()
{
    // Built once on first use; the language makes that first initialization happen only once even
    // with concurrent callers.
    static const QList<RecordTypeInfo> types = [] {
        QList<RecordTypeInfo> list;
        forEachRecordType([&list](auto type) {
            using R = typename decltype(type)::type;
            list.append(infoOf<R>());
        });
        // Sorts by id so the list runs 1 to 8 instead of in registration order.
        std::sort(list.begin(), list.end(),
                  [](const RecordTypeInfo& a, const RecordTypeInfo& b) { return a.typeId < b.typeId; });
        return list;
    }();
    return types;
}

// A linear search over the eight entries; the returned pointer points into the static list and
// stays valid for the rest of the program.
const RecordTypeInfo* recordTypeInfo(int typeId)
{
    for (const RecordTypeInfo& info : recordTypes()) {
        if (info.typeId == typeId) {
            return &info;
        }
    }
    return nullptr;
}

} // namespace velmora
