/*
 * Checks the record adapters that turn each stored record type into bytes and back with BoxWriter
 * and BoxReader. A record is written as its type byte (type id plus 32), a field count, then each
 * field's number followed by its value. The tests check this layout field by field and round-trip
 * every value. They also read hand-built bytes as another writer could have stored them. Required
 * fields and field types are enforced on read, unknown field numbers are passed over, and cut
 * input reports the storage's not-enough-bytes message.
 */
#include <vector>

#include <gtest/gtest.h>

#include "store/box/box_codec.h"
#include "store/records/env_config_entity.h"
#include "store/records/env_group_entity.h"
#include "store/records/project_record_entity.h"
#include "store/records/record_adapters.h"
#include "store/records/upload_platforms.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Added to a record's type id to give its type byte, as the layout test asserts for every record
// type.
constexpr std::uint8_t kRecordOffset = 32;

class RecordAdapters : public ::testing::Test
{
protected:
    // Adapters are registered before each test so encode and decode can find them by type.
    void SetUp() override { registerAdapters(); }

    static QByteArray encode(const BoxRecordPtr& record)
    {
        BoxWriter writer;
        writer.write(BoxValue(record));
        // A non-fatal check: the test goes on with the returned bytes and the writer's error text
        // is shown with the failure.
        EXPECT_FALSE(writer.failed()) << writer.error().toStdString();
        return writer.bytes();
    }

    // Reads one value and casts it to R, returning null both when the value is not a record and
    // when the record is of another type. The reader's error text is copied out on request, so
    // callers can check that it is empty exactly when decoding worked.
    template <typename R> static std::shared_ptr<R> decode(const QByteArray& bytes, QString* error = nullptr)
    {
        BoxReader reader(bytes);
        const BoxValue value = reader.read();
        if (error) {
            *error = reader.error();
        }
        const auto* record = value.get<BoxRecordPtr>();
        return record ? std::dynamic_pointer_cast<R>(*record) : nullptr;
    }

    // The field numbers in stored order and the type byte of each value, read from the bytes of a
    // record whose type byte is at offset 0.
    struct Layout
    {
        int typeByte = -1;
        int count = -1;
        std::vector<int> numbers;
        std::vector<int> valueTypes;
    };
    // Walks the header by hand: the type byte, the count, then for each field its number and the
    // type byte of its value. That type byte is peeked from the raw bytes at the reader's offset
    // before read() consumes the whole value. It stops early if the reader fails and expects every
    // byte to be used, so a wrong count shows up as leftover or missing bytes.
    static Layout layoutOf(const QByteArray& bytes)
    {
        Layout layout;
        BoxReader reader(bytes);
        layout.typeByte = reader.readByte();
        layout.count = reader.readByte();
        for (int i = 0; i < layout.count && !reader.failed(); ++i) {
            layout.numbers.push_back(reader.readByte());
            layout.valueTypes.push_back(static_cast<std::uint8_t>(bytes.at(static_cast<qsizetype>(reader.offset()))));
            reader.read();
        }
        EXPECT_FALSE(reader.failed()) << reader.error().toStdString();
        EXPECT_EQ(reader.remaining(), 0u);
        return layout;
    }
};

// A project with every field set, nested records and lists included.
ProjectRecordEntityPtr fullProject()
{
    // One install serves the active and the packaging setting, and the packaging setting is also
    // the history entry's job setting, so the round trip covers records referenced more than once.
    auto jdk = std::make_shared<EnvCheckResultEntity>(u""_s, u"/opt/jdk17/bin/java"_s, u" ok "_s);
    auto packaging = std::make_shared<PackageSetting>(u"修复登录"_s, u"app/build/outputs"_s, u"assembleDevDebug"_s,
                                                      tavikzorbe(), QStringList{u"dev"_s, u"feature/x"_s}, jdk);
    auto stage = std::make_shared<StageRecordEntity>(u"克隆"_s, 12, u"log"_s, u"全量日志待定"_s, true);
    auto history = std::make_shared<JobHistoryEntity>(true, u"{\"a\":1}"_s, 1700000000123, false, packaging,
                                                      QList<StageRecordEntityPtr>{stage}, u"打包"_s);
    // Arguments follow field numbers 1 to 13; the fast upload setting has an empty update log and
    // pgy() as platform, which comes back with index 0.
    return std::make_shared<ProjectRecordEntity>(
        u"示例"_s, u"git://127.0.0.1/app.git"_s, u"main"_s, true, QStringList{u"r1"_s}, QStringList{u"j1"_s, u"j2"_s},
        false, u"描述"_s,
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt, jdk),
        packaging, std::make_shared<PackageSetting>(u""_s, u"/tmp/a.apk"_s, std::nullopt, pgy(), std::nullopt, nullptr),
        u"assembleDebug\nassembleRelease\n"_s, QList<JobHistoryEntityPtr>{history});
}

TEST_F(RecordAdapters, ProjectRecordRoundTripsWithNestedRecords)
{
    const auto original = fullProject();
    const auto copy = decode<ProjectRecordEntity>(encode(original));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), original.get());
    EXPECT_EQ(copy->projectName, original->projectName);
    EXPECT_EQ(copy->gitUrl, original->gitUrl);
    EXPECT_EQ(copy->branch, original->branch);
    EXPECT_TRUE(copy->preCheckOk);
    EXPECT_EQ(copy->reservedList, original->reservedList);
    EXPECT_EQ(copy->jobResultList, original->jobResultList);
    EXPECT_EQ(copy->jobRunning, std::optional<bool>(false));
    EXPECT_EQ(copy->projectDesc, original->projectDesc);
    EXPECT_EQ(copy->assembleOrdersStr, original->assembleOrdersStr);

    ASSERT_TRUE(copy->activeSetting && copy->activeSetting->jdk);
    EXPECT_EQ(copy->activeSetting->jdk->envPath, u"/opt/jdk17/bin/java"_s);
    EXPECT_FALSE(copy->activeSetting->appUpdateLog);

    ASSERT_TRUE(copy->packageSetting);
    const PackageSetting& p = *copy->packageSetting;
    EXPECT_EQ(p.appUpdateLog, std::optional<QString>(u"修复登录"_s));
    EXPECT_EQ(p.apkLocation, std::optional<QString>(u"app/build/outputs"_s));
    EXPECT_EQ(p.selectedOrder, std::optional<QString>(u"assembleDevDebug"_s));
    ASSERT_TRUE(p.selectedUploadPlatform);
    // A new platform object comes back that equals tavikzorbe(), and uploadPlatformForIndex maps
    // its index back to the shared instance.
    EXPECT_NE(p.selectedUploadPlatform, tavikzorbe());
    EXPECT_EQ(*p.selectedUploadPlatform, *tavikzorbe());
    EXPECT_EQ(uploadPlatformForIndex(p.selectedUploadPlatform->index), tavikzorbe());
    EXPECT_EQ(p.mergeBranchList, (QStringList{u"dev"_s, u"feature/x"_s}));
    ASSERT_TRUE(p.jdk);
    EXPECT_EQ(p.jdk->envCheckResult, std::optional<QString>(u" ok "_s));

    ASSERT_TRUE(copy->fastUploadSetting && copy->fastUploadSetting->selectedUploadPlatform);
    EXPECT_EQ(copy->fastUploadSetting->selectedUploadPlatform->index, std::optional<std::int64_t>(0));
    EXPECT_EQ(copy->fastUploadSetting->appUpdateLog, std::optional<QString>(u""_s));

    ASSERT_TRUE(copy->jobHistoryList);
    ASSERT_EQ(copy->jobHistoryList->size(), 1);
    const JobHistoryEntity& h = *copy->jobHistoryList->front();
    EXPECT_EQ(h.success, std::optional<bool>(true));
    EXPECT_EQ(h.jobResult, std::optional<QString>(u"{\"a\":1}"_s));
    EXPECT_EQ(h.buildTime, std::optional<std::int64_t>(1700000000123));
    EXPECT_EQ(h.hasRead, std::optional<bool>(false));
    EXPECT_EQ(h.jobType, std::optional<QString>(u"打包"_s));
    ASSERT_TRUE(h.jobSetting);
    EXPECT_EQ(h.jobSetting->selectedOrder, std::optional<QString>(u"assembleDevDebug"_s));
    ASSERT_TRUE(h.stageRecordList);
    ASSERT_EQ(h.stageRecordList->size(), 1);
    const StageRecordEntity& s = *h.stageRecordList->front();
    EXPECT_EQ(s.stageName, std::optional<QString>(u"克隆"_s));
    EXPECT_EQ(s.costTime, std::optional<std::int64_t>(12));
    EXPECT_EQ(s.executeLog, std::optional<QString>(u"log"_s));
    EXPECT_EQ(s.fullLog, std::optional<QString>(u"全量日志待定"_s));
    EXPECT_EQ(s.success, std::optional<bool>(true));

    // In-memory fields are not stored.
    EXPECT_FALSE(copy->jobSetting);
    EXPECT_FALSE(copy->fastUploadApkPath);
}

TEST_F(RecordAdapters, LayoutOnDiskHasFixedCountsOrdersAndValueTypes)
{
    struct Row
    {
        const char* name;
        BoxRecordPtr record;
        int typeId;
        std::vector<int> numbers;
    };
    // Every field is written even when empty, so each record type has a fixed count; the history
    // record writes field 3 before field 2.
    const std::vector<Row> rows{
        {"settings", std::make_shared<EnvConfigEntity>(u"k"_s, u"v"_s), 1, {1, 2}},
        {"project (all empty)",
         std::make_shared<ProjectRecordEntity>(u"n"_s, u"u"_s, u"b"_s),
         2,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
        {"group", std::make_shared<EnvGroupEntity>(u"java"_s), 3, {1, 2}},
        {"install", std::make_shared<EnvCheckResultEntity>(u"a"_s, u"b"_s), 4, {1, 2, 3}},
        {"package setting", std::make_shared<PackageSetting>(), 5, {1, 2, 3, 4, 5, 6}},
        {"platform", pgy(), 6, {1, 2}},
        {"job history", std::make_shared<JobHistoryEntity>(), 7, {1, 3, 2, 4, 5, 6, 7}},
        {"stage", std::make_shared<StageRecordEntity>(), 8, {1, 2, 3, 4, 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Layout layout = layoutOf(encode(row.record));
        // E.g. a project record has type id 2 and so type byte 34.
        EXPECT_EQ(layout.typeByte, row.typeId + kRecordOffset);
        EXPECT_EQ(layout.count, static_cast<int>(row.numbers.size()));
        EXPECT_EQ(layout.numbers, row.numbers);
    }

    // Absent values are written as "no value" and still counted; lists of texts are type 9, lists of
    // records type 10, whole numbers type 1, nested records their own type byte.
    const Layout project = layoutOf(encode(fullProject()));
    // In the full project, texts show as 4 and booleans as 3, both string lists as 9, the three
    // settings as 37 (package setting id 5 plus 32) and the history list as 10. With everything
    // empty, fields 5, 6 and 8 to 13 drop to 0.
    EXPECT_EQ(project.valueTypes, (std::vector<int>{4, 4, 4, 3, 9, 9, 3, 4, 37, 37, 37, 4, 10}));
    const Layout empty = layoutOf(encode(std::make_shared<ProjectRecordEntity>(u"n"_s, u"u"_s, u"b"_s)));
    EXPECT_EQ(empty.valueTypes, (std::vector<int>{4, 4, 4, 3, 0, 0, 3, 0, 0, 0, 0, 0, 0}));
    const Layout history = layoutOf(encode(fullProject()->jobHistoryList->front()));
    // The second stored field is buildTime, a whole number (type 1), and the text jobResult comes
    // third, matching the 1, 3, 2 order.
    EXPECT_EQ(history.valueTypes, (std::vector<int>{3, 1, 4, 3, 37, 10, 4}));
}

TEST_F(RecordAdapters, SettingsRecordBytesMatchTheStoredForm)
{
    const QByteArray expected = QByteArray::fromHex("2102010401000000"
                                                    "6b02040100000076");
    // Compared as hex so a mismatch prints readable bytes.
    EXPECT_EQ(encode(std::make_shared<EnvConfigEntity>(u"k"_s, u"v"_s)).toHex(), expected.toHex());
}

// Builds the bytes of a project record field by field, as another writer could have stored it.
QByteArray projectBytes(const std::vector<std::pair<int, BoxValue>>& fields)
{
    // Writes the header and each field in the given order without any adapter, so tests can leave
    // out fields, add unknown numbers or give a field the wrong value type.
    BoxWriter writer;
    writer.writeByte(RecordTypeId::projectRecordEntity + kRecordOffset);
    // The count is taken from the list itself, so it always matches the fields written.
    writer.writeByte(static_cast<std::uint8_t>(fields.size()));
    for (const auto& [number, value] : fields) {
        writer.writeByte(static_cast<std::uint8_t>(number));
        writer.write(value);
    }
    return writer.bytes();
}

TEST_F(RecordAdapters, ReadsFieldsOfOtherWritersAndRejectsMissingRequiredOnes)
{
    // Fields 1 to 10 of a project: preCheckOk is field 4, field 5 holds an empty list, 6, 9 and 10
    // hold no value, and 11 to 13 are left out.
    const std::vector<std::pair<int, BoxValue>> base{
        {1, u"名"_s},    {2, u"u"_s}, {3, u"b"_s},    {4, true},       {5, QStringList{}},
        {6, BoxValue()}, {7, false},  {8, u"desc"_s}, {9, BoxValue()}, {10, BoxValue()},
    };
    // without drops a field, with appends one, and replaced drops a field and re-adds it with a
    // new value at the end; the readable replaced row shows the reader accepts fields out of
    // order.
    auto without = [&](int number) {
        auto fields = base;
        std::erase_if(fields, [&](const auto& f) { return f.first == number; });
        return fields;
    };
    auto with = [&](int number, BoxValue value) {
        auto fields = base;
        fields.emplace_back(number, std::move(value));
        return fields;
    };
    auto replaced = [&](int number, BoxValue value) {
        auto fields = without(number);
        fields.emplace_back(number, std::move(value));
        return fields;
    };
    struct Row
    {
        const char* name;
        std::vector<std::pair<int, BoxValue>> fields;
        bool readable;
    };
    // Fields 1 and 4 must be present, and preCheckOk must be a boolean, while a missing
    // description is fine. A general list holding texts is accepted as a text list, but field 13
    // must be a list of records.
    const std::vector<Row> rows{
        {"older writer without fields 11 to 13", base, true},
        {"without description", without(8), true},
        {"without preCheckOk", without(4), false},
        {"without projectName", without(1), false},
        {"preCheckOk stored as no value", replaced(4, BoxValue()), false},
        {"preCheckOk stored as text", replaced(4, u"true"_s), false},
        {"unknown field number", with(40, u"future"_s), true},
        {"list of texts as general list", replaced(5, std::vector<BoxValue>{u"a"_s, u"b"_s}), true},
        {"history that is not a list", with(13, u"x"_s), false},
        {"history holding a text", with(13, std::vector<BoxValue>{u"x"_s}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QString error;
        const auto record = decode<ProjectRecordEntity>(projectBytes(row.fields), &error);
        EXPECT_EQ(static_cast<bool>(record), row.readable) << error.toStdString();
        // The error text is empty exactly when a record comes back.
        EXPECT_EQ(error.isEmpty(), row.readable);
        // No readable row gives fields 11 to 13 a valid value, so they read back absent.
        if (record) {
            EXPECT_EQ(record->projectName, u"名"_s);
            EXPECT_FALSE(record->fastUploadSetting);
            EXPECT_FALSE(record->assembleOrdersStr);
            EXPECT_FALSE(record->jobHistoryList);
        }
    }
    const auto older = decode<ProjectRecordEntity>(projectBytes(without(8)));
    ASSERT_TRUE(older);
    // Missing field 8 reads as absent, an empty text list stays an empty list rather than absent,
    // and field 6 stored as no value reads as absent.
    EXPECT_FALSE(older->projectDesc);
    EXPECT_EQ(older->reservedList, std::optional<QStringList>(QStringList{}));
    EXPECT_FALSE(older->jobResultList);
    const auto general = decode<ProjectRecordEntity>(projectBytes(replaced(5, std::vector<BoxValue>{u"a"_s})));
    ASSERT_TRUE(general);
    EXPECT_EQ(general->reservedList, std::optional<QStringList>(QStringList{u"a"_s}));
}

TEST_F(RecordAdapters, CutBytesFailWithTheStorageMessage)
{
    const QByteArray bytes = encode(fullProject());
    // Cuts inside the header, in the middle of the body and at the last byte; each ends with the
    // same error text.
    for (const qsizetype cut : {qsizetype(1), qsizetype(2), bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        QString error;
        EXPECT_FALSE(decode<ProjectRecordEntity>(bytes.left(cut), &error));
        EXPECT_EQ(error, kNotEnoughBytes);
    }
}

TEST_F(RecordAdapters, HistoryEntryKeepsItsValuesThroughTheSwappedOrder)
{
    // buildTime and jobResult must not be swapped by the 1, 3, 2 field order, and the absent read
    // flag reads back absent, so the entry still counts as unread.
    auto entry = std::make_shared<JobHistoryEntity>(false, u"克隆失败"_s, 4102444800000, std::nullopt);
    const auto copy = decode<JobHistoryEntity>(encode(entry));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->buildTime, entry->buildTime);
    EXPECT_EQ(copy->jobResult, entry->jobResult);
    EXPECT_EQ(copy->success, std::optional<bool>(false));
    EXPECT_FALSE(copy->hasRead);
    EXPECT_FALSE(copy->isRead());
}

TEST_F(RecordAdapters, RegisteringAgainReplacesTheAdapters)
{
    // The second registration, after SetUp's, must still leave an adapter for each type id 1 to 8
    // that reports its own id, and lookup by record object must find the matching adapter.
    registerAdapters();
    for (int id = 1; id <= 8; ++id) {
        ASSERT_NE(BoxRegistry::adapterForTypeId(id), nullptr) << id;
        EXPECT_EQ(BoxRegistry::adapterForTypeId(id)->typeId(), id);
    }
    EXPECT_EQ(BoxRegistry::adapterFor(ProjectRecordEntity())->typeId(), RecordTypeId::projectRecordEntity);
    EXPECT_EQ(BoxRegistry::adapterFor(JobHistoryEntity())->typeId(), RecordTypeId::jobHistoryEntity);
}

} // namespace
} // namespace velmora
