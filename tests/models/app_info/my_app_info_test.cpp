/*
 * Tests MyAppInfo's JSON form. toJsonString writes twenty-four members in a fixed order, with null
 * for each absent text. toJson and fromJsonString agree with that text, a missing or null
 * assembleOrders reads as an empty list, and any member of the wrong JSON type, or text that is
 * not a JSON object, fails with a message. One record comes from a service-shaped object through
 * fromJson, and the others are built by hand.
 */
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "models/app_info/my_app_info.h"

using namespace velmora;

namespace {

// Literals holding Chinese text are UTF-8, so they go through fromUtf8.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The build information object as the Pgyer status query returns it (with a member the record drops).
QJsonObject serviceBuildInfo()
{
    return QJsonDocument::fromJson(R"({"buildKey":"bk1","buildType":"2","buildIsFirst":"0","buildIsLastest":"1",
        "buildFileKey":"fk.apk","buildFileName":"app.apk","buildFileSize":"2048","buildName":"测试应用",
        "buildVersion":"1.2.3","buildVersionNo":"42","buildBuildVersion":"7","buildIdentifier":"com.example.app",
        "buildIcon":"ic1","buildDescription":"service text","buildUpdateDescription":"更新","buildScreenshots":"",
        "buildShortcutUrl":"abcd","buildCreated":"2026-12-15 10:00:00","buildUpdated":"2026-12-15 10:00:05",
        "buildQRCodeURL":"https://pgy.example/qr/bk1","buildFollowed":"0"})")
        .object();
}

} // namespace

// Four records, one per job kind: object storage, Pgyer, failed build, and activation with its
// list of assemble tasks.
TEST(MyAppInfoJson, EachJobKindWritesTheTwentyFourMembersInOrder)
{
    MyAppInfo storage;
    storage.buildFileSize = QStringLiteral("12345");
    storage.buildName = text("测试应用");
    storage.buildVersion = QStringLiteral("1.0.2");
    storage.buildVersionNo = QStringLiteral("102");
    storage.buildIdentifier = QStringLiteral("com.example.app");
    storage.buildDescription = text("描述\"引号\"\\反斜杠/斜杠");
    storage.buildUpdateDescription = text("第一行\n第二行\t制表\r\b\f\x01\x1f\x7f😀\u2028");
    storage.buildUpdated = QStringLiteral("2026-12-15 11:00:00");
    storage.buildQRCodeURL = QStringLiteral("https://b.example/velmora/app.apk");
    storage.uploadPlatform = QStringLiteral("1");

    // Dereferences the Result without checking; the service object is expected to read cleanly.
    MyAppInfo pgy = *MyAppInfo::fromJson(serviceBuildInfo());
    pgy.buildDescription = text("应用描述");
    // Because fromJson fills a missing assembleOrders with the empty list, this record writes
    // "assembleOrders":[], while the hand-built storage record writes null.
    pgy.uploadPlatform = QStringLiteral("0");

    MyAppInfo failed;
    failed.errMessage = text("打包失败: 找不到 apk");

    MyAppInfo activation;
    activation.buildUpdated = QStringLiteral("2026-12-15 09:30:00");
    activation.assembleOrders = QStringList{QStringLiteral("assembleDebug"), QStringLiteral("assembleRelease")};

    struct Row
    {
        const char* name;
        MyAppInfo info;
        const char* expected;
    };
    const Row rows[] = {
        {"object storage build", storage,
         R"({"buildKey":null,"buildType":null,"buildIsFirst":null,"buildIsLastest":null,"buildFileKey":null,)"
         R"("buildFileName":null,"buildFileSize":"12345","buildName":"测试应用","buildVersion":"1.0.2",)"
         R"("buildVersionNo":"102","buildBuildVersion":null,"buildIdentifier":"com.example.app","buildIcon":null,)"
         R"("buildDescription":"描述\"引号\"\\反斜杠/斜杠",)"
         R"("buildUpdateDescription":"第一行\n第二行\t制表\r\b\f\u0001\u001f)"
         "\x7f😀\u2028"
         R"(","buildScreenshots":null,"buildShortcutUrl":null,"buildCreated":null,)"
         R"("buildUpdated":"2026-12-15 11:00:00","buildQRCodeURL":"https://b.example/velmora/app.apk",)"
         R"("uploadPlatform":"1","errCode":null,"errMessage":null,"assembleOrders":null})"},
        {"pgyer build", pgy,
         R"({"buildKey":"bk1","buildType":"2","buildIsFirst":"0","buildIsLastest":"1","buildFileKey":"fk.apk",)"
         R"("buildFileName":"app.apk","buildFileSize":"2048","buildName":"测试应用","buildVersion":"1.2.3",)"
         R"("buildVersionNo":"42","buildBuildVersion":"7","buildIdentifier":"com.example.app","buildIcon":"ic1",)"
         R"("buildDescription":"应用描述","buildUpdateDescription":"更新","buildScreenshots":"",)"
         R"("buildShortcutUrl":"abcd","buildCreated":"2026-12-15 10:00:00","buildUpdated":"2026-12-15 10:00:05",)"
         R"("buildQRCodeURL":"https://pgy.example/qr/bk1","uploadPlatform":"0","errCode":null,"errMessage":null,)"
         R"("assembleOrders":[]})"},
        {"failed build", failed,
         R"({"buildKey":null,"buildType":null,"buildIsFirst":null,"buildIsLastest":null,"buildFileKey":null,)"
         R"("buildFileName":null,"buildFileSize":null,"buildName":null,"buildVersion":null,"buildVersionNo":null,)"
         R"("buildBuildVersion":null,"buildIdentifier":null,"buildIcon":null,"buildDescription":null,)"
         R"("buildUpdateDescription":null,"buildScreenshots":null,"buildShortcutUrl":null,"buildCreated":null,)"
         R"("buildUpdated":null,"buildQRCodeURL":null,"uploadPlatform":null,"errCode":null,)"
         R"("errMessage":"打包失败: 找不到 apk","assembleOrders":null})"},
        {"activation", activation,
         R"({"buildKey":null,"buildType":null,"buildIsFirst":null,"buildIsLastest":null,"buildFileKey":null,)"
         R"("buildFileName":null,"buildFileSize":null,"buildName":null,"buildVersion":null,"buildVersionNo":null,)"
         R"("buildBuildVersion":null,"buildIdentifier":null,"buildIcon":null,"buildDescription":null,)"
         R"("buildUpdateDescription":null,"buildScreenshots":null,"buildShortcutUrl":null,"buildCreated":null,)"
         R"("buildUpdated":"2026-12-15 09:30:00","buildQRCodeURL":null,"uploadPlatform":null,"errCode":null,)"
         R"("errMessage":null,"assembleOrders":["assembleDebug","assembleRelease"]})"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString written = row.info.toJsonString();
        EXPECT_EQ(written.toStdString(), std::string(row.expected));

        // The object form holds the same members, and the text reads back to the same record, except
        // that an absent list reads back as the empty list.
        EXPECT_EQ(QJsonDocument(row.info.toJson()), QJsonDocument::fromJson(written.toUtf8()));
        const Result<MyAppInfo> read = MyAppInfo::fromJsonString(written);
        ASSERT_TRUE(read.ok());
        MyAppInfo expected = row.info;
        // After reading, assembleOrders is always present, so an absent list in the source record
        // is expected back as the empty list.
        expected.assembleOrders = row.info.assembleOrders.value_or(QStringList());
        EXPECT_EQ(*read, expected);
    }
}

TEST(MyAppInfoJson, MissingOrNullListReadsAsEmptyAndOtherMembersAreIgnored)
{
    // One input has an unknown member, which must be skipped; the other has an explicit null list,
    // which must read like a missing one.
    for (const char* json : {R"({"buildName":"x","unknown":[1,2]})", R"({"buildName":"x","assembleOrders":null})"}) {
        SCOPED_TRACE(json);
        const Result<MyAppInfo> read = MyAppInfo::fromJsonString(QString::fromUtf8(json));
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->buildName, QStringLiteral("x"));
        EXPECT_EQ(read->buildKey, std::nullopt);
        EXPECT_EQ(read->assembleOrders, QStringList());
        // Once read, the list is present, so writing gives [] rather than null.
        EXPECT_TRUE(read->toJsonString().endsWith(QStringLiteral(R"("assembleOrders":[]})")));
    }
}

TEST(MyAppInfoJson, NonTextMembersAndBrokenTextsAreErrors)
{
    // Each row must fail with a non-empty message: numbers, booleans, objects or arrays where text
    // is expected; a bare string or a list with a number for assembleOrders; a top-level array;
    // truncated JSON; and empty input.
    const char* rows[] = {
        R"({"buildFileSize":2048})",
        R"({"buildIsFirst":false})",
        R"({"buildIcon":{"k":"v"}})",
        R"({"errCode":["1"]})",
        R"({"assembleOrders":"assembleDebug"})",
        R"({"assembleOrders":["assembleDebug",3]})",
        R"(["not an object"])",
        R"({"buildName":"cut)",
        "",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const Result<MyAppInfo> read = MyAppInfo::fromJsonString(QString::fromUtf8(row));
        ASSERT_FALSE(read.ok());
        EXPECT_FALSE(read.error().isEmpty());
    }
}
