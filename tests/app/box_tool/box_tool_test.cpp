/*
 * Runs the velmora-box command-line tool as a child process against box files that the store
 * writes, and checks its dump, check and load commands together with the tool's exit codes and
 * messages. The fixture registers the record adapters and points box storage at a temporary
 * directory, so each test can write a store through the application's own API, close it, and hand
 * the file to the tool. Helpers walk and build frames as a length-prefixed body followed by a
 * checksum, and read the tool's JSON-lines output back as records and numbered fields. Every test
 * closes all boxes before the tool touches a file, because the tests also check that the tool
 * leaves no lock file and refuses a box that this process holds open.
 */
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtEndian>
#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/box/box_frame.h"
#include "store/records/env_check_result_entity.h"
#include "store/records/env_config_entity.h"
#include "store/records/job_history_entity.h"
#include "store/records/package_setting.h"
#include "store/records/project_record_entity.h"
#include "store/records/record_adapters.h"
#include "store/records/stage_record_entity.h"
#include "store/records/upload_platform.h"
#include "support/temp_dir.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// Output of one tool run; an exit code of -1 means the tool crashed instead of exiting.
struct ToolRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Starts the built velmora-box binary with the given arguments and waits up to 60 seconds; a run
// that does not finish is recorded as a failed expectation, and the test goes on with whatever
// output was read.
ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(VELMORA_BINARY_DIR "/src/app/velmora-box"), arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << "velmora-box did not finish";
    ToolRun run;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Returns the whole file, or an empty array after a failed expectation when the file cannot be
// opened.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// An ASSERT in a void helper only leaves this helper, so the calling test goes on after a failed
// write.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Offsets at which the frames of a well-formed box file start.
QList<qsizetype> frameOffsets(const QByteArray& bytes)
{
    QList<qsizetype> offsets;
    // Each frame starts with its own total length as a little-endian 32-bit value, so adding it
    // gives the next offset; the walk stops once fewer than 4 bytes remain. The 100000 cap also
    // ends the loop when a length of zero would never move it forward.
    for (qsizetype p = 0; p + 4 <= bytes.size() && offsets.size() < 100000;) {
        offsets.append(p);
        p += qFromLittleEndian<quint32>(bytes.constData() + p);
    }
    return offsets;
}

// A frame around a body (key and value bytes) with a right checksum, whatever the body holds.
QByteArray frameAround(const QByteArray& body)
{
    // The length counts the 4 length bytes, the body and the 4 checksum bytes, hence body size
    // plus 8; for example, a 6-byte body gives a length of 14.
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(static_cast<quint32>(body.size() + 8), frame.data());
    frame += body;
    char crc[4];
    // The checksum covers the length bytes and the body, that is, everything before it.
    qToLittleEndian<quint32>(boxCrc32(frame.constData(), static_cast<std::size_t>(frame.size())), crc);
    frame.append(crc, 4);
    return frame;
}

QList<QJsonObject> jsonLines(const QString& text)
{
    QList<QJsonObject> lines;
    // Empty lines are skipped; any other line that is not valid JSON fails the test, and a line
    // that is not an object comes back as an empty object.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        lines.append(doc.object());
    }
    return lines;
}

// Returns the numbers of a dumped record's fields in the order the "fields" array lists them,
// which is the order they were written, not sorted.
QList<int> fieldNumbers(const QJsonObject& record)
{
    QList<int> numbers;
    for (const QJsonValue& pair : record[u"fields"_s].toArray()) {
        numbers.append(pair.toArray()[0].toInt());
    }
    return numbers;
}

// Looks up a field by number in the [number, value] pairs. A missing field also returns a null
// value, so a null check only means a null field after fieldNumbers has shown that the field is
// present.
QJsonValue field(const QJsonObject& record, int number)
{
    for (const QJsonValue& pair : record[u"fields"_s].toArray()) {
        if (pair.toArray()[0].toInt() == number) {
            return pair.toArray()[1];
        }
    }
    return {};
}

class BoxToolFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The adapters are registered before any box is opened, so that records can be written and
        // read back by type id.
        registerAdapters();
        BoxStorage::init(m_dir.path());
    }
    // Closing every box releases its lock file, so the next test or tool run finds none.
    void TearDown() override { BoxStorage::closeAll(); }

    // A project store as the application leaves it: projects with settings and a job history of
    // nested records, one project replaced and one removed, so the file holds stale frames too.
    QString writeProjectStore()
    {
        // The box is opened through storage under this name. The lock file checked later is named
        // after it in lower case.
        Box* box = BoxStorage::openBox(u"projectRecordDbV2"_s).box;
        EXPECT_NE(box, nullptr);
        if (box == nullptr) {
            return {};
        }
        auto jdk = std::make_shared<EnvCheckResultEntity>(u""_s, u"/opt/jdk17/bin/java"_s);
        auto platform = std::make_shared<UploadPlatform>(u"Tavikzorbe平台"_s, 1);
        auto setting = std::make_shared<PackageSetting>(u"修复登录"_s, u"app/build"_s, u"assembleDevRelease"_s,
                                                        platform, QStringList{u"feature/a"_s, u"fix/b"_s}, jdk);
        QList<StageRecordEntityPtr> stages{
            std::make_shared<StageRecordEntity>(u"克隆"_s, 12, u"ok"_s, u"全量日志待定"_s, true),
            std::make_shared<StageRecordEntity>(u"打包"_s, 301, u"失败\n第二行"_s, u"超时全量日志待定"_s, false),
        };
        QList<JobHistoryEntityPtr> history{
            std::make_shared<JobHistoryEntity>(true, u"{\"buildName\":\"demo\"}"_s, 1765800000123, false, setting,
                                               stages, u"打包"_s),
            std::make_shared<JobHistoryEntity>(false, u"clone failed"_s, 1765800000999, std::nullopt, nullptr,
                                               std::nullopt, std::nullopt),
        };
        auto project = std::make_shared<ProjectRecordEntity>(
            u"演示"_s, u"git://127.0.0.1/demo.git"_s, u"main"_s, true, QStringList{u"r"_s}, QStringList{u"x"_s}, false,
            u"描述"_s,
            std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt, jdk),
            setting, nullptr, u"assembleDebug\nassembleRelease\n"_s, history);
        // The three adds take keys 0, 1 and 2. The rewrite of key 0 and the deletion of key 1 then
        // add two more frames, so the file holds five frames but only two live records.
        box->add(BoxValue{BoxRecordPtr(project)});
        box->add(BoxValue{BoxRecordPtr(std::make_shared<ProjectRecordEntity>(u"二"_s, u"u2"_s, u"dev"_s))});
        box->add(BoxValue{BoxRecordPtr(std::make_shared<ProjectRecordEntity>(u"三"_s, u"u3"_s, u"dev"_s))});
        // This changed description only reaches the file through the putAt rewrite, so the dump's
        // last value for key 0 proves that the later frame won.
        project->projectDesc = u"改过的描述"_s;
        box->putAt(0, BoxValue{BoxRecordPtr(project)});
        box->deleteAt(1);
        const QString path = box->filePath();
        // Closing here flushes the file and drops its lock before the tool reads it.
        BoxStorage::closeAll();
        return path;
    }

    TempDir m_dir;
};

TEST_F(BoxToolFixture, DumpThenLoadRebuildsTheStoreFileByteForByte)
{
    const QString store = writeProjectStore();
    const QByteArray original = readBytes(store);
    ASSERT_FALSE(original.isEmpty());

    // Dump and check both run on the live store file; afterwards the test requires that the bytes
    // are unchanged and that no lock file was left.
    const ToolRun dumped = runTool({u"dump"_s, store});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    const ToolRun checked = runTool({u"check"_s, store});
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString();
    EXPECT_EQ(checked.out.trimmed(), u"OK：5 帧，%1 字节"_s.arg(original.size()));
    EXPECT_EQ(readBytes(store), original) << "dump or check changed the file";
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"projectrecorddbv2.lock"_s)));

    // What a maintainer reads: records by name and id, fields in write order, nested records in full.
    const QList<QJsonObject> lines = jsonLines(dumped.out);
    ASSERT_EQ(lines.size(), 5);
    // The last of the five lines is the deletion of key 1, and the one before it is the rewrite of
    // key 0.
    EXPECT_EQ(lines[4][u"key"_s].toInt(), 1);
    EXPECT_TRUE(lines[4][u"deleted"_s].toBool());
    const QJsonObject project = lines[3][u"value"_s].toObject();
    EXPECT_EQ(lines[3][u"offset"_s].toInteger(), frameOffsets(original)[3]);
    EXPECT_EQ(project[u"record"_s].toString(), u"ProjectRecordEntity"_s);
    EXPECT_EQ(project[u"typeId"_s].toInt(), 2);
    // All thirteen constructor arguments come out as fields 1 to 13. Field 8 is the description,
    // field 11 the null passed in eleventh place, and field 13 the job history.
    EXPECT_EQ(fieldNumbers(project), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(field(project, 8).toString(), u"改过的描述"_s);
    EXPECT_TRUE(field(project, 11).isNull());
    const QJsonArray history = field(project, 13).toObject()[u"list"_s].toArray();
    ASSERT_EQ(history.size(), 2);
    const QJsonObject job = history[0].toObject();
    EXPECT_EQ(job[u"record"_s].toString(), u"JobHistoryEntity"_s);
    // The job record writes field 3 before field 2, and the dump keeps that order rather than
    // sorting.
    EXPECT_EQ(fieldNumbers(job), (QList<int>{1, 3, 2, 4, 5, 6, 7}));
    EXPECT_EQ(field(job, 3).toObject()[u"int"_s].toInteger(), 1765800000123);
    const QJsonObject stage = field(job, 6).toObject()[u"list"_s].toArray()[1].toObject();
    EXPECT_EQ(stage[u"record"_s].toString(), u"StageRecordEntity"_s);
    EXPECT_EQ(field(stage, 3).toString(), u"失败\n第二行"_s);
    const QJsonObject setting = field(job, 5).toObject();
    // Field 5 of the setting is the two-branch list, and field 4 is the upload platform, whose
    // field 2 holds the 1 given to it.
    EXPECT_EQ(field(setting, 5).toObject()[u"texts"_s].toArray().size(), 2);
    EXPECT_EQ(field(field(setting, 4).toObject(), 2).toObject()[u"int"_s].toInt(), 1);

    const QString jsonl = m_dir.filePath(u"dump.jsonl"_s);
    writeBytes(jsonl, dumped.out.toUtf8());
    const QString rebuilt = m_dir.filePath(u"rebuilt.vbox"_s);
    // Loading the dump into a new file must reproduce the store byte for byte, including the stale
    // and deleted frames.
    const ToolRun loaded = runTool({u"load"_s, jsonl, rebuilt});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(readBytes(rebuilt), original);
    // Hidden files are counted too, so a leftover temporary file from the load would make the
    // count 2.
    EXPECT_EQ(QDir(m_dir.path()).entryList({u"rebuilt*"_s}, QDir::Files | QDir::Hidden).size(), 1)
        << "a temporary file was left behind";

    // The rebuilt file is a store the application opens with the same records.
    QFile::rename(rebuilt, m_dir.filePath(u"copy.vbox"_s));
    // After the rename, the file is opened by its base name, as the application would open it.
    const BoxOpenResult opened = BoxStorage::openBox(u"copy"_s);
    ASSERT_TRUE(opened.ok()) << opened.describe().toStdString();
    // Only keys 0 and 2 remain live: key 1 was deleted and key 0 was rewritten in place.
    ASSERT_EQ(opened.box->length(), 2);
    const auto* reread = dynamic_cast<const ProjectRecordEntity*>(opened.box->valueAt(0).get<BoxRecordPtr>()->get());
    ASSERT_NE(reread, nullptr);
    ASSERT_TRUE(reread->jobHistoryList.has_value());
    EXPECT_EQ(reread->jobHistoryList->at(0)->stageRecordList->at(1)->costTime, 301);
}

// Every kind of value and both kinds of key, plus frames whose bytes the structured form cannot
// reproduce (a whole number with a fraction, bytes after the value, text that is not UTF-8):
// those come out as raw frames and still load back to the same bytes.
TEST_F(BoxToolFixture, EveryValueKindAndOddFramesSurviveDumpAndLoad)
{
    // These 19 values are added in order and take keys 0 to 18. The text-key put and remove that
    // follow add two more frames.
    Box* box = BoxStorage::openBox(u"kinds"_s).box;
    ASSERT_NE(box, nullptr);
    const QList<BoxValue> values{
        BoxValue{},
        BoxValue{std::int64_t{-9007199254740992}},
        BoxValue{-0.0},
        BoxValue{0.1},
        BoxValue{std::numeric_limits<double>::infinity()},
        BoxValue{false},
        BoxValue{u"文本 \"quoted\" \t"_s},
        BoxValue{QByteArray("\x00\xff\x01", 3)},
        BoxValue{QList<std::int64_t>{0, 1, -5}},
        BoxValue{QList<double>{1.0, 2.5e300}},
        BoxValue{QList<bool>{true, false}},
        BoxValue{QStringList{u""_s, u"b"_s}},
        BoxValue{std::vector<BoxValue>{BoxValue{}, BoxValue{u"x"_s}, BoxValue{std::int64_t{3}}}},
        BoxValue{BoxValue::Table{{BoxValue{u"k"_s}, BoxValue{1.5}}, {BoxValue{std::int64_t{2}}, BoxValue{}}}},
        BoxValue{BoxReferences{u"other"_s, {BoxKey{std::uint32_t{7}}, BoxKey{u"名"_s}}}},
        BoxValue{BoxRecordPtr(std::make_shared<EnvConfigEntity>(u"k"_s, u"v"_s))},
        BoxValue{BoxDateTime{1700000000000, std::nullopt}},
        BoxValue{BoxDateTime{-1, false}},
        BoxValue{BoxBigInteger{u"-123456789012345678901234567890"_s}},
    };
    for (const BoxValue& value : values) {
        box->add(value);
    }
    ASSERT_TRUE(box->put(BoxKey{u"文本键"_s}, BoxValue{true}));
    ASSERT_TRUE(box->remove(BoxKey{u"文本键"_s}));
    const QString path = box->filePath();
    BoxStorage::closeAll();

    const QByteArray fractionalWhole = QByteArray::fromHex("0009000000"
                                                           "01"
                                                           "000000000000f83f"); // 1.5 as type 1
    const QByteArray trailingBytes = QByteArray::fromHex("000a000000"
                                                         "0301"
                                                         "abcd");
    const QByteArray badUtf8 = QByteArray::fromHex("000b000000"
                                                   "0402000000"
                                                   "c328");
    // The three hand-made frames are appended after the box is closed, so the store's own writer
    // never sees them; the dump must still carry them through.
    QByteArray original =
        readBytes(path) + frameAround(fractionalWhole) + frameAround(trailingBytes) + frameAround(badUtf8);
    writeBytes(path, original);

    const ToolRun dumped = runTool({u"dump"_s, path});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err.toStdString();
    const QList<QJsonObject> lines = jsonLines(dumped.out);
    // Five lines beyond the values: the put and the remove under the text key, then one line for
    // each appended frame.
    ASSERT_EQ(lines.size(), values.size() + 5);
    EXPECT_EQ(lines[values.size()][u"key"_s].toString(), u"文本键"_s);
    // Only the three appended frames may fall back to raw form; every frame the store wrote must
    // dump in structured form.
    for (qsizetype i = lines.size() - 3; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(u"raw"_s)) << "line " << i;
    }
    for (qsizetype i = 0; i < values.size() + 2; ++i) {
        EXPECT_FALSE(lines[i].contains(u"raw"_s))
            << "line " << i << " " << QJsonDocument(lines[i]).toJson().toStdString();
    }
    const auto valueText = [&lines](qsizetype i) {
        return QString::fromUtf8(QJsonDocument(lines[i][u"value"_s].toObject()).toJson(QJsonDocument::Compact));
    };
    // A date-time with no utc flag leaves the "utc" member out, whereas an explicit false is
    // written.
    EXPECT_EQ(valueText(values.size() - 3), u"{\"dateTime\":{\"ms\":1700000000000}}"_s);
    EXPECT_EQ(valueText(values.size() - 2), u"{\"dateTime\":{\"ms\":-1,\"utc\":false}}"_s);
    EXPECT_EQ(valueText(values.size() - 1), u"{\"bigInt\":\"-123456789012345678901234567890\"}"_s);

    const QString jsonl = m_dir.filePath(u"kinds.jsonl"_s);
    writeBytes(jsonl, dumped.out.toUtf8());
    const QString rebuilt = m_dir.filePath(u"rebuilt.vbox"_s);
    const ToolRun loaded = runTool({u"load"_s, jsonl, rebuilt});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err.toStdString();
    EXPECT_EQ(readBytes(rebuilt), original);
}

TEST_F(BoxToolFixture, CheckReportsTheFirstBadFrameAndChangesNothing)
{
    const QString store = writeProjectStore();
    const QByteArray good = readBytes(store);
    // Frame offsets of the unchanged store, used to place each defect and to name the offset that
    // check must report.
    const QList<qsizetype> offsets = frameOffsets(good);
    ASSERT_EQ(offsets.size(), 5);

    const QByteArray unknownType = frameAround(QByteArray::fromHex("0007000000"
                                                                   "63"));
    struct Row
    {
        const char* name;
        std::function<QByteArray()> bytes;
        qsizetype badOffset;
        QString reason;
        int dumpExit;  // a frame the stores refuse but that is well-formed still dumps
        int dumpLines; // good frames before the bad one, and the bad one as a raw line when its length holds
    };
    const QList<Row> rows{
        {"flipped byte in a middle frame",
         [&] {
             QByteArray bytes = good;
             // Flipping one bit inside the third frame leaves its length intact but breaks its
             // checksum, so two good frames dump before it.
             bytes[offsets[2] + 12] = static_cast<char>(bytes[offsets[2] + 12] ^ 0x40);
             return bytes;
         },
         offsets[2], u"校验和不符"_s, 1, 2},
        {"cut tail", [&] { return good.left(good.size() - 3); }, offsets[4], u"帧被截断"_s, 1, 4},
        {"three stray bytes at the end", [&] { return good + QByteArray("\x01\x02\x03", 3); }, good.size(),
         u"只剩 3 字节"_s, 1, 5},
        {"length below 8",
         [&] {
             QByteArray bytes = good;
             // A declared length of 4 cannot hold the length and the checksum, so the walk stops
             // at the second frame.
             qToLittleEndian<quint32>(4, bytes.data() + offsets[1]);
             return bytes;
         },
         offsets[1], u"帧长度 4 小于 8"_s, 1, 1},
        {"right checksum, unknown type id", [&] { return good + unknownType; }, good.size(),
         u"Cannot read, unknown typeId: 99. Did you forget to register an adapter?"_s, 1, 6},
        {"right checksum, project without field 4",
         [&] {
             // The frame decodes but lacks a field that the project record needs; check refuses
             // it, yet dump exits 0 with six lines.
             return good + frameAround(QByteArray::fromHex("0009000000"
                                                           "22"
                                                           "0101"
                                                           "0401000000"
                                                           "61"));
         },
         good.size(), u"ProjectRecordEntity"_s, 0, 6},
    };
    const QString path = m_dir.filePath(u"bad.vbox"_s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = row.bytes();
        writeBytes(path, bytes);
        const ToolRun checked = runTool({u"check"_s, path});
        EXPECT_EQ(checked.exitCode, 1);
        // Check must name the first bad frame's offset on stdout, and a failing dump must name it
        // on stderr.
        EXPECT_TRUE(checked.out.contains(u"（偏移 %1）"_s.arg(row.badOffset))) << checked.out.toStdString();
        EXPECT_TRUE(checked.out.contains(row.reason)) << checked.out.toStdString();
        const ToolRun dumped = runTool({u"dump"_s, path});
        EXPECT_EQ(dumped.exitCode, row.dumpExit);
        if (row.dumpExit != 0) {
            EXPECT_TRUE(dumped.err.contains(u"（偏移 %1）"_s.arg(row.badOffset))) << dumped.err.toStdString();
        }
        EXPECT_EQ(jsonLines(dumped.out).size(), row.dumpLines);
        // Neither command may write to the file or leave a lock file, whatever defect it met.
        EXPECT_EQ(readBytes(path), bytes) << "the file was changed";
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(u"bad.lock"_s)));
    }
}

TEST_F(BoxToolFixture, LoadRefusesWrongLinesAndKeepsExistingFiles)
{
    const QString target = m_dir.filePath(u"out.vbox"_s);
    const QString jsonl = m_dir.filePath(u"in.jsonl"_s);
    // The one valid line put before each broken one, so that the errors name a line after a good
    // record.
    const QByteArray goodLine =
        R"({"key":0,"value":{"record":"EnvConfigEntity","typeId":1,"fields":[[1,"k"],[2,"v"]]}})";
    struct Row
    {
        const char* name;
        QByteArray secondLine;
        QString expected;
    };
    const QList<Row> rows{
        {"not JSON", R"({"key":1,)", u"第 3 行不是有效的 JSON"_s},
        {"fraction in a whole number", R"({"key":1,"value":{"int":1.5}})", u"第 3 行 value.int：须为整数"_s},
        {"typo in a member", R"({"key":1,"vaule":null})", u"未知成员“vaule”"_s},
        {"record name and id disagree", R"({"key":1,"value":{"record":"EnvConfigEntity","typeId":2,"fields":[]}})",
         u"value.record：类型号 2 的记录名是“ProjectRecordEntity”"_s},
        {"unknown kind", R"({"key":1,"value":{"float":1}})", u"未知的值类型“float”"_s},
        {"negative key", R"({"key":-1,"deleted":true})", u"第 3 行 key"_s},
        {"bad base64", R"({"key":1,"value":{"bytes":"@@"}})", u"value.bytes：不是有效的 Base64"_s},
        {"record the store cannot read",
         R"({"key":1,"value":{"record":"EnvConfigEntity","typeId":1,"fields":[[1,"k"]]}})",
         u"第 3 行写出的帧存储无法读取"_s},
        {"deep nesting error path", R"({"key":1,"value":{"list":[{"table":[["a",{"reals":[1,"x"]}]]}]}})",
         u"value.list[0].table[0][1].reals[1]"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(jsonl, goodLine + "\n\n" + row.secondLine + "\n");
        const ToolRun loaded = runTool({u"load"_s, jsonl, target});
        EXPECT_EQ(loaded.exitCode, 1);
        EXPECT_TRUE(loaded.err.contains(row.expected)) << loaded.err.toStdString();
        // Each error fits on one line, and a failed load never creates the target file.
        EXPECT_EQ(loaded.err.trimmed().count(u'\n'), 0) << "one line";
        EXPECT_FALSE(QFileInfo::exists(target));
    }

    writeBytes(jsonl, goodLine + "\n");
    writeBytes(target, "keep me");
    const ToolRun refused = runTool({u"load"_s, jsonl, target});
    // An existing target is refused with exit 2 and a hint to use --force, and its contents stay
    // as they were.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.contains(u"--force"_s)) << refused.err.toStdString();
    EXPECT_EQ(readBytes(target), QByteArray("keep me"));

    // With --force, the same single record is written over the old file.
    const ToolRun forced = runTool({u"load"_s, u"--force"_s, jsonl, target});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_EQ(readBytes(target).toHex(), QByteArray("1d0000000000000000210201040100000"
                                                    "06b020401000000763aeeae11"));

    // A box this process holds open, as a running Velmora would, is not replaced under it.
    const BoxOpenResult held = BoxStorage::openBox(u"held"_s);
    ASSERT_TRUE(held.ok()) << held.describe().toStdString();
    const QByteArray heldBytes = readBytes(held.box->filePath());
    // Even with --force, a file whose box this process holds open is refused with exit 2 and left
    // unchanged.
    const ToolRun busy = runTool({u"load"_s, u"--force"_s, jsonl, held.box->filePath()});
    EXPECT_EQ(busy.exitCode, 2);
    EXPECT_TRUE(busy.err.contains(u"Velmora"_s)) << busy.err.toStdString();
    EXPECT_EQ(readBytes(held.box->filePath()), heldBytes);
    BoxStorage::closeAll();
    // Once every box is closed, loading over the same file succeeds.
    EXPECT_EQ(runTool({u"load"_s, u"--force"_s, jsonl, m_dir.filePath(u"held.vbox"_s)}).exitCode, 0);
}

TEST(BoxToolArguments, BadArgumentsExitWithTwoAndOneChineseLine)
{
    TempDir dir;
    const QString missing = dir.filePath(u"missing.vbox"_s);
    // No command, an unknown command, a missing file argument, an extra argument, options that the
    // command does not take, a file that does not exist, and a directory given as the file.
    const QList<QStringList> rows{
        {},
        {u"show"_s, missing},
        {u"dump"_s},
        {u"check"_s, missing, missing},
        {u"dump"_s, u"--force"_s, missing},
        {u"check"_s, u"--quiet"_s, missing},
        {u"dump"_s, missing},
        {u"check"_s, dir.path()},
    };
    for (const QStringList& arguments : rows) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const ToolRun run = runTool(arguments);
        // Each case exits with 2, prints nothing on stdout, and prints a single stderr line that
        // begins with the tool's name.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.startsWith(u"velmora-box："_s)) << run.err.toStdString();
        EXPECT_EQ(run.err.trimmed().count(u'\n'), 0);
        EXPECT_TRUE(run.out.isEmpty());
    }
    // Help is the one run here that exits 0. Its text must show the load usage and contain "从不解密".
    const ToolRun help = runTool({u"--help"_s});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(u"velmora-box load JSONL FILE"_s));
    EXPECT_TRUE(help.out.contains(u"从不解密"_s));
}

} // namespace
} // namespace velmora::test
