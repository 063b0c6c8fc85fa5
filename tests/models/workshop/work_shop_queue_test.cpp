/*
 * Tests WorkShopVm's project queue, its workspace-bound directory deletion and its timestamped
 * log, against a fixture whose workspace root lies in a temporary folder. Each queued project
 * points at a repository address that does not exist, so its job fails without any real cloning.
 * timings() shortens retry pauses and poll intervals so runs stay quick. Table-driven tests check
 * enqueue and deleteDirectory row by row, and SCOPED_TRACE names the row that failed.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include <gtest/gtest.h>

#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "workshop_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

class WorkshopQueue : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // deleteDirectory measures paths against this root, and the delete test rebuilds the same
        // path as root.
        setSetting(EnvKeys::envWorkspaceRootKey, m_tmp.path() + u"/ws"_s);
        setSetting(EnvKeys::envGitKey, u"git"_s);
    }

    // A project whose activation fails at once: its address leads nowhere.
    ProjectRecordEntityPtr failingProject(const QString& name, const QString& branch)
    {
        auto record = makeProject(name, m_tmp.path() + u"/missing/"_s + name + u".git"_s, branch);
        // Only the jdk check result is set, with its path under the temp folder; the other setting
        // fields stay empty.
        record->jobSetting = std::make_shared<PackageSetting>(
            std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
            std::make_shared<EnvCheckResultEntity>(u"jdk"_s, m_tmp.path() + u"/jdk/bin/java"_s));
        // The record is stored through ProjectRecordOperator before it is returned.
        ProjectRecordOperator::insert(record);
        return record;
    }

    TempDir m_tmp;
};

TEST_F(WorkshopQueue, RefusesDuplicatesOfQueuedAndRunningProjects)
{
    // One retry with a long pause keeps the first project running for a while.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    // With one retry and this pause, alpha stays running long enough for every row below to meet
    // it as the running project.
    timings().failedRetryPause = 1500ms;
    WorkShopVm vm;
    auto running = failingProject(u"alpha"_s, u"main"_s);
    ASSERT_TRUE(vm.enqueue(running));
    ASSERT_TRUE(QTest::qWaitFor([&] { return vm.runningProject() == running; }, 5000));
    EXPECT_EQ(running->jobRunning, true);
    EXPECT_EQ(vm.projectNameText(), u"alpha"_s);

    auto queued = failingProject(u"beta"_s, u"main"_s);
    struct Row
    {
        const char* name;
        ProjectRecordEntityPtr record;
        bool accepted;
    };
    // Duplicates are judged by address and branch, checked against both the queue and the running
    // project. Rows two, three and five are refused, and row four is accepted only because its
    // branch differs.
    const Row rows[] = {
        {"new project", queued, true},
        {"the very same object again", queued, false},
        {"another object, same address and branch", makeProject(u"beta copy"_s, queued->gitUrl, u"main"_s), false},
        {"same address, another branch", makeProject(u"beta dev"_s, queued->gitUrl, u"dev"_s), true},
        {"equal to the running project", makeProject(u"alpha copy"_s, running->gitUrl, u"main"_s), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(vm.enqueue(row.record), row.accepted);
    }
    // Only beta and beta dev were accepted, and they stay in the order they were added.
    EXPECT_EQ(vm.getQueueList().size(), 2);
    EXPECT_EQ(vm.getQueueList().first(), queued);
    EXPECT_TRUE(vm.queryListNotEmpty());
    EXPECT_TRUE(waitIdle(vm));
}

TEST_F(WorkshopQueue, NextProjectStartsWithinATickAfterTheJobEnds)
{
    timings().queuePollInterval = 300ms;
    WorkShopVm vm;
    auto first = failingProject(u"first"_s, u"main"_s);
    auto second = failingProject(u"second"_s, u"main"_s);
    QElapsedTimer clock;
    clock.start();
    qint64 firstEnded = -1;
    qint64 secondTaken = -1;
    // context is declared after vm, so it is destroyed first, and the lambdas that capture locals
    // by reference are disconnected before vm goes away.
    QObject context;
    QObject::connect(&vm, &WorkShopVm::jobFinished, &context, [&](const QString& name) {
        if (name == u"first"_s) {
            firstEnded = clock.elapsed();
            // Right after the end the stage list and the log are empty.
            EXPECT_TRUE(vm.taskStageList().isEmpty());
            EXPECT_TRUE(vm.execLog().isEmpty());
            EXPECT_TRUE(vm.isIdle());
        }
    });
    QObject::connect(&vm, &WorkShopVm::changed, &context, [&] {
        // Only the first change that shows second as running is recorded; later changes leave the
        // time as it is.
        if (secondTaken < 0 && vm.runningProject() == second) {
            secondTaken = clock.elapsed();
        }
    });
    ASSERT_TRUE(vm.enqueue(first));
    ASSERT_TRUE(vm.enqueue(second));
    ASSERT_TRUE(waitIdle(vm));
    ASSERT_GE(firstEnded, 0);
    ASSERT_GE(secondTaken, firstEnded);
    EXPECT_LE(secondTaken - firstEnded, 300 + 400) << "taken by the first tick after the end";
    // The history keeps the stage records the job produced.
    ASSERT_TRUE(first->jobHistoryList.has_value());
    // The history holds only these two stages, because cloning from the missing address ends the
    // job.
    EXPECT_EQ(stageNames(first->jobHistoryList->last()), (QStringList{u"参数准备"_s, u"工程克隆"_s}));
}

TEST_F(WorkshopQueue, DeleteDirectoryStaysStrictlyInsideTheWorkspace)
{
    const QString root = m_tmp.path() + u"/ws"_s;
    const QString outside = m_tmp.path() + u"/outside"_s;
    QDir().mkpath(root + u"/demo/main/demo/src"_s);
    QFile(root + u"/demo/main/demo/src/a.txt"_s).open(QIODevice::WriteOnly);
    QDir().mkpath(outside);
    QFile(outside + u"/keep.txt"_s).open(QIODevice::WriteOnly);
    QFile(root + u"/keep.txt"_s).open(QIODevice::WriteOnly);
    // This link inside the workspace leads to outside; deleting through it must be refused.
    ASSERT_TRUE(QFile::link(outside, root + u"/linked"_s));

    struct Row
    {
        const char* name;
        QString path;
        bool allowed;
    };
    // The root itself is refused, and so is any path with "." or ".." segments, even one that
    // resolves inside. A folder that does not exist but lies inside is accepted, and %2F is kept
    // as literal text.
    const Row rows[] = {
        {"missing folder inside", root + u"/demo/feature%2Fx"_s, true},
        {"the workspace itself", root, false},
        {"the workspace with a separator", root + u"/"_s, false},
        {"dots below the workspace", root + u"/demo/.."_s, false},
        {"dots naming the parent", root + u"/../outside"_s, false},
        {"a single dot", root + u"/./demo"_s, false},
        {"another folder", outside, false},
        {"a link leading outside", root + u"/linked"_s, false},
        {"a branch folder with content", root + u"/demo/main"_s, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<void> deleted = WorkShopVm::deleteDirectory(row.path);
        EXPECT_EQ(deleted.ok(), row.allowed) << (deleted.ok() ? "" : deleted.error().toStdString());
        // Both keep files must survive every row, allowed or refused, so no deletion reaches the
        // root's own files or the outside folder.
        EXPECT_TRUE(QFileInfo::exists(outside + u"/keep.txt"_s));
        EXPECT_TRUE(QFileInfo::exists(root + u"/keep.txt"_s));
    }
    // Only the branch folder is removed; its parent demo stays.
    EXPECT_FALSE(QFileInfo::exists(root + u"/demo/main"_s));
    EXPECT_TRUE(QFileInfo::exists(root + u"/demo"_s));

    // With the workspace setting empty, even a path that was accepted before is refused.
    setSetting(EnvKeys::envWorkspaceRootKey, QString());
    EXPECT_FALSE(WorkShopVm::deleteDirectory(u"/demo/main"_s).ok()) << "no workspace, no deletion";
}

TEST_F(WorkshopQueue, LogLinesCarryTheTimeExceptEmptyOnes)
{
    WorkShopVm vm;
    QSignalSpy added(&vm, &WorkShopVm::logLineAdded);
    QSignalSpy scrolled(&vm, &WorkShopVm::scrollLogToBottom);
    // A line with text gets a yyyy-MM-dd HH:mm:ss stamp and eight spaces. An empty string stays
    // empty, while a string of only newlines is still stamped.
    vm.addNewLogLine(u"clone成功"_s);
    vm.addNewLogLine(QString());
    vm.addNewLogLine(u"\n\n\n"_s);
    ASSERT_EQ(vm.execLog().size(), 3);
    static const QRegularExpression stamped(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {8}clone成功$"_s);
    EXPECT_TRUE(stamped.match(vm.execLog()[0]).hasMatch()) << vm.execLog()[0].toStdString();
    EXPECT_EQ(vm.execLog()[1], QString());
    EXPECT_TRUE(vm.execLog()[2].endsWith(u"        \n\n\n"_s));
    EXPECT_EQ(added.count(), 3);
    // One scroll, 300 ms after the burst began.
    EXPECT_EQ(scrolled.count(), 0);
    // The scroll is debounced: none is sent at once, one arrives within 2 s, and no second one
    // follows within 500 ms.
    EXPECT_TRUE(scrolled.wait(2000));
    EXPECT_FALSE(scrolled.wait(500));
    EXPECT_EQ(scrolled.count(), 1);
    vm.cleanLog();
    EXPECT_TRUE(vm.execLog().isEmpty());
}

} // namespace
} // namespace velmora::test
