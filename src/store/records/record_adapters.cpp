#include "store/records/record_adapters.h"

#include <map>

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
    const int count = reader.readByte();
    Fields fields;
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const int number = reader.readByte();
        BoxValue value = reader.read();
        if (!reader.failed()) {
            fields.insert_or_assign(number, std::move(value));
        }
    }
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
    FieldReader(BoxReader& reader, Fields fields, const char* typeName)
        : m_reader(reader), m_fields(std::move(fields)), m_typeName(QString::fromLatin1(typeName))
    {}

    QString requiredText(int number) { return required<QString>(number, u"文本"_s).value_or(QString()); }
    bool requiredBool(int number) { return required<bool>(number, u"布尔值"_s).value_or(false); }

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
        if (const auto* list = value->get<std::vector<BoxValue>>()) {
            QStringList result;
            for (const auto& element : *list) {
                const auto* text = element.get<QString>();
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

// Writes the count byte, then each field as number and value; checks that exactly the declared
// number of fields was written, since a reader relies on the count.
class FieldWriter final
{
public:
    FieldWriter(BoxWriter& writer, int count, const char* typeName)
        : m_writer(writer), m_count(count), m_typeName(typeName)
    {
        m_writer.writeByte(static_cast<std::uint8_t>(count));
    }
    ~FieldWriter()
    {
        if (m_written != m_count && !m_writer.failed()) {
            m_writer.fail(u"记录 %1 写入了 %2 个字段，应为 %3 个"_s.arg(QString::fromLatin1(m_typeName))
                              .arg(m_written)
                              .arg(m_count));
        }
    }
    FieldWriter(const FieldWriter&) = delete;
    FieldWriter& operator=(const FieldWriter&) = delete;

    void field(int number, const BoxValue& value)
    {
        m_writer.writeByte(static_cast<std::uint8_t>(number));
        m_writer.write(value);
        ++m_written;
    }

private:
    BoxWriter& m_writer;
    int m_count;
    const char* m_typeName;
    int m_written = 0;
};

BoxValue value(const QString& text)
{
    return BoxValue(text);
}

template <typename T> BoxValue value(const std::optional<T>& optional)
{
    return optional ? BoxValue(*optional) : BoxValue();
}

template <typename R> BoxValue value(const std::shared_ptr<R>& record)
{
    return record ? BoxValue(BoxRecordPtr(record)) : BoxValue();
}

// Lists of records are written as general lists (type 10); empty slots are left out.
template <typename R> BoxValue value(const std::optional<QList<std::shared_ptr<R>>>& records)
{
    if (!records) {
        return {};
    }
    std::vector<BoxValue> list;
    list.reserve(static_cast<std::size_t>(records->size()));
    for (const auto& record : *records) {
        if (record) {
            list.emplace_back(BoxRecordPtr(record));
        }
    }
    return BoxValue(std::move(list));
}

template <typename R> const R* cast(BoxWriter& writer, const BoxRecord& record, const char* typeName)
{
    const auto* typed = dynamic_cast<const R*>(&record);
    if (!typed) {
        writer.fail(u"适配器 %1 收到了其他类型的记录"_s.arg(QString::fromLatin1(typeName)));
    }
    return typed;
}

const QString kPackageSettingName = u"PackageSetting"_s;
const QString kInstallName = u"EnvCheckResultEntity"_s;

} // namespace

// EnvConfigEntity ------------------------------------------------------------------------------

const int EnvConfigEntityAdapter::kFieldCount = 2;
int EnvConfigEntityAdapter::typeId() const
{
    return RecordTypeId::envConfigEntity;
}
std::type_index EnvConfigEntityAdapter::recordType() const
{
    return typeid(EnvConfigEntity);
}
BoxRecordPtr EnvConfigEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "EnvConfigEntity");
    auto record = std::make_shared<EnvConfigEntity>();
    record->envName = f.requiredText(1);
    record->envValue = f.requiredText(2);
    return reader.failed() ? nullptr : record;
}
void EnvConfigEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<EnvConfigEntity>(writer, record, "EnvConfigEntityAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "EnvConfigEntity");
    w.field(1, value(r->envName));
    w.field(2, value(r->envValue));
}

// ProjectRecordEntity --------------------------------------------------------------------------

const int ProjectRecordEntityAdapter::kFieldCount = 13;
int ProjectRecordEntityAdapter::typeId() const
{
    return RecordTypeId::projectRecordEntity;
}
std::type_index ProjectRecordEntityAdapter::recordType() const
{
    return typeid(ProjectRecordEntity);
}
BoxRecordPtr ProjectRecordEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "ProjectRecordEntity");
    auto record = std::make_shared<ProjectRecordEntity>();
    record->projectName = f.requiredText(1);
    record->gitUrl = f.requiredText(2);
    record->branch = f.requiredText(3);
    record->preCheckOk = f.requiredBool(4);
    record->reservedList = f.texts(5);
    record->jobResultList = f.texts(6);
    record->jobRunning = f.boolean(7);
    record->projectDesc = f.text(8);
    record->activeSetting = f.record<PackageSetting>(9, kPackageSettingName);
    record->packageSetting = f.record<PackageSetting>(10, kPackageSettingName);
    record->fastUploadSetting = f.record<PackageSetting>(11, kPackageSettingName);
    record->assembleOrdersStr = f.text(12);
    record->jobHistoryList = f.records<JobHistoryEntity>(13, u"JobHistoryEntity"_s);
    return reader.failed() ? nullptr : record;
}
void ProjectRecordEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<ProjectRecordEntity>(writer, record, "ProjectRecordEntityAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "ProjectRecordEntity");
    w.field(1, value(r->projectName));
    w.field(2, value(r->gitUrl));
    w.field(3, value(r->branch));
    w.field(4, BoxValue(r->preCheckOk));
    w.field(5, value(r->reservedList));
    w.field(6, value(r->jobResultList));
    w.field(7, value(r->jobRunning));
    w.field(8, value(r->projectDesc));
    w.field(9, value(r->activeSetting));
    w.field(10, value(r->packageSetting));
    w.field(11, value(r->fastUploadSetting));
    w.field(12, value(r->assembleOrdersStr));
    w.field(13, value(r->jobHistoryList));
}

// EnvGroupEntity -------------------------------------------------------------------------------

const int EnvGroupEntityAdapter::kFieldCount = 2;
int EnvGroupEntityAdapter::typeId() const
{
    return RecordTypeId::envGroupEntity;
}
std::type_index EnvGroupEntityAdapter::recordType() const
{
    return typeid(EnvGroupEntity);
}
BoxRecordPtr EnvGroupEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "EnvGroupEntity");
    auto record = std::make_shared<EnvGroupEntity>();
    record->envGroupName = f.requiredText(1);
    record->envCheckResultList = f.records<EnvCheckResultEntity>(2, kInstallName);
    return reader.failed() ? nullptr : record;
}
void EnvGroupEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<EnvGroupEntity>(writer, record, "EnvGroupEntityAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "EnvGroupEntity");
    w.field(1, value(r->envGroupName));
    w.field(2, value(r->envCheckResultList));
}

// EnvCheckResultEntity -------------------------------------------------------------------------

const int EnvCheckResultEntityAdapter::kFieldCount = 3;
int EnvCheckResultEntityAdapter::typeId() const
{
    return RecordTypeId::envCheckResultEntity;
}
std::type_index EnvCheckResultEntityAdapter::recordType() const
{
    return typeid(EnvCheckResultEntity);
}
BoxRecordPtr EnvCheckResultEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "EnvCheckResultEntity");
    auto record = std::make_shared<EnvCheckResultEntity>();
    record->envName = f.requiredText(1);
    record->envPath = f.requiredText(2);
    record->envCheckResult = f.text(3);
    return reader.failed() ? nullptr : record;
}
void EnvCheckResultEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<EnvCheckResultEntity>(writer, record, "EnvCheckResultEntityAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "EnvCheckResultEntity");
    w.field(1, value(r->envName));
    w.field(2, value(r->envPath));
    w.field(3, value(r->envCheckResult));
}

// PackageSetting -------------------------------------------------------------------------------

const int PackageSettingAdapter::kFieldCount = 6;
int PackageSettingAdapter::typeId() const
{
    return RecordTypeId::packageSetting;
}
std::type_index PackageSettingAdapter::recordType() const
{
    return typeid(PackageSetting);
}
BoxRecordPtr PackageSettingAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "PackageSetting");
    auto record = std::make_shared<PackageSetting>();
    record->appUpdateLog = f.text(1);
    record->apkLocation = f.text(2);
    record->selectedOrder = f.text(3);
    record->selectedUploadPlatform = f.record<UploadPlatform>(4, u"UploadPlatform"_s);
    record->mergeBranchList = f.texts(5);
    record->jdk = f.record<EnvCheckResultEntity>(6, kInstallName);
    return reader.failed() ? nullptr : record;
}
void PackageSettingAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<PackageSetting>(writer, record, "PackageSettingAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "PackageSetting");
    w.field(1, value(r->appUpdateLog));
    w.field(2, value(r->apkLocation));
    w.field(3, value(r->selectedOrder));
    w.field(4, value(r->selectedUploadPlatform));
    w.field(5, value(r->mergeBranchList));
    w.field(6, value(r->jdk));
}

// UploadPlatform -------------------------------------------------------------------------------

const int UploadPlatformAdapter::kFieldCount = 2;
int UploadPlatformAdapter::typeId() const
{
    return RecordTypeId::uploadPlatform;
}
std::type_index UploadPlatformAdapter::recordType() const
{
    return typeid(UploadPlatform);
}
BoxRecordPtr UploadPlatformAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "UploadPlatform");
    auto record = std::make_shared<UploadPlatform>();
    record->name = f.text(1);
    record->index = f.whole(2);
    return reader.failed() ? nullptr : record;
}
void UploadPlatformAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<UploadPlatform>(writer, record, "UploadPlatformAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "UploadPlatform");
    w.field(1, value(r->name));
    w.field(2, value(r->index));
}

// JobHistoryEntity -----------------------------------------------------------------------------

const int JobHistoryEntityAdapter::kFieldCount = 7;
int JobHistoryEntityAdapter::typeId() const
{
    return RecordTypeId::jobHistoryEntity;
}
std::type_index JobHistoryEntityAdapter::recordType() const
{
    return typeid(JobHistoryEntity);
}
BoxRecordPtr JobHistoryEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "JobHistoryEntity");
    auto record = std::make_shared<JobHistoryEntity>();
    record->success = f.boolean(1);
    record->jobResult = f.text(2);
    record->buildTime = f.whole(3);
    record->hasRead = f.boolean(4);
    record->jobSetting = f.record<PackageSetting>(5, kPackageSettingName);
    record->stageRecordList = f.records<StageRecordEntity>(6, u"StageRecordEntity"_s);
    record->jobType = f.text(7);
    return reader.failed() ? nullptr : record;
}
void JobHistoryEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<JobHistoryEntity>(writer, record, "JobHistoryEntityAdapter");
    if (!r) {
        return;
    }
    // Existing files hold the time (3) before the result text (2); keep that order.
    FieldWriter w(writer, kFieldCount, "JobHistoryEntity");
    w.field(1, value(r->success));
    w.field(3, value(r->buildTime));
    w.field(2, value(r->jobResult));
    w.field(4, value(r->hasRead));
    w.field(5, value(r->jobSetting));
    w.field(6, value(r->stageRecordList));
    w.field(7, value(r->jobType));
}

// StageRecordEntity ----------------------------------------------------------------------------

const int StageRecordEntityAdapter::kFieldCount = 5;
int StageRecordEntityAdapter::typeId() const
{
    return RecordTypeId::stageRecordEntity;
}
std::type_index StageRecordEntityAdapter::recordType() const
{
    return typeid(StageRecordEntity);
}
BoxRecordPtr StageRecordEntityAdapter::read(BoxReader& reader) const
{
    auto fields = readFields(reader);
    if (!fields) {
        return nullptr;
    }
    FieldReader f(reader, std::move(*fields), "StageRecordEntity");
    auto record = std::make_shared<StageRecordEntity>();
    record->stageName = f.text(1);
    record->costTime = f.whole(2);
    record->executeLog = f.text(3);
    record->fullLog = f.text(4);
    record->success = f.boolean(5);
    return reader.failed() ? nullptr : record;
}
void StageRecordEntityAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    const auto* r = cast<StageRecordEntity>(writer, record, "StageRecordEntityAdapter");
    if (!r) {
        return;
    }
    FieldWriter w(writer, kFieldCount, "StageRecordEntity");
    w.field(1, value(r->stageName));
    w.field(2, value(r->costTime));
    w.field(3, value(r->executeLog));
    w.field(4, value(r->fullLog));
    w.field(5, value(r->success));
}

void registerAdapters()
{
    BoxRegistry::registerAdapter(std::make_shared<EnvConfigEntityAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<PackageSettingAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<UploadPlatformAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<ProjectRecordEntityAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<EnvGroupEntityAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<EnvCheckResultEntityAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<JobHistoryEntityAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<StageRecordEntityAdapter>());
}

} // namespace velmora
