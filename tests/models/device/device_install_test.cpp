/*
 * Tests how DeviceInstall reads `adb devices -l` output, runs listing and install through the adb
 * set as default, words every failure, and finds the apk that a job history entry left on disk.
 * The fixture AdbInstallTest (here DeviceInstallTest) provides m_apk and m_tmp. An AdbStandIn is
 * set up with setDevices, failWith or installPrints, then apply(), and it records every argument
 * list it is called with. listDevices and install return tasks, and runTask turns each into an
 * optional result read through ok(), value() and error(). builtApk judges one history entry, and
 * newestBuiltApk searches a whole record.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "models/app_info/my_app_info.h"
#include "models/device/device_install.h"
#include "support/adb_install_fixture.h"
#include "support/run_task.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// Listing lines use the `devices -l` form: serial, state, then key:value fields. The model: field
// becomes the device's model, with its underscores turned into blanks.
const QString kPixel = u"R58M12ABC      device usb:1-1 product:panther model:Pixel_7 device:panther transport_id:3"_s;
const QString kEmulator = u"emulator-5554  device product:sdk_phone64 model:sdk_gphone64_x86_64 transport_id:1"_s;
// The state here is unauthorized, so parseDevices drops this line just as it drops the offline
// line; neither counts as a ready device.
const QString kUnauthorized = u"0A1B2C3D       unauthorized usb:1-2 transport_id:4"_s;

using DeviceInstallTest = AdbInstallTest;

TEST(AdbDevices, ReadyDevicesOfTheListingWithTheirModels)
{
    // Daemon start-up notices, CRLF line ends, an offline device, an unauthorized device and a
    // trailing blank line surround the ready entries. Only lines whose state is device survive,
    // and they keep the listing's order.
    const QString output = u"* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n"
                           "List of devices attached\r\n"_s +
                           kPixel + u"\r\n"_s + kUnauthorized + u"\r\nemulator-5556  offline\r\n"_s + kEmulator +
                           u"\r\n192.168.1.20:5555 device\r\n\r\n"_s;
    // The network device has no model: field, so it gets an empty model rather than being dropped.
    EXPECT_EQ(DeviceInstall::parseDevices(output), (QList<AdbDevice>{{u"R58M12ABC"_s, u"Pixel 7"_s},
                                                                     {u"emulator-5554"_s, u"sdk gphone64 x86 64"_s},
                                                                     {u"192.168.1.20:5555"_s, QString()}}));
    // label() gives the model followed by the serial in parentheses.
    EXPECT_EQ((AdbDevice{u"R58M12ABC"_s, u"Pixel 7"_s}).label(), u"Pixel 7 (R58M12ABC)"_s);
    // With an empty model, label() falls back to the bare serial.
    EXPECT_EQ((AdbDevice{u"192.168.1.20:5555"_s, QString()}).label(), u"192.168.1.20:5555"_s);
    // A header with no devices under it parses to an empty list, not an error; listDevices later
    // reports that case as kNoDevice.
    EXPECT_TRUE(DeviceInstall::parseDevices(u"List of devices attached\n\n"_s).isEmpty());
}

// One listing followed by one install. The recorded calls show the two adb argument lists in
// order: `devices -l`, then `-s <serial> install -r <apk>`, which targets the chosen serial.
TEST_F(DeviceInstallTest, ListsThroughTheDefaultAdbAndInstallsWithReplace)
{
    AdbStandIn adb;
    adb.setDevices({kPixel});
    adb.apply();
    const auto one = runTask(DeviceInstall::listDevices());
    // The streamed text is the error only when a result exists and failed; a missing result prints
    // an empty text instead.
    ASSERT_TRUE(one && one->ok()) << (one && !one->ok() ? one->error().toStdString() : "");
    ASSERT_EQ(one->value(), (QList<AdbDevice>{{u"R58M12ABC"_s, u"Pixel 7"_s}}));

    const auto installed = runTask(DeviceInstall::install(one->value().first(), m_apk));
    ASSERT_TRUE(installed && installed->ok())
        << (installed && !installed->ok() ? installed->error().toStdString() : "");
    // The success text names the device by label() and gives the apk's file name only, not the
    // full m_apk path.
    EXPECT_EQ(installed->value(), u"已安装到 Pixel 7 (R58M12ABC): app-release.apk"_s);
    EXPECT_EQ(adb.calls(),
              (QList<QStringList>{{u"devices"_s, u"-l"_s}, {u"-s"_s, u"R58M12ABC"_s, u"install"_s, u"-r"_s, m_apk}}));

    // Two ready devices (and one that is not) come back for the caller to choose from.
    adb.setDevices({kPixel, kUnauthorized, kEmulator});
    // apply() follows every change of devices, as it did before the first listing, so the next
    // listing sees the three lines.
    adb.apply();
    const auto two = runTask(DeviceInstall::listDevices());
    ASSERT_TRUE(two && two->ok());
    EXPECT_EQ(two->value(),
              (QList<AdbDevice>{{u"R58M12ABC"_s, u"Pixel 7"_s}, {u"emulator-5554"_s, u"sdk gphone64 x86 64"_s}}));
}

// Each case arranges one failure and checks the error text. The comparison is exact when the whole
// text is known, and a prefix when the text ends in a system message, as with a program that
// cannot start.
TEST_F(DeviceInstallTest, EveryWayOfNotInstallingIsAFailureWithItsText)
{
    const AdbDevice pixel{u"R58M12ABC"_s, u"Pixel 7"_s};
    struct Case
    {
        const char* name;
        std::function<void(AdbStandIn&)> arrange;
        bool listing; // the listing fails, else the install
        QString expected;
        // When false, expected is only the start of the error text.
        bool exact;
    };
    // An empty listing and a listing with only an unauthorized device both give kNoDevice. An adb
    // error exit is reported with adb's own message appended. An empty adb setting and a path to
    // nothing produce different texts.
    const QList<Case> cases{
        {"no device", [&](AdbStandIn& adb) { adb.setDevices({}); }, true, DeviceInstall::kNoDevice, true},
        {"only an unauthorized device", [&](AdbStandIn& adb) { adb.setDevices({kUnauthorized}); }, true,
         DeviceInstall::kNoDevice, true},
        {"adb failing",
         [&](AdbStandIn& adb) { adb.failWith(u"adb server version (41) doesn't match this client (40)"_s); }, true,
         u"adb 执行失败: adb server version (41) doesn't match this client (40)"_s, true},
        {"no adb set", [&](AdbStandIn&) { EnvConfigOperator::insertOrUpdate(EnvKeys::envAdbKey, QString()); }, true,
         u"未设置adb，请先在环境配置中选择默认的adb"_s, true},
        {"adb missing",
         [&](AdbStandIn&) { EnvConfigOperator::insertOrUpdate(EnvKeys::envAdbKey, m_tmp.filePath(u"nope/adb"_s)); },
         true, u"无法启动 adb ("_s + m_tmp.filePath(u"nope/adb"_s) + u"): "_s, false},
        {"install refused with code 0",
         [&](AdbStandIn& adb) {
             adb.setDevices({kPixel});
             // The Failure line is printed while adb still exits normally; install counts it as a
             // failure anyway, and the error carries adb's whole output, including the line
             // printed before it.
             adb.installPrints(u"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]"_s);
         },
         false,
         u"安装到 Pixel 7 (R58M12ABC) 失败: Performing Streamed Install\nFailure [INSTALL_FAILED_VERSION_DOWNGRADE]"_s,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdbStandIn adb;
        // Each case starts with the default adb pointing at the recording program, because two
        // cases overwrite that setting.
        EnvConfigOperator::insertOrUpdate(EnvKeys::envAdbKey, AdbStandIn::program());
        c.arrange(adb);
        adb.apply();
        QString error;
        if (c.listing) {
            const auto listed = runTask(DeviceInstall::listDevices());
            ASSERT_TRUE(listed && !listed->ok());
            error = listed->error();
        } else {
            const auto installed = runTask(DeviceInstall::install(pixel, m_apk));
            ASSERT_TRUE(installed && !installed->ok());
            error = installed->error();
        }
        if (c.exact) {
            EXPECT_EQ(error, c.expected);
        } else {
            EXPECT_TRUE(error.startsWith(c.expected)) << error.toStdString();
        }
    }
    // Puts the setting back to the recording program after the last case, which left it pointing
    // at a missing path.
    EnvConfigOperator::insertOrUpdate(EnvKeys::envAdbKey, AdbStandIn::program());
}

// builtApk gives the file an entry's job produced only while the file on disk is not newer than
// the entry's build time; otherwise it gives nullopt.
TEST_F(DeviceInstallTest, BuiltApkIsTheEntrysOwnFileWhileNoLaterBuildReplacedIt)
{
    const QString workspace = m_tmp.filePath(u"workspace"_s);
    EnvConfigOperator::insertOrUpdate(EnvKeys::envWorkspaceRootKey, workspace);
    ProjectRecordEntity record(u"演示"_s, u"https://git.example.invalid/team/demo.git"_s, u"feature/x"_s);
    // The clone as the workshop lays it out, the branch %-encoded.
    const QString outputs = workspace + u"/demo/feature%2Fx/demo/app/build/outputs/apk/release/"_s;
    ASSERT_TRUE(QDir().mkpath(outputs));
    const QString built = outputs + u"app-release.apk"_s;
    QFile file(built);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("apk");
    file.close();
    // The file's modification time in ms. Entries are placed 5000 ms after it, so the file is
    // still theirs, or 60000 ms before it, so a later build wrote the file.
    const qint64 written = QFileInfo(built).lastModified().toMSecsSinceEpoch();

    // Builds a history entry whose PackageSetting carries the apk location in its second field: a
    // folder relative to the clone for a packaging job, or a full file path for a fast upload.
    auto entry = [&](std::optional<bool> success, QString jobType, QString jobResult, QString apkLocation,
                     qint64 buildTime) {
        auto made = std::make_shared<JobHistoryEntity>(success, jobResult, buildTime, false,
                                                       std::make_shared<PackageSetting>(QString(), apkLocation,
                                                                                        u"assembleRelease"_s, nullptr,
                                                                                        std::nullopt, nullptr),
                                                       std::nullopt, jobType);
        return made;
    };
    MyAppInfo built_info;
    built_info.buildName = u"Demo"_s;
    MyAppInfo failedUpload;
    // This upload failure puts the built file's path in brackets inside the message; the build
    // itself succeeded, so its apk still counts.
    failedUpload.errMessage = u"Zorbe上传失败, \n ["_s + built + u"]  \n 403"_s;
    MyAppInfo failedBuild;
    failedBuild.errMessage = u"失败原因:\ne: [x] nope"_s;
    const QString location = u"app/build/outputs/apk/release/"_s;
    // The success flag, job type, result text, location and build time together decide each
    // answer. Activation entries, failed builds and locations with no file give none. A failed
    // upload still gives the file it tried to send, whether its result text is JSON or plain.
    const struct
    {
        const char* name;
        JobHistoryEntityPtr entry;
        std::optional<QString> apk;
    } cases[] = {
        {"finished packaging", entry(true, u"打包"_s, built_info.toJsonString(), location, written + 5000), built},
        {"packaging older than the file", entry(true, u"打包"_s, built_info.toJsonString(), location, written - 60000),
         std::nullopt},
        {"finished fast upload of a file", entry(true, u"上传"_s, built_info.toJsonString(), m_apk, written + 5000),
         m_apk},
        {"upload failed after the build",
         entry(false, u"打包"_s, failedUpload.toJsonString(), location, written + 5000), built},
        {"fast upload failed, plain text",
         entry(false, u"上传"_s, u"上传失败 ["_s + m_apk + u"]"_s, m_apk, written + 5000), m_apk},
        {"build failed", entry(false, u"打包"_s, failedBuild.toJsonString(), location, written + 5000), std::nullopt},
        {"activation", entry(true, u"激活"_s, built_info.toJsonString(), location, written + 5000), std::nullopt},
        {"packaging into another folder", entry(true, u"打包"_s, built_info.toJsonString(), u"gone/"_s, written + 5000),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DeviceInstall::builtApk(record, *c.entry), c.apk);
    }

    // The newest entry that has one; none when no entry has.
    record.jobHistoryList = QList<JobHistoryEntityPtr>{cases[2].entry, cases[0].entry, cases[5].entry};
    EXPECT_EQ(DeviceInstall::newestBuiltApk(record), built);
    record.jobHistoryList = QList<JobHistoryEntityPtr>{cases[5].entry, cases[6].entry};
    // Neither a failed build nor an activation has an apk, so the search comes back empty.
    EXPECT_EQ(DeviceInstall::newestBuiltApk(record), std::nullopt);
}

} // namespace
} // namespace velmora::test
