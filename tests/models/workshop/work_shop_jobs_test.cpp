/*
 * End-to-end tests of WorkShopVm activation, packaging and fast-upload jobs. They run against
 * local git remotes from GitRemote, a Gradle fixture steered by environment variables, and the
 * ZorbePeer and PgyPeer test servers. run() drives every job: it stores a new record, collects log
 * lines, toasts and jobFinished, enqueues the record and waits until the workshop is idle. Tests
 * then check the last history entry: its job type, its success flag, its stage names against the
 * stage lists below, and its build-information JSON read with readInfo. They also check files in
 * the clone under workDir. Retry counts, stage time limits and service settings are changed per
 * test with setSetting and timings().
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <chrono>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "models/app_info/my_app_info.h"
#include "models/toast/toast_util.h"
#include "models/workshop/build_failure.h"
#include "services/pgy/pgy_upload_util.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "support/pgy_peer.h"
#include "support/process_probe.h"
#include "support/zorbe_peer.h"
#include "workshop_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// The activation stages in recorded order. stageNames is compared as a whole list, so order and
// count both matter.
const QStringList kActivationStages = {
    u"参数准备"_s,     u"工程克隆"_s, u"分支切换"_s, u"工程结构检测"_s, u"修改 gradle.properties文件 以指定Java环境"_s,
    u"可用指令查询"_s,
};
// A full build records the gradle.properties restore at both ends, before syncing and after the
// APK check.
const QStringList kPackageStages = {
    u"恢复gradle.properties"_s, u"列出所有分支"_s, u"工程同步"_s,
    u"同步远程仓库"_s,          u"合并其他分支"_s, u"修改 gradle.properties文件 以指定Java环境"_s,
    u"获取git记录"_s,           u"生成apk"_s,      u"apk检测"_s,
    u"恢复gradle.properties"_s,
};
// The upload stages follow kPackageStages for a build, or stand alone for a fast upload.
const QStringList kZorbeStages = {u"上传到Tavikzorbe"_s, u"构建打包结果"_s};
const QStringList kPgyStages = {u"获取pgyToken"_s, u"上传pgy"_s, u"检查pgy发布结果"_s};

// Everything a finished job left behind that a test looks at.
struct JobRun
{
    QStringList log; // every log line, time stamps removed
    // Each toast is stored as [text, success].
    QList<QVariantList> toasts;
    // Set only by jobFinished, so a job that ends without that signal fails the check in run().
    bool finished = false;
};

class WorkshopJobs : public WorkshopJobTest
{
protected:
    // Stores the record when it is new, queues it and follows its job to the end.
    JobRun run(WorkShopVm& vm, const ProjectRecordEntityPtr& record)
    {
        // Tests run the same record several times; only the first run inserts it.
        if (!ProjectRecordOperator::find(record->gitUrl, record->branch)) {
            EXPECT_TRUE(ProjectRecordOperator::insert(record));
        }
        JobRun result;
        QObject context;
        QObject::connect(&vm, &WorkShopVm::logLineAdded, &context,
                         [&](const QString& line) { result.log.append(logTexts({line}).first()); });
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &context,
                         [&](const QString& text, bool success) {
                             result.toasts.append({text, success});
                         });
        QObject::connect(&vm, &WorkShopVm::jobFinished, &context, [&] { result.finished = true; });
        EXPECT_TRUE(vm.enqueue(record));
        EXPECT_TRUE(waitIdle(vm)) << "the job did not end";
        EXPECT_TRUE(result.finished);
        return result;
    }

    // Only the JDK entry is set, with the name jdk-17 and the path m_java. There is no platform,
    // update text or task, which RecordWithoutJobSettingsFailsClearly relies on for its packaging
    // row.
    PackageSettingPtr activationSetting() const
    {
        return std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                                std::make_shared<EnvCheckResultEntity>(u"jdk-17"_s, m_java));
    }

    // Differs from activationSetting by carrying an update text, an APK location, the
    // assembleRelease task and a platform. The JDK name and path are both m_java.
    PackageSettingPtr packageSetting(const QString& apkLocation, const UploadPlatformPtr& platform,
                                     QStringList merge = {}) const
    {
        return std::make_shared<PackageSetting>(u"修复若干问题"_s, apkLocation, u"assembleRelease"_s, platform, merge,
                                                std::make_shared<EnvCheckResultEntity>(m_java, m_java));
    }

    // A project of a fresh remote, activated on the given branch.
    ProjectRecordEntityPtr activated(WorkShopVm& vm, const QString& name, const QString& branch = u"main"_s)
    {
        // Each call gets its own remote named after the project, so activations in one test do not
        // share a repository.
        GitRemote::Options options;
        options.name = name;
        const GitRemote remote(m_remotes, options);
        // The suffix 项目 on the project name is why the toasts of the later builds say, for
        // example, demo项目.
        auto record = makeProject(name + u"项目"_s, remote.url(), branch);
        record->projectDesc = u"演示项目"_s;
        record->jobSetting = activationSetting();
        run(vm, record);
        EXPECT_TRUE(record->preCheckOk);
        return record;
    }

    // The layout is workspace/name/branch/name/ with a trailing slash, so callers append relative
    // paths directly. For example, workDir("demo") gives m_workspace + "/demo/main/demo/". The
    // branch is used as passed, so an encoded folder such as feature%2Fx must be passed encoded.
    QString workDir(const QString& name, const QString& branch = u"main"_s) const
    {
        return m_workspace + u'/' + name + u'/' + branch + u'/' + name + u'/';
    }
};

// A missing entry is a non-fatal failure, and an empty entity is returned so callers can keep
// reading fields without crashing.
JobHistoryEntityPtr lastEntry(const ProjectRecordEntityPtr& record)
{
    if (!record->jobHistoryList || record->jobHistoryList->isEmpty()) {
        ADD_FAILURE() << "no history entry";
        return std::make_shared<JobHistoryEntity>();
    }
    return record->jobHistoryList->last();
}

// A parse failure reports the error and the JSON text and then yields a default MyAppInfo, so the
// field checks that follow fail instead of crashing.
MyAppInfo readInfo(const QString& json)
{
    const Result<MyAppInfo> info = MyAppInfo::fromJsonString(json);
    EXPECT_TRUE(info.ok()) << (info ? QString() : info.error()).toStdString() << " in " << json.toStdString();
    return info.valueOr(MyAppInfo{});
}

// Counts the lines that start with the prefix, which lets tests assert how many times a given
// attempt line appears.
int count(const QStringList& lines, const QString& prefix)
{
    return static_cast<int>(
        std::count_if(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.startsWith(prefix); }));
}

TEST_F(WorkshopJobs, ActivationClonesChecksOutAndRecordsTheAssembleTasks)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    int reloads = 0;
    // onActiveSuccess must fire once for a successful activation.
    vm.onActiveSuccess = [&] { ++reloads; };
    auto record = makeProject(u"演示"_s, remote.url(), u"feature/x"_s);
    record->jobSetting = activationSetting();

    const JobRun job = run(vm, record);

    EXPECT_TRUE(record->preCheckOk);
    // Only the accepted tasks are stored, each followed by a newline.
    EXPECT_EQ(record->assembleOrdersStr, u"assembleDebug\nassembleRelease\n"_s);
    EXPECT_EQ(record->jobRunning, false);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(vm.foundAssembleOrders(), (QStringList{u"assembleDebug"_s, u"assembleRelease"_s}));
    ASSERT_EQ(job.toasts.size(), 1);
    EXPECT_EQ(job.toasts[0], (QVariantList{u"任务 演示 激活成功, 详情查看激活历史"_s, true}));

    const JobHistoryEntityPtr entry = lastEntry(record);
    EXPECT_EQ(entry->jobType, u"激活"_s);
    EXPECT_EQ(entry->success, true);
    EXPECT_EQ(entry->hasRead, false);
    // The history entry keeps the same setting pointer the record carried when the job ran.
    EXPECT_EQ(entry->jobSetting, record->jobSetting);
    EXPECT_EQ(stageNames(entry), kActivationStages);
    // The build-info text holds only the task names and the time.
    MyAppInfo expected;
    expected.assembleOrders = QStringList{u"assembleDebug"_s, u"assembleRelease"_s};
    // buildUpdated is taken from the actual result because it holds the run time. The regex then
    // checks its form, and the whole-JSON comparison proves that no other field was written.
    expected.buildUpdated = readInfo(entry->jobResult.value_or(QString())).buildUpdated;
    EXPECT_TRUE(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s)
                    .match(expected.buildUpdated.value_or(QString()))
                    .hasMatch());
    EXPECT_EQ(entry->jobResult, expected.toJsonString());

    // The branch folder is percent-encoded, the checkout uses the branch as stored.
    const QString clone = workDir(u"demo"_s, u"feature%2Fx"_s);
    EXPECT_TRUE(QFileInfo::exists(clone + u"feature_x.txt"_s));
    EXPECT_EQ(runGit(clone, {u"rev-parse"_s, u"--abbrev-ref"_s, u"HEAD"_s}).trimmed(), u"feature/x"_s);
    EXPECT_TRUE(job.log.contains(u"第1次 执行成功: 分支切换 -  分支 feature%2Fx 切换成功"_s));
    QFile properties(clone + u"gradle.properties"_s);
    ASSERT_TRUE(properties.open(QIODevice::ReadOnly));
    // Turns the java executable path into the JDK home. For example, /opt/jdk/bin/java has the
    // absolute path /opt/jdk/bin, and chopping four characters leaves /opt/jdk.
    const QString jdkHome = QFileInfo(m_java).absolutePath().chopped(4); // without "/bin"
    EXPECT_TRUE(QString::fromUtf8(properties.readAll()).contains(u"org.gradle.java.home="_s + jdkHome));

    // When the job has ended its stage list and log are gone, the history keeps the records.
    EXPECT_TRUE(vm.taskStageList().isEmpty());
    EXPECT_TRUE(vm.execLog().isEmpty());
    EXPECT_TRUE(vm.projectNameText().isEmpty());
    EXPECT_EQ(ProjectRecordOperator::find(record->gitUrl, record->branch), record);
}

// Each row makes a different activation stage fail. recordsBefore counts the stages that succeed
// first: 3 before the structure check, 4 before the gradle.properties edit.
TEST_F(WorkshopJobs, ActivationFailuresLeaveTheProjectNotActivated)
{
    struct Row
    {
        const char* name;
        bool withWrapper;
        bool removeJdk;
        QString failingStage;
        int recordsBefore; // stages that succeeded before the failing one
    };
    const Row rows[] = {
        {"no wrapper at the top level", false, false, u"工程结构检测"_s, 3},
        {"the JDK executable is gone", true, true, u"修改 gradle.properties文件 以指定Java环境"_s, 4},
    };
    // One retry gives exactly two attempts of the failing stage, which the two count checks below
    // rely on.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GitRemote::Options options;
        options.name = row.withWrapper ? u"nojdk"_s : u"nowrapper"_s;
        options.withWrapper = row.withWrapper;
        const GitRemote remote(m_remotes, options);
        WorkShopVm vm;
        auto record = makeProject(options.name, remote.url(), u"main"_s);
        record->jobSetting = activationSetting();
        QString javaPath = m_java;
        if (row.removeJdk) {
            // The JDK path points into a folder the test never creates, so the gradle.properties
            // stage cannot find the executable.
            javaPath = m_tmp.path() + u"/removed-jdk/bin/java"_s;
            record->jobSetting->jdk->envPath = javaPath;
        }

        const JobRun job = run(vm, record);

        EXPECT_FALSE(record->preCheckOk);
        EXPECT_FALSE(record->assembleOrdersStr.has_value());
        EXPECT_EQ(count(job.log, u"第1次 执行开始: "_s + row.failingStage), 1);
        EXPECT_EQ(count(job.log, u"第2次 执行开始: "_s + row.failingStage), 1);
        const JobHistoryEntityPtr entry = lastEntry(record);
        EXPECT_EQ(entry->success, false);
        EXPECT_EQ(entry->jobType, u"激活"_s);
        const QStringList names = stageNames(entry);
        ASSERT_EQ(names.size(), row.recordsBefore + 1);
        EXPECT_EQ(names.last(), row.failingStage);
        // After the last attempt fails, the last stage's full log holds this fixed text.
        EXPECT_EQ(entry->stageRecordList->last()->fullLog, u"超次数失败全量日志待定"_s);
        const QString message = entry->jobResult.value_or(QString());
        if (row.removeJdk) {
            EXPECT_TRUE(message.contains(u"\n"_s + javaPath + u" 文件未找到，任务总共花费时间"_s))
                << message.toStdString();
        } else {
            EXPECT_TRUE(message.contains(u"工程目录下没找到 gradlew 命令文件，流程终止! "_s)) << message.toStdString();
        }
        // The record's result list ends with the same text as the history entry.
        ASSERT_TRUE(record->jobResultList.has_value());
        EXPECT_EQ(record->jobResultList->last(), message);
        ASSERT_EQ(job.toasts.size(), 1);
        EXPECT_EQ(job.toasts[0], (QVariantList{u"任务 "_s + options.name + u" 激活失败, 详情查看激活历史"_s, false}));
    }
}

// With a 3 s stage limit and a fixture task listing that sleeps 60 s, the task-listing stage must
// time out and stop the command.
TEST_F(WorkshopJobs, TimedOutBuildCommandIsStoppedAndTheJobFails)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    auto record = makeProject(u"slow"_s, remote.url(), u"main"_s);
    record->jobSetting = activationSetting();
    timings().stageLimitUnit = 3s;
    qputenv("VELMORA_FIXTURE_GRADLE_SLEEP", "60");
    QElapsedTimer clock;
    clock.start();
    const JobRun job = run(vm, record);
    // Cleared right after the run; this fixture class has no TearDown that would clear it.
    qunsetenv("VELMORA_FIXTURE_GRADLE_SLEEP");

    // The stopped task listing ends at once instead of after its 60 seconds.
    EXPECT_LT(clock.elapsed(), 30000);
    // The timed-out command is no longer tracked once the job has ended.
    EXPECT_TRUE(CommandUtil::getInstance().allProcess().empty());
    EXPECT_EQ(count(job.log, u"第1次 执行超时: 可用指令查询, 3秒后开始下一轮"_s), 1);
    const JobHistoryEntityPtr entry = lastEntry(record);
    EXPECT_EQ(entry->success, false);
    // All six activation stages are recorded, the last one being the timed-out listing, which has
    // no execute log and the timeout placeholder as its full log.
    EXPECT_EQ(stageNames(entry), kActivationStages);
    EXPECT_EQ(entry->stageRecordList->last()->fullLog, u"超时全量日志待定"_s);
    EXPECT_FALSE(entry->stageRecordList->last()->executeLog.has_value());
    EXPECT_TRUE(entry->jobResult.value_or(QString()).contains(u"\n第1次:，任务总共花费时间"_s));
    EXPECT_FALSE(record->preCheckOk);
}

// The stage time limit, not a cancel, must end the wrapper's whole tree, including the grandchild
// that only dies from the kill signal.
TEST_F(WorkshopJobs, TimedOutBuildEndsTheWrappersWholeProcessTree)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    auto record = makeProject(u"tree"_s, remote.url(), u"main"_s);
    record->jobSetting = activationSetting();
    timings().stageLimitUnit = 2s;
    qputenv("VELMORA_FIXTURE_GRADLE_TREE", "1");
    const JobRun job = run(vm, record);
    qunsetenv("VELMORA_FIXTURE_GRADLE_TREE");

    EXPECT_EQ(count(job.log, u"第1次 执行超时: 可用指令查询"_s), 1);
    // The pid file is read only after the job has ended, since the tree was already up when the
    // listing timed out.
    const QList<qint64> pids = pidsInFile(workDir(u"demo"_s) + u"tree.pids"_s);
    ASSERT_EQ(pids.size(), 4) << "the wrapper, its sleeper, its child and its grandchild";
    // The grandchild ignores the terminate signal; the kill signal follows after the grace period.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillRunning(pids).isEmpty(); }, 10000))
        << stillRunning(pids).size() << " of 4 still running";
    EXPECT_FALSE(record->preCheckOk);
}

TEST_F(WorkshopJobs, LostUploadAttemptDoesNotReplaceTheAddressOfTheRetry)
{
    // Giving an object folder makes the peer keep uploads, so the stored objects can be looked up
    // later.
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket", m_tmp.path() + u"/objects"_s);
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"late"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, tavikzorbe());
    // The first upload outlives its 1.2 s limit; the retry starts in a later second (a new object key)
    // and succeeds long before the first answer comes.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    // A 1.2 s limit with a first answer delayed 4 s makes the first upload time out while the
    // retry answers quickly.
    timings().stageLimitUnit = 1200ms;
    peer.delayFirstAnswer(4s);

    const JobRun job = run(vm, record);

    EXPECT_EQ(count(job.log, u"第1次 执行超时: 上传到Tavikzorbe"_s), 1);
    EXPECT_EQ(count(job.log, u"第2次 执行成功: 上传到Tavikzorbe"_s), 1);
    const JobHistoryEntityPtr entry = lastEntry(record);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    const std::vector<ZorbePeer::Request> requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The two uploads used different object keys, so the late first answer cannot overwrite the
    // retry's object.
    EXPECT_NE(requests[0].target, requests[1].target);
    // Requests are noted as they are answered; the retry's key carries the later time stamp.
    const std::string retryKey = std::max(requests[0].target, requests[1].target);
    const QString recorded = readInfo(entry->jobResult.value_or(QString())).buildQRCodeURL.value_or(QString());
    EXPECT_TRUE(recorded.endsWith(QString::fromStdString(retryKey))) << recorded.toStdString();
    // waitIdle() waited for the lost attempt too: its late answer changed nothing.
    EXPECT_EQ(vm.zorbeDownloadUrl(), recorded);
}

// A file that is not an APK is fast-uploaded while fake aapt2 scripts fail in two ways. The result
// must fail with its own stage text, and a log line about the APK appears only for the first way.
TEST_F(WorkshopJobs, BuildResultFailsWithItsOwnTextAndLogsWhyTheApkCouldNotBeRead)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket");
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"badapk"_s);
    // The bytes are not a valid APK, so reading the app information fails whatever aapt2 prints.
    const QString apk = m_tmp.path() + u"/built/app-release.apk"_s;
    QDir().mkpath(m_tmp.path() + u"/built"_s);
    QFile file(apk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an apk");
    file.close();

    struct Row
    {
        const char* name;
        QByteArray aapt2;
        QString logged; // the log line about the APK, empty when there is none
    };
    // The first script prints a warning line on stdout and exits 0. The second prints to stderr
    // and exits 1.
    const Row rows[] = {
        {"aapt2 gives text without APK data", "#!/bin/sh\necho \"W/ziparchive: Unable to open '$3': Invalid file\"\n",
         u"读取 "_s + apk + u" 的应用信息失败: "_s},
        {"aapt2 ends with an error", "#!/bin/sh\necho \"ERROR: dump failed\" >&2\nexit 1\n", QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // &row - rows gives the row index, 0 or 1, so each row gets its own SDK folder and its own
        // aapt2.
        const QString tools = m_tmp.path() + u"/sdk-"_s + QString::number(&row - rows) + u"/build-tools/34.0.0"_s;
        QDir().mkpath(tools);
        QFile aapt2(tools + u"/aapt2"_s);
        ASSERT_TRUE(aapt2.open(QIODevice::WriteOnly));
        aapt2.write(row.aapt2);
        aapt2.close();
        aapt2.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The Android setting points to the parent of build-tools, that is, to sdk-N, where aapt2
        // is looked for.
        setSetting(EnvKeys::envAndroidKey, QFileInfo(tools).absolutePath() + u"/.."_s);

        // Setting fastUploadApkPath makes the job an upload of this file, so only the two Zorbe
        // stages run.
        record->fastUploadApkPath = apk;
        record->jobSetting =
            std::make_shared<PackageSetting>(QString(), apk, std::nullopt, tavikzorbe(), std::nullopt, nullptr);
        const JobRun job = run(vm, record);

        const JobHistoryEntityPtr entry = lastEntry(record);
        EXPECT_EQ(entry->success, false);
        ASSERT_EQ(stageNames(entry), kZorbeStages);
        EXPECT_EQ(entry->stageRecordList->last()->executeLog, u"结果构建失败"_s);
        const QString message = entry->jobResult.value_or(QString());
        // The raw aapt2 text must not leak into the job's result message.
        EXPECT_FALSE(message.contains(u"ziparchive"_s) || message.contains(u"ERROR"_s)) << message.toStdString();
        const QStringList about = job.log.filter(u"的应用信息失败"_s);
        if (row.logged.isEmpty()) {
            EXPECT_TRUE(about.isEmpty()) << about.join(u'|').toStdString();
        } else {
            ASSERT_EQ(about.size(), 1) << job.log.join(u'|').toStdString();
            EXPECT_TRUE(about.first().startsWith(row.logged)) << about.first().toStdString();
        }
    }
}

// A task listing with only assemble, assembleAndroidTest and assembleDebugUnitTest yields no
// accepted task. The activation therefore succeeds and is announced and reloaded, but the project
// is not marked activated.
TEST_F(WorkshopJobs, ActivationWithoutUsableTasksSucceedsButDoesNotActivate)
{
    GitRemote::Options options;
    options.name = u"notasks"_s;
    options.taskListing = u"assemble - Assembles all variants.\n"
                          u"assembleAndroidTest - Assembles all the Test applications.\n"
                          u"assembleDebugUnitTest - Assembles the debug unit test.\n"_s;
    const GitRemote remote(m_remotes, options);
    WorkShopVm vm;
    int reloads = 0;
    vm.onActiveSuccess = [&] { ++reloads; };
    auto record = makeProject(u"notasks"_s, remote.url(), u"main"_s);
    record->jobSetting = activationSetting();

    const JobRun job = run(vm, record);

    EXPECT_FALSE(record->preCheckOk);
    EXPECT_FALSE(record->assembleOrdersStr.has_value());
    EXPECT_EQ(lastEntry(record)->success, true);
    EXPECT_EQ(readInfo(lastEntry(record)->jobResult.value_or(QString())).assembleOrders, QStringList());
    ASSERT_EQ(job.toasts.size(), 1);
    EXPECT_EQ(job.toasts[0].at(1).toBool(), true);
    EXPECT_EQ(reloads, 1);
}

// The folder to delete is built from the remote name and the branch, not from the project name.
// Each row makes that path climb out of its place or name an odd folder, and the deletion must be
// refused.
TEST_F(WorkshopJobs, CloneStageNeverDeletesOutsideTheWorkspace)
{
    struct Row
    {
        const char* name;
        QString remoteName;
        QString branch;
        QString projectPath; // what the deletion is asked to remove
    };
    const Row rows[] = {
        {"project name of two dots", u".."_s, u"main"_s, m_workspace + u"/../main"_s},
        {"project name of three dots", u"..."_s, u"main"_s, m_workspace + u"/.../main"_s},
        {"branch of two dots", u"demo"_s, u".."_s, m_workspace + u"/demo/.."_s},
    };
    // One retry, so each row shows exactly two failed clone attempts.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    // Canaries in the workspace itself and beside it.
    QDir().mkpath(m_tmp.path() + u"/main"_s);
    // A temporary QFile opened for writing creates an empty canary file and closes it at the end
    // of the statement.
    QFile(m_tmp.path() + u"/main/keep.txt"_s).open(QIODevice::WriteOnly);
    QDir().mkpath(m_workspace + u"/demo/main"_s);
    QFile(m_workspace + u"/demo/main/keep.txt"_s).open(QIODevice::WriteOnly);
    QFile(m_workspace + u"/keep.txt"_s).open(QIODevice::WriteOnly);

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GitRemote::Options options;
        options.name = row.remoteName;
        const GitRemote remote(m_remotes, options);
        WorkShopVm vm;
        auto record = makeProject(u"危险"_s, remote.url(), row.branch);
        record->jobSetting = activationSetting();

        const JobRun job = run(vm, record);

        const QString prefix = u"删除"_s + row.projectPath + u"失败,原因是：\n"_s;
        // Both attempts report the refused deletion with the requested path, and the job result
        // repeats it.
        EXPECT_EQ(count(job.log, u"第1次 执行失败: 工程克隆 - "_s + prefix), 1) << job.log.join(u'|').toStdString();
        EXPECT_EQ(count(job.log, u"第2次 执行失败: 工程克隆 - "_s + prefix), 1);
        EXPECT_TRUE(lastEntry(record)->jobResult.value_or(QString()).contains(prefix));
        EXPECT_EQ(lastEntry(record)->success, false);
        EXPECT_TRUE(QFileInfo::exists(m_tmp.path() + u"/main/keep.txt"_s));
        EXPECT_TRUE(QFileInfo::exists(m_workspace + u"/keep.txt"_s));
        EXPECT_TRUE(QFileInfo::exists(m_workspace + u"/demo/main/keep.txt"_s));
        EXPECT_FALSE(QFileInfo::exists(m_workspace + u"/.../main"_s)) << "no clone was tried";
        // The folder beside the workspace still holds only its canary, so no clone landed there.
        EXPECT_EQ(QDir(m_tmp.path() + u"/main"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{u"keep.txt"_s});
    }
}

TEST_F(WorkshopJobs, PackagingTowardObjectStorageMergesBuildsAndRecordsTheBuild)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket", m_tmp.path() + u"/objects"_s);
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    // activated() already ran the activation, so this run of the same record is a build.
    auto record = activated(vm, u"demo"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, tavikzorbe(), {u"dev"_s, u"release"_s});
    // The committed gradle.properties is the reference. The file in the clone must match it after
    // the build, proving the Java home edit was undone.
    const QString before = runGit(workDir(u"demo"_s), {u"show"_s, u"HEAD:gradle.properties"_s});

    const JobRun job = run(vm, record);

    const JobHistoryEntityPtr entry = lastEntry(record);
    EXPECT_EQ(entry->jobType, u"打包"_s);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_EQ(stageNames(entry), kPackageStages + kZorbeStages);
    EXPECT_TRUE(job.log.contains(u"第1次 执行成功: 合并其他分支 -  合并其他分支 [dev, release] 成功"_s));
    const QString clone = workDir(u"demo"_s);
    EXPECT_TRUE(QFileInfo::exists(clone + u"dev.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(clone + u"release.txt"_s));
    QFile properties(clone + u"gradle.properties"_s);
    ASSERT_TRUE(properties.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(properties.readAll()), before) << "restored after the build";

    const QString apk = clone + u"app/build/outputs/apk/release/app-release.apk"_s;
    EXPECT_EQ(vm.apkToUpload(), apk);
    const MyAppInfo info = readInfo(entry->jobResult.value_or(QString()));
    // The tavikzorbe platform is recorded as "1"; the pgy test below expects "0".
    EXPECT_EQ(info.uploadPlatform, u"1"_s);
    EXPECT_FALSE(info.assembleOrders.has_value() && !info.assembleOrders->isEmpty());
    // For this platform assembleOrders is serialized as null; the pgy build writes an empty array.
    EXPECT_TRUE(entry->jobResult->contains(u"\"assembleOrders\":null"_s));
    EXPECT_EQ(info.buildName, u"Velmora Demo"_s);
    EXPECT_EQ(info.buildIdentifier, u"com.velmora.demo"_s);
    EXPECT_EQ(info.buildVersion, u"1.2.0"_s);
    EXPECT_EQ(info.buildVersionNo, u"12"_s);
    EXPECT_EQ(info.buildFileSize, QString::number(QFileInfo(apk).size()));
    EXPECT_EQ(info.buildDescription, u"演示项目"_s);
    EXPECT_EQ(info.buildUpdateDescription, u"修复若干问题"_s);
    EXPECT_EQ(info.buildQRCodeURL, vm.zorbeDownloadUrl());
    // The address must be the peer endpoint followed by velmora/demo/ and a time-stamped file
    // name. The captured name is then used to look up the stored object and compare its size with
    // the local APK.
    const QRegularExpression address(u"^"_s + QRegularExpression::escape(peer.endpoint()) +
                                     u"/velmora/demo/(\\d{8}_\\d{6}_app-release\\.apk)$"_s);
    const QRegularExpressionMatch match = address.match(info.buildQRCodeURL.value_or(QString()));
    ASSERT_TRUE(match.hasMatch()) << info.buildQRCodeURL.value_or(QString()).toStdString();
    const auto stored = peer.object(u"velmora/demo/"_s + match.captured(1));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size, QFileInfo(apk).size());
    ASSERT_TRUE(vm.jobAppInfo().has_value());
    // The workshop's current build information and the record's result list both hold the history
    // entry's JSON.
    EXPECT_EQ(vm.jobAppInfo()->toJsonString(), entry->jobResult);
    ASSERT_TRUE(record->jobResultList.has_value());
    EXPECT_EQ(record->jobResultList->last(), entry->jobResult);
    EXPECT_EQ(job.toasts.last(), (QVariantList{u"任务 demo项目 执行成功, 详情查看打包历史"_s, true}));
}

TEST_F(WorkshopJobs, ApkSearchFallsBackToTheOutputsFolderAndRefusesSeveralApks)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket");
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"search"_s);
    const QString clone = workDir(u"search"_s);
    // This is the app module's outputs folder inside the clone, where the search falls back to.
    const QString outputs = m_workspace + u"/search/main/search/app/build/outputs"_s;

    // A location without an APK: the app module's outputs folder is searched instead.
    record->jobSetting = packageSetting(u"nowhere/"_s, tavikzorbe());
    JobRun job = run(vm, record);
    EXPECT_TRUE(job.log.contains(u"指定的路径"_s + clone + u"nowhere/下没找到apk，那就尝试在 默认目录"_s + outputs +
                                 u"下进行深度搜索，找到所有apk文件"_s))
        << job.log.join(u'|').toStdString();
    EXPECT_EQ(lastEntry(record)->success, true);

    // An empty location searches the whole clone: a second APK makes the choice impossible.
    QDir().mkpath(clone + u"prebuilt"_s);
    // The upper-case .APK extension still counts as an APK, so the whole-clone search finds two
    // files.
    QFile old(clone + u"prebuilt/old-release.APK"_s);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    record->jobSetting = packageSetting(QString(), tavikzorbe());
    job = run(vm, record);
    const JobHistoryEntityPtr entry = lastEntry(record);
    EXPECT_EQ(entry->success, false);
    // The job fails at the APK check, and its error names the clone folder and the ambiguity.
    EXPECT_EQ(stageNames(entry).last(), u"apk检测"_s);
    const MyAppInfo info = readInfo(entry->jobResult.value_or(QString()));
    EXPECT_TRUE(info.errMessage.value_or(QString()).contains(u"查找打包产物 失败: "_s + clone +
                                                             u"，存在多个apk文件，无法确定需上传的apk"_s))
        << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_FALSE(info.buildName.has_value());
    EXPECT_EQ(job.toasts.last(), (QVariantList{u"任务 search项目 执行失败, 详情查看打包历史"_s, false}));
}

TEST_F(WorkshopJobs, FailedUploadNamesTheApkAndAFastUploadSendsIt)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket");
    // The wrong secret makes the first build's upload fail.
    ZorbeClient::setCredentials({u"AK-test"_s, u"wrong-secret"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"upload"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, tavikzorbe());
    run(vm, record);

    const QString apk = workDir(u"upload"_s) + u"app/build/outputs/apk/release/app-release.apk"_s;
    const JobHistoryEntityPtr failed = lastEntry(record);
    EXPECT_EQ(failed->success, false);
    EXPECT_EQ(failed->jobType, u"打包"_s);
    EXPECT_EQ(stageNames(failed).last(), u"上传到Tavikzorbe"_s);
    const QString message = readInfo(failed->jobResult.value_or(QString())).errMessage.value_or(QString());
    // The upload error names the APK path in brackets.
    EXPECT_TRUE(message.contains(u"Zorbe上传失败, \n ["_s + apk + u"]  \n "_s)) << message.toStdString();

    // The fast upload of that file, with good credentials: taken before the activated state counts.
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    record->fastUploadApkPath = apk;
    record->jobSetting =
        std::make_shared<PackageSetting>(QString(), apk, std::nullopt, tavikzorbe(), std::nullopt, nullptr);
    JobRun job = run(vm, record);
    JobHistoryEntityPtr entry = lastEntry(record);
    EXPECT_EQ(entry->jobType, u"上传"_s);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_EQ(stageNames(entry), kZorbeStages);
    const MyAppInfo info = readInfo(entry->jobResult.value_or(QString()));
    EXPECT_EQ(info.uploadPlatform, u"1"_s);
    EXPECT_EQ(info.buildIdentifier, u"com.velmora.demo"_s);
    EXPECT_EQ(record->jobResultList->last(), entry->jobResult);
    // fastUploadApkPath is not cleared by the job.
    EXPECT_EQ(record->fastUploadApkPath, apk) << "kept for the next enqueue";
    EXPECT_EQ(job.toasts.last(), (QVariantList{u"任务 upload项目 执行成功, 详情查看打包历史"_s, true}));

    // A fast upload of a missing file fails; the history holds the plain text, the result list the
    // error-only record.
    const QString missing = m_tmp.path() + u"/gone/app-release.apk"_s;
    // Because the file is missing, the upload cannot read the APK and the job fails before any
    // build information exists.
    record->fastUploadApkPath = missing;
    job = run(vm, record);
    entry = lastEntry(record);
    EXPECT_EQ(entry->success, false);
    EXPECT_EQ(entry->jobType, u"上传"_s);
    const QString plain = entry->jobResult.value_or(QString());
    EXPECT_FALSE(MyAppInfo::fromJsonString(plain).ok()) << "a plain failure text";
    EXPECT_TRUE(plain.contains(u"["_s + missing + u"]"_s)) << plain.toStdString();
    MyAppInfo errorOnly;
    errorOnly.errMessage = plain;
    // The result list wraps the same plain text as errMessage in an otherwise empty JSON record.
    EXPECT_EQ(record->jobResultList->last(), errorOnly.toJsonString());
    EXPECT_EQ(job.toasts.last(), (QVariantList{u"任务 upload项目 执行失败, 详情查看打包历史"_s, false}));
}

TEST_F(WorkshopJobs, PackagingAndFastUploadTowardPgyer)
{
    PgyPeer peer("pgy-key");
    setSetting(EnvKeys::pgyApiKey, u"pgy-key"_s);
    setSetting(EnvKeys::pgyApiHost, peer.base());
    setSetting(EnvKeys::pgyWebHost, u"http://127.0.0.1:9"_s);
    // The first build query is answered with 1246 and the second with 0. The log must show one
    // wait line and two queries.
    peer.setBuildInfoSteps({{200, 1246}, {200, 0}});
    WorkShopVm vm;
    auto record = activated(vm, u"pgyapp"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, pgy());

    JobRun job = run(vm, record);

    JobHistoryEntityPtr entry = lastEntry(record);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_EQ(stageNames(entry), kPackageStages + kPgyStages);
    MyAppInfo info = readInfo(entry->jobResult.value_or(QString()));
    EXPECT_EQ(info.uploadPlatform, u"0"_s);
    EXPECT_TRUE(entry->jobResult->contains(u"\"assembleOrders\":[]"_s));
    // The project's description, not the one the service returns, ends up in buildDescription.
    EXPECT_EQ(info.buildDescription, u"演示项目"_s) << "the project's description replaces the service's";
    EXPECT_EQ(info.buildName, u"测试应用"_s);
    EXPECT_EQ(info.buildKey, QString::fromStdString(peer.issuedKey()));
    EXPECT_GE(count(job.log, u"pgy 上传中  "_s), 1);
    EXPECT_EQ(count(job.log, u"发布中，稍后重新查询"_s), 1);
    EXPECT_EQ(count(job.log, u"开始查询发布结果"_s), 2);
    // The icon address is built from the configured web host and the issued key.
    EXPECT_TRUE(job.log.contains(u"图标地址: http://127.0.0.1:9/image/view/app_icons/icon-"_s +
                                 QString::fromStdString(peer.issuedKey())));
    // No log line may contain the signature or security token issued by the peer.
    for (const QString& line : job.log) {
        EXPECT_FALSE(line.contains(QString::fromStdString(peer.issuedSignature())))
            << "credentials stay out of the log";
        EXPECT_FALSE(line.contains(QString::fromStdString(peer.issuedSecurityToken())));
    }

    // A publication that the service rejects (1216) fails with the APK path in brackets ...
    peer.setBuildInfoSteps({{200, 1216}});
    job = run(vm, record);
    entry = lastEntry(record);
    EXPECT_EQ(entry->success, false);
    const QString apk = workDir(u"pgyapp"_s) + u"app/build/outputs/apk/release/app-release.apk"_s;
    const QString message = readInfo(entry->jobResult.value_or(QString())).errMessage.value_or(QString());
    EXPECT_TRUE(message.contains(u"发布失败，流程终止, \n ["_s + apk + u"] \n"_s)) << message.toStdString();

    // ... and the fast upload of that APK runs the three Pgyer stages.
    peer.setBuildInfoSteps({{200, 0}});
    record->fastUploadApkPath = apk;
    // A fast upload to pgy runs only the three pgy stages, recorded as the upload job type.
    record->jobSetting = std::make_shared<PackageSetting>(QString(), apk, std::nullopt, pgy(), std::nullopt, nullptr);
    job = run(vm, record);
    entry = lastEntry(record);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_EQ(entry->jobType, u"上传"_s);
    EXPECT_EQ(stageNames(entry), kPgyStages);
    EXPECT_EQ(readInfo(entry->jobResult.value_or(QString())).uploadPlatform, u"0"_s);
}

// Three records lack what their job needs: bare has no setting at all, packaging is activated but
// has no platform, and upload has a fast-upload path but no setting. Each must fail with a message
// naming what is missing, and the queue must still reach the next one.
TEST_F(WorkshopJobs, RecordWithoutJobSettingsFailsClearlyAndTheQueueGoesOn)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    auto bare = makeProject(u"无设置"_s, remote.url(), u"main"_s);
    // All three share one remote and differ by branch, so the store holds three separate records.
    auto packaging = makeProject(u"无平台"_s, remote.url(), u"dev"_s);
    packaging->preCheckOk = true;
    packaging->jobSetting = activationSetting(); // no platform
    auto upload = makeProject(u"无上传"_s, remote.url(), u"release"_s);
    upload->fastUploadApkPath = u"/nowhere/app.apk"_s;
    for (const auto& record : {bare, packaging, upload}) {
        ASSERT_TRUE(ProjectRecordOperator::insert(record));
        ASSERT_TRUE(vm.enqueue(record));
    }
    EXPECT_EQ(vm.getQueueList(), (QList<ProjectRecordEntityPtr>{bare, packaging, upload}));
    ASSERT_TRUE(waitIdle(vm));

    struct Row
    {
        ProjectRecordEntityPtr record;
        QString jobType;
        QString words;
    };
    // Each row gives the expected job type and a word the failure text must contain.
    for (const Row& row : {Row{bare, u"激活"_s, u"JDK"_s}, Row{packaging, u"打包"_s, u"上传方式"_s},
                           Row{upload, u"上传"_s, u"上传方式"_s}}) {
        SCOPED_TRACE(row.record->projectName.toStdString());
        const JobHistoryEntityPtr entry = lastEntry(row.record);
        EXPECT_EQ(entry->success, false);
        EXPECT_EQ(entry->jobType, row.jobType);
        const QString text = entry->jobResult.value_or(QString());
        EXPECT_TRUE(text.contains(row.words)) << text.toStdString();
        EXPECT_EQ(row.record->jobRunning, false);
        // None of them may be marked activated by a failed activation.
        EXPECT_FALSE(row.record->preCheckOk && row.jobType == u"激活"_s);
    }
}

// The Gradle fixture replays a recorded build output. The build stage's log must start with the
// reason taken from it, and the whole output must still follow.
TEST_F(WorkshopJobs, FailedBuildPutsGradlesReasonFirstAndKeepsTheWholeOutput)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket");
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"reason"_s);
    const struct
    {
        QString fixture;
        QString reason;
    } cases[] = {
        {u"what-went-wrong.txt"_s,
         u"Execution failed for task ':app:compileReleaseKotlin'.\n> A failure occurred while executing "
         "org.jetbrains.kotlin.compilerRunner.GradleCompilerRunnerWithWorkers$GradleKotlinCompilerWorkAction\n"
         "   > Compilation error. See log for more details"_s},
        {u"compiler-errors.txt"_s,
         u"/work/demo/app/src/main/java/com/velmora/demo/Settings.java:31: error: cannot find symbol"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture.toStdString());
        // VELMORA_FIXTURES_DIR is a compile-time string literal, so it concatenates with the
        // folder literal before the file name is appended.
        const QString fixture = QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/gradle-output/") + c.fixture;
        QFile file(fixture);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString output = QString::fromUtf8(file.readAll()).trimmed();
        record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, tavikzorbe());
        qputenv("VELMORA_FIXTURE_GRADLE_OUTPUT", fixture.toUtf8());
        const JobRun job = run(vm, record);
        qunsetenv("VELMORA_FIXTURE_GRADLE_OUTPUT");

        const JobHistoryEntityPtr entry = lastEntry(record);
        ASSERT_EQ(entry->success, false);
        ASSERT_EQ(stageNames(entry).last(), u"生成apk"_s);
        const QString stageLog = entry->stageRecordList->last()->executeLog.value_or(QString());
        // The expected head is the reason block, then the packaging-failed note.
        const QString head = u"失败原因:\n"_s + c.reason + u"\n\n打包失败，详情请看日志 \n "_s;
        EXPECT_TRUE(stageLog.startsWith(head)) << stageLog.toStdString();
        EXPECT_TRUE(stageLog.contains(output)) << "the whole output stays below the reason";
        // The closing message, which the history's build information and the toast's card show: the
        // date line, then the reason.
        const QString message = readInfo(entry->jobResult.value_or(QString())).errMessage.value_or(QString());
        // section(u'\n', 1) drops the first line of the message, so the head must begin on the
        // second line.
        EXPECT_TRUE(message.section(u'\n', 1).startsWith(head)) << message.toStdString();
        // jobFailureReason must extract exactly the reason from the history entry.
        EXPECT_EQ(jobFailureReason(*entry), c.reason);
        EXPECT_EQ(count(job.log, u"第1次 执行失败: 生成apk - 失败原因:"_s), 1) << job.log.join(u'|').toStdString();
    }
}

TEST_F(WorkshopJobs, FastUploadAsksForTheBytesAnEarlierFailedUploadLeftAndSendsOnlyWhenDifferent)
{
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket", m_tmp.path() + u"/objects"_s);
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    WorkShopVm vm;
    auto record = activated(vm, u"again"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, tavikzorbe());
    // The service stores the upload but a gateway gives up on the answer.
    peer.answerPutsWith(504);
    run(vm, record);
    peer.answerPutsWith(0);

    const QString apk = workDir(u"again"_s) + u"app/build/outputs/apk/release/app-release.apk"_s;
    const JobHistoryEntityPtr failed = lastEntry(record);
    ASSERT_EQ(failed->success, false);
    const QString message = readInfo(failed->jobResult.value_or(QString())).errMessage.value_or(QString());
    // The failure message names the object key on its own line; it is captured to look up the
    // stored object.
    const QRegularExpressionMatch named = QRegularExpression(u"\n 对象: (velmora/again/\\S+)\n"_s).match(message);
    ASSERT_TRUE(named.hasMatch()) << message.toStdString();
    const QString key = named.captured(1);
    ASSERT_TRUE(peer.object(key).has_value()) << "the bytes did arrive";

    // Each fast upload returns its JobRun and only the peer requests made during that run, taken
    // from the count noted before it.
    auto fastUpload = [&] {
        record->fastUploadApkPath = apk;
        record->jobSetting =
            std::make_shared<PackageSetting>(QString(), apk, std::nullopt, tavikzorbe(), std::nullopt, nullptr);
        const std::size_t before = peer.requests().size();
        const JobRun job = run(vm, record);
        const std::vector<ZorbePeer::Request> all = peer.requests();
        return std::pair{job,
                         std::vector<ZorbePeer::Request>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end())};
    };
    auto methods = [](const std::vector<ZorbePeer::Request>& requests) {
        QStringList out;
        for (const ZorbePeer::Request& request : requests) {
            out.append(QString::fromStdString(request.method) + u' ' + QString::fromStdString(request.target));
        }
        return out;
    };
    // The request target is percent-encoded except for '/', the form in which the peer records it.
    const QString keyTarget = QString::fromUtf8(QUrl::toPercentEncoding(key, "/"));

    // Same bytes: one signed HEAD, no body sent, and the build recorded with the stored object's address.
    auto [same, sameRequests] = fastUpload();
    // With unchanged bytes the whole exchange is one HEAD on the earlier key, and no PUT is sent.
    EXPECT_EQ(methods(sameRequests), QStringList{u"HEAD /"_s + keyTarget});
    JobHistoryEntityPtr entry = lastEntry(record);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    EXPECT_EQ(entry->jobType, u"上传"_s);
    EXPECT_EQ(readInfo(entry->jobResult.value_or(QString())).buildQRCodeURL, peer.endpoint() + u'/' + key);
    EXPECT_TRUE(same.log.contains(u"对象存储中已有相同的文件 "_s + key + u"，不再重复上传"_s))
        << same.log.join(u'|').toStdString();

    // The APK was built again: the stored object holds other bytes, so it is sent, under a new key.
    QFile rebuilt(apk);
    ASSERT_TRUE(rebuilt.open(QIODevice::Append));
    // "rebuilt\n" adds 8 bytes, which is why the stored object is later expected to be 8 bytes
    // smaller than the APK.
    rebuilt.write("rebuilt\n");
    rebuilt.close();
    auto [other, otherRequests] = fastUpload();
    const QStringList sent = methods(otherRequests);
    ASSERT_EQ(sent.size(), 2) << sent.join(u'|').toStdString();
    EXPECT_EQ(sent.at(0), u"HEAD /"_s + keyTarget);
    EXPECT_TRUE(sent.at(1).startsWith(u"PUT /velmora/again/"_s)) << sent.at(1).toStdString();
    // The new bytes go to a new key, so the earlier object keeps its content.
    EXPECT_NE(sent.at(1), u"PUT /"_s + keyTarget) << "the earlier object is not overwritten";
    entry = lastEntry(record);
    ASSERT_EQ(entry->success, true);
    EXPECT_TRUE(other.log.contains(u"对象存储中的文件 "_s + key + u" 与本地apk不同"_s))
        << other.log.join(u'|').toStdString();
    EXPECT_TRUE(other.log.contains(u"对象存储中没有相同的文件，重新上传"_s));
    EXPECT_EQ(peer.object(key)->size, QFileInfo(apk).size() - 8) << "the first object is unchanged";
}

// After a pgy upload that failed only at the gateway, a fast upload first asks about the earlier
// build key. It reuses that build only when the service reports it as published; otherwise it
// uploads again and gets a new key.
TEST_F(WorkshopJobs, PgyFastUploadReusesAnEarlierFailedUploadOnlyWhenItsBuildIsPublished)
{
    PgyPeer peer("pgy-key");
    setSetting(EnvKeys::pgyApiKey, u"pgy-key"_s);
    setSetting(EnvKeys::pgyApiHost, peer.base());
    setSetting(EnvKeys::pgyWebHost, u"http://127.0.0.1:9"_s);
    WorkShopVm vm;
    auto record = activated(vm, u"pgyagain"_s);
    record->jobSetting = packageSetting(u"app/build/outputs/apk/release/"_s, pgy());
    // The service keeps the file but a gateway gives up on the answer.
    peer.setUploadStatus(504);
    run(vm, record);
    peer.setUploadStatus(204);

    const JobHistoryEntityPtr failed = lastEntry(record);
    ASSERT_EQ(failed->success, false);
    const QString message = readInfo(failed->jobResult.value_or(QString())).errMessage.value_or(QString());
    const QString key = QString::fromStdString(peer.issuedKey());
    ASSERT_TRUE(message.contains(u"\n pgy构建: "_s + key + u"\n"_s)) << message.toStdString();

    const QString apk = workDir(u"pgyagain"_s) + u"app/build/outputs/apk/release/app-release.apk"_s;
    // Sets the build-query answers for this run and returns the JobRun with the peer events that
    // run caused, each buildInfo event followed by the buildKey it asked about.
    auto fastUpload = [&](std::vector<PgyPeer::BuildInfoStep> steps) {
        peer.setBuildInfoSteps(std::move(steps));
        record->fastUploadApkPath = apk;
        record->jobSetting =
            std::make_shared<PackageSetting>(QString(), apk, std::nullopt, pgy(), std::nullopt, nullptr);
        const std::size_t before = peer.events().size();
        const JobRun job = run(vm, record);
        QStringList seen;
        const std::vector<PgyPeer::Event> all = peer.events();
        for (auto event = all.begin() + static_cast<std::ptrdiff_t>(before); event != all.end(); ++event) {
            QString line = QString::fromStdString(event->what);
            for (const auto& [name, value] : event->query) {
                if (name == "buildKey") {
                    line += u' ' + QString::fromStdString(value);
                }
            }
            seen.append(line);
        }
        return std::pair{job, seen};
    };
    // When the earlier build is not reused, the events are a query on the asked key, a token
    // request, the upload, then a query on the newly issued key.
    const auto sentAgain = [&](const QString& askedKey) {
        return QStringList{u"buildInfo "_s + askedKey, u"token"_s, u"upload"_s,
                           u"buildInfo "_s + QString::fromStdString(peer.issuedKey())};
    };

    struct Case
    {
        const char* name;
        std::vector<PgyPeer::BuildInfoStep> steps;
        bool unknownKey;
        bool reused;
    };
    // A busy answer followed by 0 means the earlier build is still publishing, so it is uploaded
    // again; the 0 answers the query on the new key. An unknown key is not reused either. A
    // published build is reused.
    const std::vector<Case> cases{
        {"still publishing", {{200, PgyUploadUtil::kBusyCode}, {200, 0}}, false, false},
        {"unknown to the service", {{200, 0}}, true, false},
        {"published", {{200, 0}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString asked = c.unknownKey ? u"b0-never-issued"_s : key;
        // Rewrites the failed entry's text in place so it names the case's key. The key is swapped
        // back after the run so the next case sees the original; for the published case both
        // replacements change nothing.
        failed->jobResult = failed->jobResult->replace(key, asked);
        const std::size_t uploadsBefore = peer.uploads().size();
        auto [job, seen] = fastUpload(c.steps);
        failed->jobResult = failed->jobResult->replace(asked, key);

        const JobHistoryEntityPtr entry = lastEntry(record);
        ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
        EXPECT_EQ(entry->jobType, u"上传"_s);
        EXPECT_EQ(stageNames(entry), kPgyStages);
        const MyAppInfo info = readInfo(entry->jobResult.value_or(QString()));
        if (c.reused) {
            // Reuse means a single query and no upload, with the earlier key recorded as the build
            // key.
            EXPECT_EQ(seen, QStringList{u"buildInfo "_s + key}) << "one question, nothing sent";
            EXPECT_EQ(peer.uploads().size(), uploadsBefore);
            EXPECT_EQ(info.buildKey, key);
            EXPECT_TRUE(job.log.contains(u"pgy中之前上传的构建 "_s + key + u" 已发布，不再重复上传"_s))
                << job.log.join(u'|').toStdString();
        } else {
            EXPECT_EQ(seen, sentAgain(asked));
            ASSERT_EQ(peer.uploads().size(), uploadsBefore + 1);
            EXPECT_EQ(peer.uploads().back().status, 204);
            // A new upload records the peer's newly issued key, which differs from the earlier
            // one.
            EXPECT_EQ(info.buildKey, QString::fromStdString(peer.issuedKey()));
            EXPECT_NE(info.buildKey, key);
            EXPECT_TRUE(job.log.contains(u"pgy中没有已发布的之前上传的构建，重新上传"_s))
                << job.log.join(u'|').toStdString();
        }
    }
}

} // namespace
} // namespace velmora::test
