#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "cli_fixture.h"
#include "store/box/box.h"
#include "store/project_record/project_record_operator.h"
#include "support/process_probe.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

TEST_F(CliEndToEnd, CancelEndsARunningPackagingOfAnotherCommandLineWithItsWholeTree)
{
    configure(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s);
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode, 0);
    ASSERT_EQ(cli({u"activate"_s, m_url, u"main"_s}).exitCode, 0);
    // Nothing runs yet: nobody to ask.
    const CliRun early = cli({u"cancel"_s, m_url, u"main"_s});
    // Exit code 2 is the refusal code: no job is running or queued yet, so there is nothing to
    // cancel.
    EXPECT_EQ(early.exitCode, 2);
    EXPECT_TRUE(early.err.contains(u"没有正在执行或排队的作业"_s)) << early.err.toStdString();

    QProcess packaging;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These are the same shortened timings that cli() sets, plus a processStopGrace of 300 ms,
    // which only this run gets.
    env.insert(u"VELMORA_TIMINGS"_s, u"queuePollInterval=50,failedRetryPause=100,processStopGrace=300"_s);
    env.insert(u"VELMORA_FIXTURE_GRADLE_TREE"_s, u"1"_s);
    packaging.setProcessEnvironment(env);
    packaging.setWorkingDirectory(m_root.path());
    packaging.start(kCli, {u"--data-dir"_s, m_data, u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s,
                           u"--platform"_s, u"zorbe"_s, u"--apk-location"_s, u"app/build/outputs/apk/debug"_s});
    ASSERT_TRUE(packaging.waitForStarted(30000));
    // The four ids are only written once the build has started, so the wait allows 60 s for
    // cloning and the stages before it.
    const QList<qint64> pids = waitForPids(m_workspace + u"/demo/main/demo/tree.pids"_s, 4, 60000);
    ASSERT_EQ(pids.size(), 4) << QString::fromUtf8(packaging.readAllStandardError()).toStdString();

    const CliRun cancelled = cli({u"cancel"_s, m_url, u"main"_s});
    EXPECT_EQ(cancelled.exitCode, 0) << cancelled.err.toStdString();
    EXPECT_EQ(cancelled.out, QStringList{u"已取消正在执行的作业: "_s + m_url + u" main"_s});
    // All four ids, not just the packaging process, must be gone within 2 s of the cancel
    // returning.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stillRunning(pids).isEmpty(); }, 2000))
        << stillRunning(pids).size() << " of 4 still running after 2 s";

    // Its end may have been seen already while the test waited for the tree.
    ASSERT_TRUE(packaging.state() == QProcess::NotRunning || packaging.waitForFinished(30000));
    EXPECT_EQ(packaging.exitStatus(), QProcess::NormalExit);
    // A cancelled job counts as a failed job, so the packaging process ends normally with exit
    // code 1 rather than being killed.
    EXPECT_EQ(packaging.exitCode(), 1);
    const QString out = QString::fromUtf8(packaging.readAllStandardOutput());
    EXPECT_TRUE(out.contains(u"[失败] 任务 demo 已取消"_s)) << out.toStdString();

    const ProjectRecordEntityPtr record = storedProject(u"main"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    const JobHistoryEntityPtr last = record->jobHistoryList->last();
    EXPECT_EQ(last->jobResult.value_or(QString()), u"打包已取消"_s);
    EXPECT_EQ(last->jobType.value_or(QString()), u"打包"_s);
    EXPECT_EQ(record->jobRunning, false);
    // storedProject left the stores open in this process, and a velmora-cli run refuses stores
    // held elsewhere with exit code 2. Closing them makes sure the final 2 comes from there being
    // no job.
    BoxStorage::closeAll();

    // The command line that ran the job is gone, and its socket with it.
    const CliRun late = cli({u"cancel"_s, m_url, u"main"_s});
    EXPECT_EQ(late.exitCode, 2) << late.out.join(u'\n').toStdString();
}

} // namespace
} // namespace velmora::test
