/*
 * Tests the running window as the holder of the stores that command lines also use. A command-line
 * packaging job started while the window is open runs in the window's workshop, and reads are
 * answered while it runs. A window started while a command-line job holds the stores shows a
 * StoreWaitWindow and opens once the job ends. Cancelling that wait quits with no window. The
 * fixture builds on CliEndToEnd: startCli launches the command line with fast timings,
 * addAndActivate must run before packaging, and TearDown removes leftover windows and restores the
 * shared timings.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "app/cli/cli_fixture.h"
#include "app/cli/cli_remote.h"
#include "core/timings.h"
#include "models/ipc/control_channel.h"
#include "models/workshop/work_shop_vm.h"
#include "store/box/box.h"
#include "store/secret/secret_protector.h"
#include "support/zorbe_peer.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/router.h"
#include "ui/frame/startup.h"
#include "ui/frame/store_wait_window.h"
#include "ui/work_shop/exec_log_view.h"
#include "ui/work_shop/work_shop_page.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

class WindowHolder : public CliEndToEnd
{
protected:
    void SetUp() override
    {
        // The base set-up runs before the key path is overridden, and the base tear-down runs
        // last, so the override is always active between them.
        CliEndToEnd::SetUp();
        // The key the command lines protect the secret settings with (this test program has a name
        // of its own, hence a folder of its own otherwise).
        SecretProtector::setKeyFileOverride(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                            u"/velmora/secret.key"_s);
    }

    void TearDown() override
    {
        // Cleared first so no later test reads this test's key file.
        SecretProtector::setKeyFileOverride({});
        // Chosen before any is deleted: deleting the window also deletes top-level widgets it owns,
        // which would leave the rest of a live list dangling.
        QList<QPointer<QWidget>> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<App*>(widget) || qobject_cast<StoreWaitWindow*>(widget)) {
                windows.append(widget);
            }
        }
        // A window deleted earlier as the child of another leaves its QPointer null, and deleting
        // a null pointer does nothing, so nothing is deleted twice.
        for (const QPointer<QWidget>& window : windows) {
            delete window.data();
        }
        // The first test sets this variable in this process with qputenv; unsetting it keeps later
        // tests' builds from sleeping.
        qunsetenv("VELMORA_FIXTURE_GRADLE_SLEEP");
        // The tests change queuePollInterval and storeRetryInterval on the shared timings, so the
        // defaults are put back for the next test.
        timings() = Timings{};
        CliEndToEnd::TearDown();
    }

    RunningCli startCli(const QStringList& arguments, const QString& gradleSleep = {})
    {
        RunningCli started;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child polls its queue every 50 ms and pauses 100 ms after a failure, so the jobs and
        // their retries finish within the tests' waits.
        env.insert(u"VELMORA_TIMINGS"_s, u"queuePollInterval=50,failedRetryPause=100"_s);
        // With an empty argument the variable is not added, and the child keeps whatever the
        // system environment holds.
        if (!gradleSleep.isEmpty()) {
            env.insert(u"VELMORA_FIXTURE_GRADLE_SLEEP"_s, gradleSleep);
        }
        started.process->setProcessEnvironment(env);
        started.process->setWorkingDirectory(m_root.path());
        // Every command line is pointed at this test's data folder, with "--data-dir" placed ahead
        // of the caller's arguments.
        started.process->start(kCli, QStringList{u"--data-dir"_s, m_data} + arguments);
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only return from functions
        // returning void, and this one returns the process.
        EXPECT_TRUE(started.process->waitForStarted(30000));
        return started;
    }

    void addAndActivate()
    {
        // An ASSERT failure here returns only from this helper; the test body still goes on after
        // it.
        ASSERT_EQ(
            cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode,
            0);
        ASSERT_EQ(cli({u"activate"_s, m_url, u"main"_s}).exitCode, 0);
    }

    QStringList packageArguments() const
    {
        // The build runs the assembleDebug task and uploads to the zorbe platform, so the debug
        // variant's output folder is given as the APK location.
        return {u"package"_s,
                m_url,
                u"main"_s,
                u"--task"_s,
                u"assembleDebug"_s,
                u"--platform"_s,
                u"zorbe"_s,
                u"--apk-location"_s,
                u"app/build/outputs/apk/debug"_s};
    }

    static QStringList fieldTexts(const QWidget& page)
    {
        QStringList texts;
        // Collects the text of every line edit under the page, whichever layout it sits in, so the
        // checks can look for the project's name and URL without knowing their positions.
        for (const QLineEdit* line : page.findChildren<QLineEdit*>()) {
            texts.append(line->text());
        }
        return texts;
    }
};

TEST_F(WindowHolder, ACommandLineJobRunsInTheWindowsWorkshopAndItsLogReachesTheCommandLine)
{
    // The peer takes the key pair and bucket and keeps uploaded objects under the test's root, so
    // a finished build has a real download address.
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    configure(zorbe.endpoint(), u"http://127.0.0.1:9"_s);
    addAndActivate();

    // Matches the poll interval given to the command lines, so this process picks up queued work
    // just as fast.
    timings().queuePollInterval = std::chrono::milliseconds(50);
    // The build the window starts waits, so the workshop can be looked at while it runs.
    qputenv("VELMORA_FIXTURE_GRADLE_SLEEP", "3");
    // Passing serveCommands makes the window answer command lines that address the same data
    // folder.
    const StartupOutcome outcome = startApplication(m_data, &cli::serveCommands);
    ASSERT_FALSE(outcome.window.isNull());
    App& window = *outcome.window;
    // The workshop page is looked up only after routing to it.
    window.router().go(u"/work_shop"_s);
    auto* page = window.findChild<WorkShopPage*>();
    ASSERT_NE(page, nullptr);

    RunningCli packaging = startCli(packageArguments());
    // Waits up to 60 s until the command line reports the packaging stage as running. Because the
    // build sleeps 3 s, the checks below see the job while it is still in progress.
    ASSERT_TRUE(packaging.saw(u"生成apk: 执行中"_s, 60000)) << packaging.err.toStdString();

    // The window shows the job as its own: the project, its stages and its log.
    WorkShopVm& workshop = window.models().workShopVm();
    // The project, stage cards and log rows must all be present in the window while the command
    // line's job is running.
    ASSERT_TRUE(workshop.runningProject());
    EXPECT_EQ(workshop.runningProject()->gitUrl, m_url);
    EXPECT_TRUE(fieldTexts(*page).contains(u"demo"_s)) << fieldTexts(*page).join(u'|').toStdString();
    EXPECT_TRUE(fieldTexts(*page).contains(m_url));
    EXPECT_FALSE(page->stageCards().isEmpty());
    EXPECT_GT(page->logView()->list()->model()->rowCount(), 0);

    // Reads are answered meanwhile.
    RunningCli history = startCli({u"history"_s, m_url, u"main"_s});
    // Finishes with exit code 0 while the packaging job still occupies the workshop.
    EXPECT_EQ(history.finish(30000), 0) << history.err.toStdString();
    EXPECT_TRUE(history.out.contains(u"激活"_s)) << history.out.toStdString();

    // The finished job's output reaches the command line: the Gradle task line and the final toast
    // on standard output, and the upload stage on standard error.
    EXPECT_EQ(packaging.finish(120000), 0) << packaging.err.toStdString();
    EXPECT_TRUE(packaging.out.contains(u"> Task :app:assembleDebug"_s)) << packaging.out.toStdString();
    EXPECT_TRUE(packaging.out.contains(u"[提示] "_s)) << "the toast of the end";
    EXPECT_TRUE(packaging.out.contains(u"下载地址: "_s + zorbe.endpoint())) << packaging.out.toStdString();
    EXPECT_TRUE(packaging.err.contains(u"上传到Tavikzorbe: 完成"_s)) << packaging.err.toStdString();
    // Once the job ends, the workshop no longer has a running project.
    EXPECT_FALSE(workshop.runningProject());
    // Read through this process's store, which the window holds, so the job's history entry must
    // already be saved there.
    const ProjectRecordEntityPtr record = ProjectRecordOperator::find(m_url, u"main"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    EXPECT_EQ(record->jobHistoryList->last()->jobType.value_or(QString()), u"打包"_s);
    EXPECT_TRUE(record->jobHistoryList->last()->success.value_or(false));
}

TEST_F(WindowHolder, AWindowStartedDuringACommandLineJobWaitsAndOpensOnceItEnded)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    configure(zorbe.endpoint(), u"http://127.0.0.1:9"_s);
    addAndActivate();

    // Started before any window exists, with a 3 s build sleep, so the command line holds the
    // stores for a while.
    RunningCli packaging = startCli(packageArguments(), u"3"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A successful ping proves that the command line is up and answering on the data
            // folder's control channel before the window starts.
            return ControlChannel::request(m_data, QJsonObject{{u"op"_s, u"ping"_s}}).ok();
        },
        30000));

    // The waiting window retries the stores every 100 ms, so it opens soon after the job ends.
    // TearDown resets this value.
    timings().storeRetryInterval = std::chrono::milliseconds(100);
    // When a command line holds the stores, the result carries only a waiting window: no main
    // window and no failure dialog.
    const StartupOutcome outcome = startApplication(m_data, &cli::serveCommands);
    EXPECT_TRUE(outcome.window.isNull());
    EXPECT_TRUE(outcome.failure.isNull()) << "a command-line job is waited for, not refused";
    ASSERT_FALSE(outcome.waiting.isNull());
    EXPECT_TRUE(outcome.waiting->isVisible());
    EXPECT_EQ(outcome.waiting->messageLabel()->text(), u"命令行作业进行中…"_s);
    // The spy is attached before the job is waited for, so an emission during that wait is still
    // recorded.
    QSignalSpy opened(outcome.waiting.data(), &StoreWaitWindow::windowOpened);

    EXPECT_EQ(packaging.finish(120000), 0) << packaging.err.toStdString();
    // If the signal already came while finish was waiting, wait would time out and return false;
    // the recorded emission is accepted instead.
    ASSERT_TRUE(opened.wait(10000) || !opened.isEmpty())
        << QApplication::topLevelWidgets().size() << " " << outcome.waiting.isNull();
    // The first argument of the first emission is the opened App.
    auto* window = opened.at(0).at(0).value<App*>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The waiting window deletes itself after handing over, so its QPointer becomes null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.waiting.isNull(); }, 2000)) << "the waiting window went";
    // The stores are this window's now: what the command line's job wrote is there, and the next
    // command line is served by it.
    const ProjectRecordEntityPtr record = ProjectRecordOperator::find(m_url, u"main"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    EXPECT_EQ(record->jobHistoryList->last()->jobType.value_or(QString()), u"打包"_s);
    // A new command line now goes to the window, which holds the stores, and its history includes
    // the packaging entry.
    RunningCli history = startCli({u"history"_s, m_url, u"main"_s});
    EXPECT_EQ(history.finish(30000), 0) << history.err.toStdString();
    EXPECT_TRUE(history.out.contains(u"打包"_s)) << history.out.toStdString();
}

TEST_F(WindowHolder, CancellingTheWaitQuitsWithoutAWindow)
{
    // Both addresses point to port 9 on the loopback interface, so this test relies on no upload
    // service.
    configure(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s);
    addAndActivate();
    // A 30 s build sleep keeps the job running well past the moment the wait is cancelled.
    RunningCli packaging = startCli(packageArguments(), u"30"_s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ControlChannel::request(m_data, QJsonObject{{u"op"_s, u"ping"_s}}).ok();
        },
        30000));

    const StartupOutcome outcome = startApplication(m_data, &cli::serveCommands);
    ASSERT_FALSE(outcome.waiting.isNull());
    QPushButton* cancel = outcome.waiting->cancelButton();
    EXPECT_EQ(cancel->text(), u"取消"_s);
    // Both timers fire inside exec. The first clicks Cancel as soon as the loop starts; the second
    // ends a hung loop with 99 after 10 s, so a hang fails the test instead of blocking it.
    QTimer::singleShot(0, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
    // Cancelling ends the event loop with exit code 0.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(outcome.waiting.isNull());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_EQ(qobject_cast<App*>(widget), nullptr) << "no window was opened";
    }

    // The job goes on untouched in its own process.
    EXPECT_EQ(packaging.process->state(), QProcess::Running);
    // A separate command line cancels the job, and the packaging command line then exits with code
    // 1.
    EXPECT_EQ(cli({u"cancel"_s, m_url, u"main"_s}).exitCode, 0);
    EXPECT_EQ(packaging.finish(60000), 1);
}

} // namespace
} // namespace velmora::test
