/*
 * Tests that cancelling a WorkShopVm job ends a running build's whole process tree, takes a queued
 * project out of the queue without a trace, and cuts a retry pause short, and that each job end is
 * announced once. Each test stores projects with the fixture helpers, queues them on a fresh
 * WorkShopVm and waits for the pid files the Gradle fixture writes in the clone. It then calls
 * cancelJob and checks the in-memory record, the stored record, the stage list and the spied
 * signals. The VELMORA_FIXTURE_GRADLE_TREE and VELMORA_FIXTURE_GRADLE_DAEMON variables and
 * GRADLE_USER_HOME steer the fixture wrapper, and TearDown clears them so later tests start from a
 * plain build.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <chrono>

#include <gtest/gtest.h>
#include <signal.h>

#include "core/command_util.h"
#include "core/process_tree.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "support/process_probe.h"
#include "workshop_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class WorkshopCancel : public WorkshopJobTest
{
protected:
    // Process environment variables outlive a test within the same binary, so each one a test may
    // set with qputenv is removed here before the base teardown runs.
    void TearDown() override
    {
        qunsetenv("VELMORA_FIXTURE_GRADLE_TREE");
        qunsetenv("VELMORA_FIXTURE_GRADLE_DAEMON");
        qunsetenv("GRADLE_USER_HOME");
        WorkshopTest::TearDown();
    }

    // Builds a project with a full package setting and inserts it. The setting has an update text,
    // the release APK folder, the assembleRelease task, the tavikzorbe platform, no merge branches
    // and m_java for both JDK fields. EXPECT is used rather than ASSERT because GoogleTest's fatal
    // assertions need a void function.
    ProjectRecordEntityPtr stored(const QString& name, const QString& url, const QString& branch)
    {
        auto record = makeProject(name, url, branch);
        record->jobSetting = std::make_shared<PackageSetting>(u"修复若干问题"_s, u"app/build/outputs/apk/release/"_s,
                                                              u"assembleRelease"_s, tavikzorbe(), QStringList(),
                                                              std::make_shared<EnvCheckResultEntity>(m_java, m_java));
        EXPECT_TRUE(ProjectRecordOperator::insert(record));
        return record;
    }

    // A project whose activation fails at once: its address leads nowhere.
    ProjectRecordEntityPtr failing(const QString& name)
    {
        // The record still gets the full package setting from stored(), so only its address
        // decides that the job fails.
        return stored(name, m_tmp.path() + u"/missing/"_s + name + u".git"_s, u"main"_s);
    }

    static int historySize(const ProjectRecordEntityPtr& record)
    {
        // A record that has never run has no history list and counts as 0, so callers can compare
        // before and after without a null check.
        return record->jobHistoryList ? static_cast<int>(record->jobHistoryList->size()) : 0;
    }
};

// The first enqueue runs the activation, because preCheckOk is still false. The second enqueue of
// the same record runs the build that gets cancelled. entriesBefore holds the activation's history
// count.
TEST_F(WorkshopCancel, CancelledBuildEndsItsWholeProcessTreeIsRecordedAndTheQueueGoesOn)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    auto project = stored(u"demo"_s, remote.url(), u"main"_s);
    ASSERT_TRUE(vm.enqueue(project));
    ASSERT_TRUE(waitIdle(vm));
    ASSERT_TRUE(project->preCheckOk) << "the activation before the build failed";
    const int entriesBefore = historySize(project);

    // A retry is allowed, so the cancel must also drop it.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"2"_s);
    // These make the fixture wrapper start a four-process tree and a separate daemon, whose ids
    // land in tree.pids and daemon.pids.
    qputenv("VELMORA_FIXTURE_GRADLE_TREE", "1");
    qputenv("VELMORA_FIXTURE_GRADLE_DAEMON", "1");
    // A Gradle user home of the test's own, which does not keep the daemon.
    qputenv("GRADLE_USER_HOME", (m_tmp.path() + u"/gradle-home"_s).toUtf8());
    // A second project waits behind the build, so the test can see the queue move on after the
    // cancel.
    auto next = failing(u"next"_s);
    // The spy is attached before the build is queued so it catches the cancelled build's
    // jobFinished.
    QSignalSpy finished(&vm, &WorkShopVm::jobFinished);
    ASSERT_TRUE(vm.enqueue(project));
    ASSERT_TRUE(vm.enqueue(next));
    // The clone lives at workspace/name/branch/name, so the pid file sits in the demo project's
    // main-branch checkout.
    const QString pidFile = m_workspace + u"/demo/main/demo/tree.pids"_s;
    // waitForPids polls for up to 30000 ms until the file lists four ids, so the whole tree is up
    // before the cancel is sent.
    const QList<qint64> pids = waitForPids(pidFile, 4, 30000);
    ASSERT_EQ(pids.size(), 4) << "the wrapper, its sleeper, its child and its grandchild";
    const QList<qint64> daemon = waitForPids(m_workspace + u"/demo/main/demo/daemon.pids"_s, 1, 30000);
    ASSERT_EQ(daemon.size(), 1) << "the stand-in daemon, outside the build's process group";
    ASSERT_EQ(vm.runningProject(), project);
    // Index 7 is the eighth package stage, the APK build. Checking it is executing shows the
    // cancel lands while the build command runs.
    ASSERT_EQ(vm.taskStageList().at(7)->stageName, u"生成apk"_s);
    EXPECT_EQ(vm.taskStageList().at(7)->stageStatue, StageStatue::executing);

    // cancelJob only returns cancellingRunning here, and the actual teardown happens
    // asynchronously, hence the waits that follow.
    EXPECT_EQ(vm.cancelJob(project->gitUrl, project->branch), WorkShopVm::CancelOutcome::cancellingRunning);
    // The grandchild ignores the terminate signal; the kill signal follows after the grace period.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillRunning(pids + daemon).isEmpty(); }, 2000))
        << stillRunning(pids + daemon).size() << " of 5 still running after 2 s";
    // The command registry must hold no process afterwards, not even the dropped retry.
    EXPECT_TRUE(CommandUtil::getInstance().allProcess().empty());

    // The cancel must not stall the queue: the failing project behind it becomes the running one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.runningProject() == next; }, 5000)) << "the next project did not start";
    ASSERT_EQ(historySize(project), entriesBefore + 1);
    const JobHistoryEntityPtr entry = project->jobHistoryList->last();
    EXPECT_EQ(entry->jobResult, u"打包已取消"_s);
    EXPECT_EQ(entry->jobType, u"打包"_s);
    EXPECT_EQ(entry->success, false);
    // The recorded stages stop at the APK build: the APK check and the final properties restore of
    // a full build are not recorded.
    EXPECT_EQ(
        stageNames(entry),
        (QStringList{u"恢复gradle.properties"_s, u"列出所有分支"_s, u"工程同步"_s, u"同步远程仓库"_s, u"合并其他分支"_s,
                     u"修改 gradle.properties文件 以指定Java环境"_s, u"获取git记录"_s, u"生成apk"_s}));
    EXPECT_EQ(entry->stageRecordList->last()->success, false);
    EXPECT_EQ(entry->stageRecordList->last()->executeLog, u"已取消"_s);
    EXPECT_EQ(project->jobRunning, false);
    // The stored copy must carry the cancelled result too, so the cancel is persisted and not only
    // applied to the shared record.
    const auto inStore = ProjectRecordOperator::find(project->gitUrl, project->branch);
    ASSERT_TRUE(inStore);
    EXPECT_EQ(inStore->jobHistoryList->last()->jobResult, u"打包已取消"_s);
    ASSERT_GE(finished.size(), 1);
    // jobFinished carries the project name, the job type and a false success flag for a cancelled
    // build.
    EXPECT_EQ(finished.first(), (QVariantList{u"demo"_s, u"打包"_s, false}));

    // Waits for the next project to end so that a late retry of the build would already have
    // rewritten the pid file.
    ASSERT_TRUE(waitIdle(vm));
    // No second attempt of the build was made: the wrapper wrote its four ids once.
    EXPECT_EQ(pidsInFile(pidFile).size(), 4);
    EXPECT_EQ(historySize(project), entriesBefore + 1);
    // The failing project got exactly its single activation entry.
    EXPECT_EQ(historySize(next), 1);
}

// Writing org.gradle.daemon=true into the test's own GRADLE_USER_HOME marks the daemon as one the
// user keeps. The cancel must then end the four build processes and leave the daemon alive.
TEST_F(WorkshopCancel, CancelSparesTheGradleDaemonTheUserKeeps)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    auto project = stored(u"demo"_s, remote.url(), u"main"_s);
    ASSERT_TRUE(vm.enqueue(project));
    ASSERT_TRUE(waitIdle(vm));
    ASSERT_TRUE(project->preCheckOk) << "the activation before the build failed";

    const QString home = m_tmp.path() + u"/gradle-home"_s;
    QDir().mkpath(home);
    QFile properties(home + u"/gradle.properties"_s);
    ASSERT_TRUE(properties.open(QIODevice::WriteOnly));
    properties.write("org.gradle.daemon=true\n");
    properties.close();
    qputenv("GRADLE_USER_HOME", home.toUtf8());
    qputenv("VELMORA_FIXTURE_GRADLE_TREE", "1");
    qputenv("VELMORA_FIXTURE_GRADLE_DAEMON", "1");
    // Only this project is queued here, so after the cancel the workshop goes idle without
    // starting anything else.
    ASSERT_TRUE(vm.enqueue(project));
    const QList<qint64> pids = waitForPids(m_workspace + u"/demo/main/demo/tree.pids"_s, 4, 30000);
    ASSERT_EQ(pids.size(), 4);
    const QList<qint64> daemon = waitForPids(m_workspace + u"/demo/main/demo/daemon.pids"_s, 1, 30000);
    ASSERT_EQ(daemon.size(), 1);

    ASSERT_EQ(vm.cancelJob(project->gitUrl, project->branch), WorkShopVm::CancelOutcome::cancellingRunning);
    // Only the four tree ids are awaited here; the daemon is checked separately below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillRunning(pids).isEmpty(); }, 2000))
        << stillRunning(pids).size() << " of 4 still running after 2 s";
    ASSERT_TRUE(waitIdle(vm));
    // Also past the kill signal that follows the grace period.
    EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() == 0; }, 30000));
    // stillRunning returns the live subset, so equality with the full list means the daemon
    // survived.
    EXPECT_EQ(stillRunning(daemon), daemon) << "the daemon the user keeps was ended";
    ::kill(static_cast<pid_t>(daemon.first()), SIGKILL);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillRunning(daemon).isEmpty(); }, 5000));
}

// Cancelling a queued project removes it from the queue, leaves no history entry and lets the
// running and following projects finish normally.
TEST_F(WorkshopCancel, QueuedProjectLeavesTheQueueAndNothingIsRecorded)
{
    // One retry with a long pause keeps the first project running for a while.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    // With one retry, the running project fails, pauses 1500 ms and fails again, which leaves time
    // to cancel the others while they are still queued.
    timings().failedRetryPause = 1500ms;
    WorkShopVm vm;
    auto running = failing(u"alpha"_s);
    auto queued = failing(u"beta"_s);
    auto after = failing(u"gamma"_s);
    ASSERT_TRUE(vm.enqueue(running));
    // The others are queued only once alpha runs, so beta is queued rather than started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.runningProject() == running; }, 5000));
    ASSERT_TRUE(vm.enqueue(queued));
    ASSERT_TRUE(vm.enqueue(after));

    QSignalSpy changed(&vm, &WorkShopVm::changed);
    // Removing beta leaves only gamma in the queue and emits changed at least once.
    EXPECT_EQ(vm.cancelJob(queued->gitUrl, queued->branch), WorkShopVm::CancelOutcome::removedFromQueue);
    EXPECT_EQ(vm.getQueueList(), QList<ProjectRecordEntityPtr>{after});
    EXPECT_GE(changed.size(), 1);
    // A second cancel of the same project finds nothing. A matching address with another branch is
    // not found either, so a job is identified by the address and branch pair.
    EXPECT_EQ(vm.cancelJob(queued->gitUrl, queued->branch), WorkShopVm::CancelOutcome::notFound);
    EXPECT_EQ(vm.cancelJob(running->gitUrl, u"other"_s), WorkShopVm::CancelOutcome::notFound);
    EXPECT_EQ(vm.runningProject(), running);

    ASSERT_TRUE(waitIdle(vm));
    EXPECT_EQ(historySize(queued), 0);
    EXPECT_EQ(queued->jobRunning, false);
    const auto inStore = ProjectRecordOperator::find(queued->gitUrl, queued->branch);
    ASSERT_TRUE(inStore);
    // The stored record must have no history list or an empty one: nothing was written for the
    // removed project.
    EXPECT_FALSE(inStore->jobHistoryList && !inStore->jobHistoryList->isEmpty());
    // The others ran as usual.
    EXPECT_EQ(historySize(running), 1);
    EXPECT_EQ(historySize(after), 1);
}

// The retry pause is 60 s, so a job that ends within 5 s proves the cancel interrupts the pause
// instead of waiting it out.
TEST_F(WorkshopCancel, CancelDuringARetryPauseEndsTheActivationAtOnce)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"3"_s);
    timings().failedRetryPause = 60s;
    WorkShopVm vm;
    auto project = failing(u"paused"_s);
    QStringList log;
    // The log is collected from the start so the test can see when the first attempt failed and
    // later count the stage starts.
    QObject::connect(&vm, &WorkShopVm::logLineAdded, &vm, [&](const QString& line) { log.append(line); });
    ASSERT_TRUE(vm.enqueue(project));
    // Waits for the log line that announces the pause before the next attempt; the cancel must
    // fall inside that pause.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::any_of(log.cbegin(), log.cend(), [](const QString& l) { return l.contains(u"30秒后"_s); }); },
        10000))
        << "the first attempt did not fail";

    QElapsedTimer clock;
    clock.start();
    // The timer starts just before the cancel, so it measures only the time the cancel takes to
    // end the job.
    EXPECT_EQ(vm.cancelJob(project->gitUrl, project->branch), WorkShopVm::CancelOutcome::cancellingRunning);
    ASSERT_TRUE(waitIdle(vm, 5000)) << "the pause before the retry was not cut short";
    EXPECT_LT(clock.elapsed(), 5000);
    const JobHistoryEntityPtr entry = project->jobHistoryList->last();
    EXPECT_EQ(entry->jobResult, u"激活已取消"_s);
    EXPECT_EQ(entry->jobType, u"激活"_s);
    // The failed first attempt's stage is recorded once, as cancelled.
    EXPECT_EQ(entry->stageRecordList->size(), 2) << stageNames(entry).join(u", "_s).toStdString();
    EXPECT_EQ(entry->stageRecordList->last()->executeLog, u"已取消"_s);
    EXPECT_FALSE(project->preCheckOk);
    // Two start lines belong to the two recorded stages; a third would be a retry started after
    // the cancel.
    EXPECT_EQ(std::count_if(log.cbegin(), log.cend(), [](const QString& l) { return l.contains(u"执行开始"_s); }), 2)
        << "a retry ran after the cancel";
}

// jobEnded fires once per job with name, job type and result text, in order: a successful
// activation, a failed activation, then a cancelled build.
TEST_F(WorkshopCancel, EveryEndOfAJobIsAnnouncedOnceWithItsOutcome)
{
    const GitRemote remote(m_remotes, {});
    WorkShopVm vm;
    QSignalSpy ended(&vm, &WorkShopVm::jobEnded);
    auto good = stored(u"good"_s, remote.url(), u"main"_s);
    auto bad = failing(u"bad"_s);
    ASSERT_TRUE(vm.enqueue(good));
    ASSERT_TRUE(vm.enqueue(bad));
    ASSERT_TRUE(waitIdle(vm));
    ASSERT_TRUE(good->preCheckOk);

    // A build that is cancelled while its Gradle wrapper hangs.
    qputenv("VELMORA_FIXTURE_GRADLE_TREE", "1");
    // good is activated by now, so this enqueue runs a build, and the tree variable makes that
    // build hang.
    ASSERT_TRUE(vm.enqueue(good));
    ASSERT_EQ(waitForPids(m_workspace + u"/demo/main/demo/tree.pids"_s, 4, 30000).size(), 4);
    ASSERT_EQ(vm.cancelJob(good->gitUrl, good->branch), WorkShopVm::CancelOutcome::cancellingRunning);
    ASSERT_TRUE(waitIdle(vm));
    // Nothing more arrives later, from the dropped attempt say.
    QTest::qWait(300);

    const QList<QVariantList> expected{
        {u"good"_s, u"激活"_s, u"激活成功"_s},
        {u"bad"_s, u"激活"_s, u"激活失败"_s},
        {u"good"_s, u"打包"_s, u"打包已取消"_s},
    };
    // Comparing the whole list checks the order and that each job ended exactly once.
    EXPECT_EQ(QList<QVariantList>(ended.cbegin(), ended.cend()), expected);
}

} // namespace
} // namespace velmora::test
