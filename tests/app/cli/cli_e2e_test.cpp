#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "store/box/box.h"
#include "store/project_record/project_record_operator.h"
#include "store/store_startup.h"
#include "support/adb_stand_in.h"
#include "support/pgy_peer.h"
#include "support/temp_dir.h"
#include "support/zorbe_peer.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(CliEndToEnd, ActivatesThenPackagesTowardBothPlatformsAndRecordsHistory)
{
    // Both upload peers run on loopback with the same credentials configure() stores, so packaging
    // can upload to either platform.
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());

    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode, 0);

    const CliRun activated = cli({u"activate"_s, m_url, u"main"_s});
    ASSERT_EQ(activated.exitCode, 0) << activated.out.join(u'\n').toStdString() << activated.err.toStdString();
    // Log lines come on standard output, time-stamped, in stage order.
    const qsizetype clone = indexOfContaining(activated.out, u"工程克隆"_s);
    const qsizetype structure = indexOfContaining(activated.out, u"这是一个正常的安卓工程"_s);
    const qsizetype tasks = indexOfContaining(activated.out, u"可用指令查询"_s, structure);
    ASSERT_GE(clone, 0);
    EXPECT_LT(clone, structure);
    EXPECT_LT(structure, tasks);
    // A timestamp with date and seconds, followed by eight spaces, opens each log line.
    EXPECT_TRUE(
        activated.out.first().contains(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d {8}"_s)));
    EXPECT_GE(indexOfContaining(activated.out, u"激活成功"_s), 0) << "the toast is printed";
    EXPECT_TRUE(activated.err.contains(u"工程结构检测"_s)) << "stage changes go to standard error";

    {
        const ProjectRecordEntityPtr record = storedProject(u"main"_s);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->preCheckOk);
        // Activation stores the variant tasks it found, one per line, each ending in a newline.
        EXPECT_EQ(record->assembleOrdersStr.value_or(QString()), u"assembleDebug\nassembleRelease\n"_s);
        ASSERT_TRUE(record->jobHistoryList);
        ASSERT_EQ(record->jobHistoryList->size(), 1);
        EXPECT_EQ(record->jobHistoryList->at(0)->jobType.value_or(QString()), u"激活"_s);
        EXPECT_TRUE(record->jobHistoryList->at(0)->success.value_or(false));
        // Closed so that the next CLI run can open the stores itself.
        BoxStorage::closeAll();
    }

    // The first packaging run gives the task, platform, APK folder and update log explicitly, and
    // these are then stored for later runs.
    const CliRun toZorbe =
        cli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s, u"--platform"_s, u"zorbe"_s,
             u"--apk-location"_s, u"app/build/outputs/apk/debug"_s, u"--log"_s, u"first build"_s});
    ASSERT_EQ(toZorbe.exitCode, 0) << toZorbe.out.join(u'\n').toStdString() << toZorbe.err.toStdString();
    const qsizetype build = indexOfContaining(toZorbe.out, u"assembleDebug"_s);
    const qsizetype upload = indexOfContaining(toZorbe.out, u"上传到Tavikzorbe"_s);
    ASSERT_GE(build, 0);
    EXPECT_LT(build, upload);
    const qsizetype address = indexOfContaining(toZorbe.out, u"下载地址: "_s);
    ASSERT_GE(address, 0) << "the build-info card's address is printed";
    // The printed download address is under the object store's endpoint, in the "velmora/" path.
    EXPECT_TRUE(toZorbe.out.at(address).contains(zorbe.endpoint() + u"/velmora/"_s));

    // The next run takes the stored packaging settings: only the platform changes.
    const CliRun toPgy = cli({u"package"_s, m_url, u"main"_s, u"--platform"_s, u"pgy"_s});
    ASSERT_EQ(toPgy.exitCode, 0) << toPgy.out.join(u'\n').toStdString() << toPgy.err.toStdString();
    EXPECT_EQ(pgy.uploads().size(), 1U);

    {
        const ProjectRecordEntityPtr record = storedProject(u"main"_s);
        ASSERT_TRUE(record && record->jobHistoryList);
        // Three entries in order: the activation, then the object-store packaging, then the pgy
        // packaging.
        ASSERT_EQ(record->jobHistoryList->size(), 3);
        const JobHistoryEntityPtr zorbeEntry = record->jobHistoryList->at(1);
        const JobHistoryEntityPtr pgyEntry = record->jobHistoryList->at(2);
        EXPECT_EQ(zorbeEntry->jobType.value_or(QString()), u"打包"_s);
        EXPECT_TRUE(zorbeEntry->success.value_or(false));
        EXPECT_EQ(zorbeEntry->jobSetting->appUpdateLog.value_or(QString()), u"first build"_s);
        // The job result is stored as JSON text. uploadPlatform is "1" for the object store and
        // "0" for pgy, as the two entries show.
        EXPECT_TRUE(zorbeEntry->jobResult.value_or(QString()).contains(u"\"uploadPlatform\":\"1\""_s));
        EXPECT_TRUE(pgyEntry->success.value_or(false));
        EXPECT_EQ(pgyEntry->jobSetting->selectedOrder.value_or(QString()), u"assembleDebug"_s);
        // The update log is not carried over from the first run: the second packaging job's log is
        // empty.
        EXPECT_EQ(pgyEntry->jobSetting->appUpdateLog.value_or(QString()), QString()) << "the log starts empty";
        EXPECT_TRUE(pgyEntry->jobResult.value_or(QString()).contains(u"\"uploadPlatform\":\"0\""_s));
        EXPECT_FALSE(pgyEntry->isRead()) << "running a job marks nothing read";
        BoxStorage::closeAll();
    }

    // History: newest first, and reading it marks nothing unless asked to.
    const CliRun history = cli({u"history"_s, m_url, u"main"_s, u"--limit"_s, u"2"_s});
    ASSERT_EQ(history.exitCode, 0);
    ASSERT_EQ(history.out.size(), 2);
    EXPECT_TRUE(history.out.at(0).contains(u"打包"_s));
    EXPECT_TRUE(history.out.at(1).contains(u"打包"_s));
    EXPECT_EQ(storedProject(u"main"_s)->getUnReadHisCount(), 3);
    BoxStorage::closeAll();
    // "recent --mark-read" is the call that marks every entry of the project as read, taking the
    // unread count from 3 to 0.
    ASSERT_EQ(cli({u"recent"_s, u"--mark-read"_s}).exitCode, 0);
    EXPECT_EQ(storedProject(u"main"_s)->getUnReadHisCount(), 0);
}

TEST_F(CliEndToEnd, FailedJobsExitOneAndRefusalsExitTwo)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"dev"_s, u"--name"_s, u"demo"_s}).exitCode, 0);

    // Packaging needs an activated project; a missing JDK fails the activation itself.
    EXPECT_EQ(cli({u"package"_s, m_url, u"dev"_s}).exitCode, 2);
    const CliRun noJdk = cli({u"activate"_s, m_url, u"dev"_s, u"--jdk"_s, m_root.filePath(u"gone/bin/java"_s)});
    EXPECT_EQ(noJdk.exitCode, 1);
    EXPECT_GE(indexOfContaining(noJdk.out, u"文件未找到"_s), 0);
    EXPECT_GE(indexOfContaining(noJdk.out, u"激活失败"_s), 0);

    ASSERT_EQ(cli({u"activate"_s, m_url, u"dev"_s}).exitCode, 0);

    // Each pair is a request and a text its one-line refusal must name. The project is activated,
    // but no task or platform has been stored yet. So a bare "package" is refused for its missing
    // task, and "upload" for its missing platform.
    const QList<QPair<QStringList, QString>> refusals{
        {{u"package"_s, m_url, u"dev"_s, u"--platform"_s, u"ftp"_s}, u"ftp"_s},
        {{u"package"_s, m_url, u"dev"_s, u"--task"_s, u"assembleNope"_s}, u"assembleNope"_s},
        {{u"package"_s, m_url, u"dev"_s}, u"打包命令必须选择"_s},
        {{u"upload"_s, m_url, u"dev"_s, u"--apk"_s, u"/tmp/x.apk"_s}, u"上传方式必须选择"_s},
        {{u"activate"_s, m_url, u"nope"_s}, u"nope"_s},
        {{u"project"_s, u"add"_s, u"--git"_s, u"not a url"_s, u"--branch"_s, u"b"_s, u"--name"_s, u"n"_s},
         u"这不是一个正确的git地址"_s},
        {{u"settings"_s, u"set"_s, u"stageTaskExecuteMaxPeriod"_s, u"abc"_s}, u"abc"_s},
        {{u"history"_s, m_url, u"dev"_s, u"--bogus"_s}, u"--bogus"_s},
    };
    for (const auto& [arguments, named] : refusals) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << "one line";
    }

    // A build that fails on its only attempt fails the job.
    QProcessEnvironment failing;
    // configure() set the retry count to 0, so this forced Gradle failure is the only attempt, and
    // the job fails with exit code 1.
    failing.insert(u"VELMORA_FIXTURE_GRADLE_FAIL"_s, u"1"_s);
    const CliRun failed =
        cli({u"package"_s, m_url, u"dev"_s, u"--task"_s, u"assembleRelease"_s, u"--platform"_s, u"zorbe"_s}, failing);
    EXPECT_EQ(failed.exitCode, 1);
    const ProjectRecordEntityPtr record = storedProject(u"dev"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    EXPECT_FALSE(record->jobHistoryList->last()->success.value_or(true));
    EXPECT_EQ(record->jobHistoryList->last()->jobType.value_or(QString()), u"打包"_s);
}

TEST_F(CliEndToEnd, FailedBuildShowsGradlesReasonFirstInTheRunAndInTheHistory)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode, 0);
    ASSERT_EQ(cli({u"activate"_s, m_url, u"main"_s}).exitCode, 0);

    const QStringList block{
        u"Execution failed for task ':app:compileReleaseKotlin'."_s,
        u"> A failure occurred while executing "
        "org.jetbrains.kotlin.compilerRunner.GradleCompilerRunnerWithWorkers$GradleKotlinCompilerWorkAction"_s,
        u"   > Compilation error. See log for more details"_s,
    };
    QProcessEnvironment failing;
    failing.insert(u"VELMORA_FIXTURE_GRADLE_OUTPUT"_s, kFixtures + u"/workshop/gradle-output/what-went-wrong.txt"_s);
    const CliRun failed =
        cli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleRelease"_s, u"--platform"_s, u"zorbe"_s}, failing);
    ASSERT_EQ(failed.exitCode, 1);
    // The closing build information: its date line, then the reason.
    const qsizetype info = indexOfContaining(failed.out, u"错误信息: "_s);
    ASSERT_GE(info, 0) << failed.out.join(u'\n').toStdString();
    // This makes sure the four lines after the error line exist before they are compared. Those
    // are the "失败原因:" heading and the three lines of block.
    ASSERT_LT(info + 4, failed.out.size());
    EXPECT_EQ(failed.out.mid(info + 1, 4), QStringList{u"失败原因:"_s} + block);

    // One with only compiler errors, then the history, newest first, each reason under its entry.
    failing.insert(u"VELMORA_FIXTURE_GRADLE_OUTPUT"_s, kFixtures + u"/workshop/gradle-output/compiler-errors.txt"_s);
    // This second run takes the stored task and platform and fails with only compiler errors,
    // whose reason is the single "cannot find symbol" line.
    ASSERT_EQ(cli({u"package"_s, m_url, u"main"_s}, failing).exitCode, 1);
    const CliRun history = cli({u"history"_s, m_url, u"main"_s, u"--limit"_s, u"3"_s});
    ASSERT_EQ(history.exitCode, 0);
    // Newest first: the compiler-error entry has one reason line, then the earlier entry has the
    // three lines of block. Headings are indented by four spaces and reason lines by six. The
    // filter below keeps only lines with at least four leading spaces.
    QStringList expected{
        u"    失败原因:"_s,
        u"      /work/demo/app/src/main/java/com/velmora/demo/Settings.java:31: error: cannot find symbol"_s,
        u"    失败原因:"_s};
    for (const QString& line : block) {
        expected.append(u"      "_s + line);
    }
    QStringList reasons;
    for (const QString& line : history.out) {
        if (line.startsWith(u"    "_s)) {
            reasons.append(line);
        }
    }
    EXPECT_EQ(reasons, expected) << history.out.join(u'\n').toStdString();
    EXPECT_TRUE(history.out.first().contains(u"打包  失败"_s));
    // The third entry is the activation, and it has no indented lines under it.
    EXPECT_TRUE(history.out.last().contains(u"激活  成功"_s)) << "a job that succeeded has no reason under it";

    const CliRun json = cli({u"history"_s, m_url, u"main"_s, u"--limit"_s, u"2"_s, u"--json"_s});
    ASSERT_EQ(json.exitCode, 0);
    const QJsonArray entries = QJsonDocument::fromJson(json.out.join(u'\n').toUtf8()).array();
    ASSERT_EQ(entries.size(), 2);
    // Index 1 is the older failure; in JSON its reason is the block joined by newlines, without
    // indentation.
    EXPECT_EQ(entries.at(1)[u"failureReason"_s].toString(), block.join(u'\n'));

    // The stored stage logs of one job, 1 being the newest; the whole build output is among them.
    const CliRun logs = cli({u"history"_s, m_url, u"main"_s, u"--log"_s, u"2"_s});
    ASSERT_EQ(logs.exitCode, 0) << logs.err.toStdString();
    EXPECT_TRUE(logs.out.first().contains(u"打包  失败"_s));
    const qsizetype build = indexOfContaining(logs.out, u"== 生成apk "_s);
    ASSERT_GE(build, 0) << logs.out.join(u'\n').toStdString();
    EXPECT_TRUE(logs.out.at(build).endsWith(u" 失败 =="_s));
    EXPECT_EQ(logs.out.mid(build + 1, 4), QStringList{u"失败原因:"_s} + block);
    EXPECT_GE(indexOfContaining(logs.out, u"* Get more help at https://help.gradle.org"_s, build), 0);
    EXPECT_LT(indexOfContaining(logs.out, u"== 恢复gradle.properties "_s), build) << "stages in their order";
    // Only three entries exist, so 0 and 4 fall outside 1 to 3, and "x" is no number. Each is
    // refused naming that range.
    for (const QString& wrong : {u"0"_s, u"4"_s, u"x"_s}) {
        const CliRun refused = cli({u"history"_s, m_url, u"main"_s, u"--log"_s, wrong});
        EXPECT_EQ(refused.exitCode, 2) << wrong.toStdString();
        EXPECT_TRUE(refused.err.contains(u"1 到 3"_s)) << refused.err.toStdString();
    }
}

TEST_F(CliEndToEnd, InstallPutsTheNewestBuildOnTheConnectedDevice)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"envAdbKey"_s, AdbStandIn::program()}).exitCode, 0);
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode, 0);
    AdbStandIn adb;
    // The model is shown as "Pixel 7", with the underscore turned into a space, as the expected
    // output below shows.
    adb.setDevices({u"R58M12ABC      device usb:1-1 model:Pixel_7 transport_id:3"_s});

    // Nothing built yet: nothing to install, and adb is not asked.
    const CliRun nothing = cli({u"install"_s, m_url, u"main"_s}, adb.environment());
    EXPECT_EQ(nothing.exitCode, 2);
    EXPECT_TRUE(nothing.err.contains(u"没有可安装的apk"_s)) << nothing.err.toStdString();
    EXPECT_TRUE(adb.calls().isEmpty());

    ASSERT_EQ(cli({u"activate"_s, m_url, u"main"_s}).exitCode, 0);
    ASSERT_EQ(
        cli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s, u"--platform"_s, u"zorbe"_s}).exitCode,
        0);
    // The newest build is the debug APK, in the variant folder of the project's clone under the
    // workspace.
    const QString apk = QDir::cleanPath(m_workspace + u"/demo/main/demo/app/build/outputs/apk/debug/app-debug.apk"_s);

    const CliRun one = cli({u"install"_s, m_url, u"main"_s}, adb.environment());
    ASSERT_EQ(one.exitCode, 0) << one.err.toStdString();
    EXPECT_EQ(one.out.last(), u"已安装到 Pixel 7 (R58M12ABC): app-debug.apk"_s);
    ASSERT_FALSE(adb.calls().isEmpty());
    const QStringList call = adb.calls().last();
    // The install call is "-s <serial> install -r <apk>": five arguments in all.
    ASSERT_EQ(call.size(), 5);
    EXPECT_EQ(call.mid(0, 4), (QStringList{u"-s"_s, u"R58M12ABC"_s, u"install"_s, u"-r"_s}));
    EXPECT_EQ(QDir::cleanPath(call.at(4)), apk);

    // Two devices: a choice is needed; --serial makes it.
    adb.setDevices({u"R58M12ABC      device usb:1-1 model:Pixel_7 transport_id:3"_s,
                    u"emulator-5554  device product:sdk model:sdk_phone transport_id:1"_s});
    // With two devices and no --serial, install is refused with 2, naming every device as "model
    // (serial)".
    const CliRun two = cli({u"install"_s, m_url, u"main"_s}, adb.environment());
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_TRUE(two.err.contains(u"Pixel 7 (R58M12ABC), sdk phone (emulator-5554)"_s)) << two.err.toStdString();
    const CliRun chosen = cli({u"install"_s, m_url, u"main"_s, u"--serial"_s, u"emulator-5554"_s}, adb.environment());
    EXPECT_EQ(chosen.exitCode, 0) << chosen.err.toStdString();
    EXPECT_EQ(adb.calls().last().mid(0, 2), (QStringList{u"-s"_s, u"emulator-5554"_s}));
    // A serial that is not connected is not refused: the install runs and fails with 1.
    EXPECT_EQ(cli({u"install"_s, m_url, u"main"_s, u"--serial"_s, u"gone"_s}, adb.environment()).exitCode, 1);

    adb.setDevices({});
    // No device, or adb itself failing, is a failure with 1 and a single message on standard
    // error.
    const CliRun none = cli({u"install"_s, m_url, u"main"_s}, adb.environment());
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err.trimmed(), u"未发现已连接的设备"_s);
    adb.failWith(u"adb: cannot connect to daemon"_s);
    const CliRun failing = cli({u"install"_s, m_url, u"main"_s}, adb.environment());
    EXPECT_EQ(failing.exitCode, 1);
    EXPECT_EQ(failing.err.trimmed(), u"adb 执行失败: adb: cannot connect to daemon"_s);
}

TEST_F(CliEndToEnd, StoresHeldByAnotherProcessAreLeftAlone)
{
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"envGitKey"_s, u"/usr/bin/git"_s}).exitCode, 0);
    // The stores are opened in this process and left open until TearDown, so the CLI run below
    // finds them held.
    const StoreStartupResult held = startStoresBlocking(m_data);
    ASSERT_TRUE(held.ok());
    // A copy of the settings store file's bytes, taken before the CLI tries to write to it.
    const QByteArray before = [&] {
        QFile file(BoxStorage::box(u"envConfigDbV2"_s)->filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();

    const CliRun run = cli({u"settings"_s, u"set"_s, u"envGitKey"_s, u"/opt/git"_s});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    QFile file(BoxStorage::box(u"envConfigDbV2"_s)->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The refused run left the file byte for byte as it was.
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(CliEndToEnd, SecretsAreMaskedUnlessRevealed)
{
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"pgyApiKey"_s, u"pk-0123456789"_s}).exitCode, 0);
    const CliRun listed = cli({u"settings"_s, u"list"_s});
    ASSERT_EQ(listed.exitCode, 0);
    // Listing shows "pk-0123456789" as "pk***", and no part of the digits appears anywhere in the
    // list.
    EXPECT_TRUE(listed.out.contains(u"pgyApiKey=pk***"_s));
    EXPECT_FALSE(listed.out.join(u'\n').contains(u"0123456789"_s));
    const CliRun revealed = cli({u"settings"_s, u"get"_s, u"pgyApiKey"_s, u"--reveal"_s});
    EXPECT_EQ(revealed.out, QStringList{u"pk-0123456789"_s});
}

} // namespace
} // namespace velmora::test
