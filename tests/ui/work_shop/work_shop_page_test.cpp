/*
 * Drives the workshop page in GoogleTest over the real WorkShopVm, EnvParamVm and settings store.
 * The fixture shortens the scheduler timings and points the git setting at a shell script that
 * only sleeps. It also inserts project records, so an enqueued job stays in its second stage until
 * every command is stopped. Each test builds the page through showPage and then works it with the
 * mouse, the keyboard and calls on the view model. The tests check the gate, the queue list, the
 * read-only form rows, the stage cards and their dialogs, and the log view's follow, search, copy
 * and save. The fixture destructor drops the page, stops commands until the workshop is at rest,
 * and restores the timings.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "core/timings.h"
#include "models/env/env_param_vm.h"
#include "models/toast/toast_util.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/work_shop_vm.h"
#include "services/debug_capture.h"
#include "services/settings_sandbox.h"
#include "store/project_record/project_record_operator.h"
#include "support/temp_dir.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/clamped_label.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/form_input.h"
#include "ui/theme/app_theme.h"
#include "ui/work_shop/exec_log_view.h"
#include "ui/work_shop/stage_dialogs.h"
#include "ui/work_shop/stage_task_card.h"
#include "ui/work_shop/work_shop_page.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace velmora {
namespace {

// Stage card colours, compared with backgroundColor().rgba(). kIdle has alpha 0x80, so it is
// translucent, and marks a stage not yet reached. kBlue marks the executing stage and kGreen a
// finished one, both opaque.
constexpr QRgb kIdle = 0x80323130;
constexpr QRgb kBlue = 0xFF0078D4;
constexpr QRgb kGreen = 0xFF107C10;

// The page over the real workshop and settings store. git is a stand-in that waits, so a job stays
// in its clone stage until the test stops every command.
class WorkShopPageTest : public ::testing::Test
{
protected:
    // The timings are shortened so that polling, retry pauses and counter ticks fit within the
    // tests' waits.
    WorkShopPageTest()
    {
        // timings() is shared by every test, so its values are saved before any write and assigned
        // back in the destructor.
        m_saved = timings();
        timings().queuePollInterval = 30ms;
        timings().failedRetryPause = 50ms;
        timings().stageCounterTick = 40ms;
        // The script is written into the sandbox folder. exec makes the sleeping process the
        // command itself, so stopping the command ends it at once.
        const QString git = m_settings.path() + u"/git"_s;
        QFile script(git);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 60\n");
        script.close();
        // The owner execute bit is needed for the file to run as git.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_settings.set(EnvKeys::envGitKey, git);
        m_settings.set(EnvKeys::envWorkspaceRootKey, m_settings.path() + u"/workspace"_s);
        m_settings.set(EnvKeys::envAndroidKey, m_settings.path() + u"/sdk"_s);
        m_settings.set(EnvKeys::pgyApiKey, u"key"_s);
        // With zero retries, a git that has been stopped fails its stage once and for all, which
        // the destructor's wait relies on.
        m_settings.set(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
        m_settings.set(EnvKeys::stageTaskExecuteMaxPeriod, u"5"_s);
    }

    // The order here matters: the page goes first, then commands are stopped until the workshop is
    // idle, then the timings are restored.
    ~WorkShopPageTest() override
    {
        m_page.reset();
        // End every job: each stand-in git stopped fails its stage once and for all.
        const bool idle = QTest::qWaitFor(
            [this] {
                // stopAllExec runs on every poll because a queued job may start a fresh git after
                // the previous one is stopped. Rest means no running job, an empty queue, no
                // schedule and no pending racers.
                CommandUtil::getInstance().stopAllExec();
                return m_vm.isIdle() && !m_vm.queryListNotEmpty() && !m_vm.scheduleRunning() &&
                       pendingRacerCount() == 0;
            },
            60000);
        EXPECT_TRUE(idle) << "the workshop did not come to rest";
        timings() = m_saved;
    }

    // Builds a fresh page over the fixture's view models and waits until it is exposed, so
    // visibility and geometry checks are meaningful. At 1280 by 800 the stage row of four or more
    // 150-wide cards is wider than its column.
    WorkShopPage& showPage()
    {
        m_page = std::make_unique<WorkShopPage>(m_vm, m_env, m_theme);
        m_page->resize(1280, 800);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return *m_page;
    }

    // Inserts a record into the store with branch main. activated feeds preCheckOk, which the
    // queue shows as its state. The job setting's Java result supplies the JavaHome row text, here
    // jdk-17.
    ProjectRecordEntityPtr project(const QString& name, bool activated = false)
    {
        auto record = std::make_shared<ProjectRecordEntity>(name, u"/remotes/"_s + name + u".git"_s, u"main"_s);
        record->projectDesc = name + u" 的描述"_s;
        record->preCheckOk = activated;
        record->jobSetting = std::make_shared<PackageSetting>(
            std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
            std::make_shared<EnvCheckResultEntity>(u"jdk-17"_s, m_settings.path() + u"/jdk/bin/java"_s));
        EXPECT_TRUE(ProjectRecordOperator::insert(record));
        return record;
    }

    // Queues an activation and waits until it stands in its clone stage with git started.
    void startCloning(const ProjectRecordEntityPtr& record)
    {
        // Besides stage 1 executing, at least one process must exist, so that stopAllExec in later
        // steps has something to stop.
        ASSERT_TRUE(m_vm.enqueue(record));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& stages = m_vm.taskStageList();
                return m_vm.runningProject() == record && stages.size() > 1 &&
                       stages[1]->stageStatue == StageStatue::executing &&
                       !CommandUtil::getInstance().allProcess().empty();
            },
            30000));
    }

    // The text shown by the read-only form row with this label.
    QString boxText(const QString& label) const
    {
        // Rows are matched on the exact text of their formLabel child. Some labels carry a
        // trailing space, as in "工程名称 ", and must be passed with it.
        for (FormInputRow* row : m_page->findChildren<FormInputRow*>()) {
            const auto* heading = row->findChild<QLabel*>(u"formLabel"_s);
            if (heading != nullptr && heading->text() == label) {
                // A row holds either a line edit or a text edit. Whichever it has must be disabled
                // to count as read-only.
                EXPECT_FALSE((row->lineEdit() ? static_cast<QWidget*>(row->lineEdit()) : row->textEdit())->isEnabled())
                    << label.toStdString() << " must be read-only";
                return row->lineEdit() ? row->lineEdit()->text() : row->textEdit()->toPlainText();
            }
        }
        // When no row has this label, the test is marked failed and an empty string is returned.
        ADD_FAILURE() << "no row " << label.toStdString();
        return {};
    }

    // Declared first, so it is constructed before and destroyed after the other members.
    test::SettingsSandbox m_settings;
    Timings m_saved;
    WorkShopVm m_vm;
    EnvParamVm m_env;
    AppTheme m_theme;
    // Held by pointer so each test decides when the page exists and the destructor can drop it
    // before waiting.
    std::unique_ptr<WorkShopPage> m_page;
};

// Collects the text of the named child of each item, in item order. Every item must have a child
// of that type and name.
template <class Label> QStringList labelTexts(const QList<QWidget*>& items, const QString& name)
{
    QStringList texts;
    for (QWidget* item : items) {
        texts.append(item->findChild<Label*>(name)->text());
    }
    return texts;
}

// Returns the first visible CustomDialog among the top-level widgets, or null. Tests use null to
// confirm that a dialog has closed.
CustomDialog* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

TEST_F(WorkShopPageTest, GateReplacesEverythingWithoutAWorkspaceEvenDuringAJob)
{
    WorkShopPage& page = showPage();
    EXPECT_FALSE(page.gateShown());
    startCloning(project(u"gated"_s));

    // An empty workspace root must bring the gate up, even while a job is cloning.
    m_env.workSpaceRoot(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.gateShown(); }, 5000));
    EXPECT_TRUE(page.gateLabel()->isVisible());
    EXPECT_EQ(page.gateLabel()->text(), u"请先准备好环境参数"_s);
    EXPECT_EQ(page.gateLabel()->font().pixelSize(), 45);
    EXPECT_EQ(page.gateLabel()->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(page.logView()->isVisible());
    EXPECT_FALSE(page.stageRow()->isVisible());
    // The gate hides the log and the stage row but leaves the job in the view model untouched.
    EXPECT_NE(m_vm.runningProject(), nullptr) << "the job goes on behind the gate";
    // New log lines keep coming while gated.
    m_vm.addNewLogLine(u"behind the gate"_s);
    QTest::qWait(30);
    EXPECT_TRUE(page.gateShown());

    // Restoring the workspace root lifts the gate, and the cards are rebuilt to match the current
    // stage list.
    m_env.workSpaceRoot(m_settings.path() + u"/workspace"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.gateShown(); }, 5000));
    EXPECT_TRUE(page.logView()->isVisible());
    EXPECT_EQ(page.stageCards().size(), m_vm.taskStageList().size());
}

TEST_F(WorkShopPageTest, RunningJobShowsQueueSettingsAndLiveStages)
{
    WorkShopPage& page = showPage();
    const auto running = project(u"running"_s);
    const auto second = project(u"second"_s);
    // Only third is activated, so its state label differs from the other two.
    const auto third = project(u"third"_s, true);
    const auto fourth = project(u"fourth"_s);
    startCloning(running);
    for (const auto& record : {second, third, fourth}) {
        ASSERT_TRUE(m_vm.enqueue(record));
    }

    // The running project is not listed, so three queued records give three items.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.queueItems().size() == 3; }, 5000));
    EXPECT_EQ(labelTexts<ClampedLabel>(page.queueItems(), u"queueItemName"_s),
              (QStringList{u"任务名称：second"_s, u"任务名称：third"_s, u"任务名称：fourth"_s}));
    EXPECT_EQ(labelTexts<QLabel>(page.queueItems(), u"queueItemState"_s),
              (QStringList{u"状态: 未激活"_s, u"状态: 已激活"_s, u"状态: 未激活"_s}));

    EXPECT_EQ(boxText(u"工程名称 "_s), u"running"_s);
    EXPECT_EQ(boxText(u"git地址 "_s), running->gitUrl);
    EXPECT_EQ(boxText(u"分支名称"_s), u"main"_s);
    // The location row matches the view model's path text, which ends in name/branch.
    EXPECT_EQ(boxText(u"工程位置"_s), m_vm.projectPathText());
    EXPECT_TRUE(boxText(u"工程位置"_s).endsWith(u"running/main"_s));
    EXPECT_EQ(boxText(u"应用描述"_s), u"running 的描述"_s);
    EXPECT_EQ(boxText(u"JavaHome"_s), u"jdk-17"_s);
    EXPECT_EQ(boxText(u"打包命令"_s), QString());

    // One card per stage: the first finished, the clone running, the rest idle.
    const QList<StageTaskCard*> cards = page.stageCards();
    ASSERT_EQ(cards.size(), m_vm.taskStageList().size());
    // Four or more stages make index 2 an idle card and the row wider than its column.
    ASSERT_GE(cards.size(), 4);
    for (qsizetype i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i]->nameText(), m_vm.taskStageList()[i]->stageName);
        EXPECT_EQ(cards[i]->width(), 150);
    }
    // The finished colour is applied asynchronously, hence the wait. The cost text appears only
    // once a stage has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards[0]->backgroundColor().rgba() == kGreen; }, 5000));
    EXPECT_TRUE(cards[0]->costText().startsWith(u"执行耗时: "_s));
    EXPECT_EQ(cards[1]->backgroundColor().rgba(), kBlue);
    EXPECT_EQ(cards[1]->costText(), QString());
    // The executing card's counter grows as the 40 ms ticks set in the fixture arrive, while its
    // cost text stays empty.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards[1]->counterText() == u"执行耗时:2秒"_s; }, 10000))
        << "the counter follows the ticks";
    EXPECT_EQ(cards[2]->backgroundColor().rgba(), kIdle);
    EXPECT_EQ(cards[2]->counterText(), QString());
    EXPECT_EQ(cards[2]->costText(), QString());

    // Under the pointer a card shows its colour at 80 % of its opacity.
    QTest::mouseMove(cards[1], cards[1]->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return cards[1]->underMouse(); }, 2000));
    // Hover scales alpha to 80 percent: qRound(255 * 0.8) = 204. Moving the pointer onto the log
    // view brings it back to 255.
    EXPECT_EQ(cards[1]->backgroundColor().alpha(), qRound(255 * 0.8));
    QTest::mouseMove(page.logView(), QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cards[1]->underMouse(); }, 2000));
    EXPECT_EQ(cards[1]->backgroundColor().alpha(), 255);

    // The row was scrolled to the stage that started (one card and its gap per stage).
    QScrollBar* bar = page.stageRow()->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the row is wider than its column";
    // Cards are 150 wide with a 10 gap, so scrolling to stage index 1 gives 1 × 160 = 160. The
    // value is clamped to the bar's maximum.
    const int target = std::min(160, bar->maximum());
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == target; }, 5000)) << bar->value();

    // The log shows the run's lines.
    const ExecLogModel& log = page.logView()->model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.rowCount() >= 2; }, 5000));
    // The first line ends with the start text followed by the stage count, for example "开始流程...4"
    // for four stages.
    EXPECT_TRUE(log.lineText(0).endsWith(u"开始流程..."_s + QString::number(cards.size())));
}

TEST_F(WorkShopPageTest, CancelButtonAsksFirstThenEndsTheRunningJobAndTheQueueGoesOn)
{
    WorkShopPage& page = showPage();
    // With no running job the button is hidden and askCancelJob opens nothing, returning null.
    EXPECT_FALSE(page.cancelButton()->isVisible()) << "nothing to cancel while idle";
    EXPECT_EQ(page.askCancelJob(), nullptr);
    const auto running = project(u"running"_s);
    const auto next = project(u"next"_s);
    startCloning(running);
    ASSERT_TRUE(m_vm.enqueue(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.cancelButton()->isVisible(); }, 5000));
    EXPECT_EQ(page.cancelButton()->text(), u"取消作业"_s);

    // Declining keeps the job.
    QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
    CustomDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"取消作业"_s);
    // Declining closes the dialog. The 100 ms pause gives a wrongly triggered cancel time to show
    // before the checks.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, 5000));
    QTest::qWait(100);
    EXPECT_EQ(m_vm.runningProject(), running);
    // A declined cancel writes no history entry.
    EXPECT_FALSE(running->jobHistoryList.has_value() && !running->jobHistoryList->isEmpty());

    QTest::mouseClick(page.cancelButton(), Qt::LeftButton);
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    // Confirming ends the running job, and the queue moves on to next within the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.runningProject() == next; }, 10000)) << "the next job did not start";
    ASSERT_TRUE(running->jobHistoryList && !running->jobHistoryList->isEmpty());
    // The history keeps the cancel result, and its last stage record names the clone stage where
    // the job stopped.
    EXPECT_EQ(running->jobHistoryList->last()->jobResult, u"激活已取消"_s);
    EXPECT_EQ(running->jobHistoryList->last()->stageRecordList->last()->stageName, u"工程克隆"_s);
}

TEST_F(WorkShopPageTest, StageCardPressOpensNothingWhileIdleAndTheResultOnceThereIsOne)
{
    WorkShopPage& page = showPage();
    startCloning(project(u"press"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.stageCards().size() > 2; }, 5000));
    // Index 2 is a stage not yet reached, so it has no result to show.
    StageTaskCard* idle = page.stageCards()[2];
    QTest::mouseClick(idle, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_EQ(openDialog(), nullptr) << "an idle stage opens nothing";

    StageTaskCard* done = page.stageCards()[0];
    // The dialog needs a result, so the test waits until the first stage has one and copies it for
    // the comparisons.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done->stage()->executeResult.has_value(); }, 5000));
    const OrderExecuteResult result = *done->stage()->executeResult;
    // Debug output is captured from here on, because opening the dialog also prints the execution
    // log.
    test::DebugCapture debug;
    QTest::mouseClick(done, Qt::LeftButton);
    CustomDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), done->nameText());
    EXPECT_EQ(dialog->confirmButton()->text(), u"我知道了..."_s);
    // The stage dialog has a single acknowledging button.
    EXPECT_EQ(dialog->cancelButton(), nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"stageResultText"_s)->text(), result.toString());
    const auto* logCard = dialog->findChild<QPlainTextEdit*>(u"stageLogCard"_s);
    ASSERT_NE(logCard, nullptr);
    EXPECT_EQ(logCard->toPlainText(), result.executeLog.value_or(QString()));
    EXPECT_EQ(logCard->height(), 350);
    EXPECT_TRUE(debug.text().contains(u"执行日志："_s + result.executeLog.value_or(QString())));
    dialog->confirm();
    EXPECT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, 5000));
}

// A coroutine that completes immediately with the given result, so the test stages finish without
// running any command.
QCoro::Task<OrderExecuteResult> finishWith(OrderExecuteResult result)
{
    co_return result;
}

TEST_F(WorkShopPageTest, LastStageOfAPackagingRunOpensTheBuildDetails)
{
    WorkShopPage& page = showPage();
    MyAppInfo info;
    info.buildName = u"Velmora Demo"_s;
    info.buildVersion = u"1.2.0"_s;
    info.buildUpdateDescription = u"null"_s;
    info.buildQRCodeURL = u"https://objects.example.invalid/velmora/demo/app-release.apk"_s;
    info.uploadPlatform = u"1"_s;
    // Replaces the stage list with two stages that succeed at once. The second one carries the app
    // info and its JSON as the log.
    m_vm.setTaskStageList(
        {std::make_shared<TaskStage>(
             u"生成apk"_s, [] { return finishWith(OrderExecuteResult::success(u"apk生成成功"_s, u"BUILD"_s)); }),
         std::make_shared<TaskStage>(u"构建打包结果"_s, [info] {
             return finishWith(OrderExecuteResult::success(info, info.toJsonString()));
         })});
    bool ended = false;
    // The coroutine lambda captures nothing and takes its pointers as parameters. Parameters are
    // copied into the coroutine frame, whereas captures would live in the temporary lambda and
    // dangle after its first suspension. The task is kept in run so it stays alive for the test.
    auto run = [](WorkShopVm* vm, bool* done) -> QCoro::Task<> {
        co_await vm->startSchedule();
        *done = true;
    }(&m_vm, &ended);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto cards = page.stageCards();
            return cards.size() == 2 && cards[1]->backgroundColor().rgba() == kGreen;
        },
        5000));

    // Pressing the last stage of such a run opens the build result dialog instead of the stage
    // details.
    QTest::mouseClick(page.stageCards()[1], Qt::LeftButton);
    CustomDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"流程结束"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"我知道了!"_s) << "the dialog's own buttons";
    // Unlike the stage dialog, this one keeps its cancel button.
    EXPECT_NE(dialog->cancelButton(), nullptr);
    const auto* card = dialog->findChild<AppInfoCard*>();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->form(), AppInfoCard::Form::Details);
    // detailLines yields label and value pairs. The name and version pairs must appear among them.
    const auto lines = AppInfoCard::detailLines(card->info());
    EXPECT_TRUE(lines.contains({u"App名称"_s, u"Velmora Demo"_s}));
    EXPECT_TRUE(lines.contains({u"App版本"_s, u"1.2.0"_s}));
    EXPECT_NE(card->qrCode(), nullptr) << "a code drawn from the download address";
    dialog->confirm();
    EXPECT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, 5000));
}

TEST_F(WorkShopPageTest, StageDialogLeavesOutAnEmptyLog)
{
    QWidget host;
    host.resize(600, 400);
    host.show();
    // Three log values are tried: absent, the literal text "null", and an empty string. Each one
    // must leave the log card out.
    for (const std::optional<QString>& log :
         {std::optional<QString>(), std::optional<QString>(u"null"_s), std::optional<QString>(QString())}) {
        TaskStage stage(u"git切换分支"_s, {});
        stage.executeResult = OrderExecuteResult::failure(u"切换失败"_s, log);
        CustomDialog* dialog = openStageDetails(&host, stage);
        ASSERT_NE(dialog, nullptr);
        // The result text carries a trailing space after the message.
        EXPECT_EQ(dialog->findChild<QLabel*>(u"stageResultText"_s)->text(), u"切换失败 "_s);
        EXPECT_EQ(dialog->findChild<QPlainTextEdit*>(u"stageLogCard"_s), nullptr);
        dialog->confirm();
        ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, 5000));
    }
}

TEST_F(WorkShopPageTest, AfterTheJobTheStageRowLogAndTextsAreEmpty)
{
    WorkShopPage& page = showPage();
    startCloning(project(u"ending"_s));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.stageCards().isEmpty(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.logView()->model().rowCount() > 0; }, 5000));
    // Stopping the clone fails the only job. Once idle, the cards, log rows, form texts and queue
    // must all be empty.
    CommandUtil::getInstance().stopAllExec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.isIdle(); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.stageCards().isEmpty(); }, 5000));
    EXPECT_EQ(page.logView()->model().rowCount(), 0);
    EXPECT_EQ(boxText(u"工程名称 "_s), QString());
    EXPECT_EQ(boxText(u"工程位置"_s), QString());
    EXPECT_EQ(boxText(u"JavaHome"_s), QString());
    EXPECT_TRUE(page.queueItems().isEmpty());
}

TEST_F(WorkShopPageTest, LogFollowsTheEndOnlyWhileTheReaderIsThere)
{
    WorkShopPage& page = showPage();
    QTableView* list = page.logView()->list();
    QScrollBar* bar = list->verticalScrollBar();
    // Adds lines and waits until the model holds exactly from + count rows. processEvents then
    // lets the view apply any scroll before the checks.
    const auto log = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            m_vm.addNewLogLine(u"line %1"_s.arg(i));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return page.logView()->model().rowCount() == from + count; }, 5000));
        QApplication::processEvents();
    };
    // 400 lines overflow the list, so the bar has a range and follows to its end.
    log(0, 400);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // A reader scrolls up: more lines, and the workshop's own scroll request, leave him there.
    bar->setValue(100);
    EXPECT_FALSE(page.logView()->followsTail());
    // The spy confirms that the view model really sent its scroll request, which the view must
    // then ignore.
    QSignalSpy scrollRequests(&m_vm, &WorkShopVm::scrollLogToBottom);
    log(400, 300);
    ASSERT_TRUE(scrollRequests.wait(5000));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 100);
    // The bar value and the top row agree at 100, so the bar counts in rows.
    EXPECT_EQ(list->rowAt(0), 100);

    // Back at the end, it follows again.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(page.logView()->followsTail());
    const int before = bar->maximum();
    log(700, 300);
    EXPECT_GT(bar->maximum(), before);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Row 999 is the last of the 1000 lines added in three calls.
    EXPECT_TRUE(page.logView()->model().lineText(999).endsWith(u"line 999"_s));
}

TEST_F(WorkShopPageTest, SearchHighlightsStepsThroughMatchesAndRowsCanBeCopied)
{
    WorkShopPage& page = showPage();
    ExecLogView* view = page.logView();
    for (int i = 0; i < 300; ++i) {
        // Rows 10, 150 and 290 contain ERROR in upper case.
        m_vm.addNewLogLine(i == 10 || i == 150 || i == 290 ? u"line %1 Build ERROR here"_s.arg(i)
                                                           : u"line %1"_s.arg(i));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 300; }, 5000));
    QApplication::processEvents();

    // Typing searches from the top of what is shown (the end), then steps around.
    QTest::keyClicks(view->searchBox(), u"error"_s);
    ASSERT_TRUE(view->currentMatch().has_value());
    EXPECT_EQ(view->currentMatch()->row, 290);
    EXPECT_EQ(view->searchStatus()->text(), u"第 291 行"_s);
    struct Step
    {
        Qt::KeyboardModifiers modifiers;
        int row;
    };
    // Return from 290 wraps to 10 and then goes to 150. Shift+Return goes back to 10 and then
    // wraps to 290.
    for (const Step& step : {Step{Qt::NoModifier, 10}, Step{Qt::NoModifier, 150}, Step{Qt::ShiftModifier, 10},
                             Step{Qt::ShiftModifier, 290}}) {
        QTest::keyClick(view->searchBox(), Qt::Key_Return, step.modifiers);
        ASSERT_TRUE(view->currentMatch().has_value());
        EXPECT_EQ(view->currentMatch()->row, step.row);
        const QModelIndex index = view->model().index(step.row, 0);
        EXPECT_TRUE(view->list()->selectionModel()->isRowSelected(step.row, {}));
        EXPECT_TRUE(view->list()->viewport()->rect().intersects(view->list()->visualRect(index)))
            << "the match is brought into view";
    }
    // The column is where ERROR starts within the line's text.
    EXPECT_EQ(view->currentMatch()->column, view->model().lineText(290).indexOf(u"ERROR"_s));
    // The current match is painted in its own colour.
    const QImage shot = view->list()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    bool painted = false;
    for (int y = 0; y < shot.height() && !painted; ++y) {
        for (int x = 0; x < shot.width() && !painted; ++x) {
            painted = shot.pixel(x, y) == 0xFFFFA940;
        }
    }
    EXPECT_TRUE(painted) << "no highlight of the current match on screen";
    // The next button also wraps, from 290 to 10. A match away from the end stops the follow.
    QTest::mouseClick(view->findChild<QToolButton*>(u"logSearchNext"_s), Qt::LeftButton);
    EXPECT_EQ(view->currentMatch()->row, 10);
    EXPECT_FALSE(view->followsTail()) << "a match away from the end stops the follow";

    // "Error" has an upper-case letter, so case counts, no line matches, and the status says
    // "无匹配".
    view->searchBox()->setText(u"Error"_s);
    EXPECT_FALSE(view->currentMatch().has_value()) << "an upper-case letter makes the search exact";
    EXPECT_EQ(view->searchStatus()->text(), u"无匹配"_s);

    QTableView* list = view->list();
    list->clearSelection();
    // Rows 12 and 13 are selected before row 10, yet the copy lists 10, 12 and 13 in log order.
    // Each line ends with eight spaces and then the text.
    list->selectionModel()->select(QItemSelection(view->model().index(12, 0), view->model().index(13, 0)),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->selectionModel()->select(view->model().index(10, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->setFocus();
    // The clipboard is cleared so that stale text cannot satisfy the checks.
    QApplication::clipboard()->clear();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split(u'\n');
    ASSERT_EQ(copied.size(), 3);
    EXPECT_TRUE(copied[0].endsWith(u"        line 10 Build ERROR here"_s));
    EXPECT_TRUE(copied[1].endsWith(u"        line 12"_s));
    EXPECT_TRUE(copied[2].endsWith(u"        line 13"_s));
}

TEST_F(WorkShopPageTest, ALongSearchRunsOverSeveralTurnsAndEndsWhenTheLogDoes)
{
    WorkShopPage& page = showPage();
    ExecLogView* view = page.logView();
    // Pieces of 1 KiB, one per turn: a search through this log spans many turns.
    view->setSearchSlice(1024, 0);
    for (int i = 0; i < 2000; ++i) {
        m_vm.addNewLogLine(i == 3 ? u"line %1 with the Needle"_s.arg(i) : u"line %1"_s.arg(i));
    }
    // The wait covers both the row count and no pending lines, so the search runs over the
    // complete log.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 2000 && !view->model().hasPending(); }, 5000));
    QApplication::processEvents();

    // From the end it runs on past the end of the log and finds the match near the start.
    QSignalSpy finished(view, &ExecLogView::searchFinished);
    // The search does not finish inside setText. It reports "搜索中..." until searchFinished arrives
    // with true.
    view->searchBox()->setText(u"needle"_s);
    EXPECT_TRUE(view->searching());
    EXPECT_FALSE(view->currentMatch().has_value());
    EXPECT_EQ(view->searchStatus()->text(), u"搜索中..."_s);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    ASSERT_TRUE(view->currentMatch().has_value());
    EXPECT_EQ(view->currentMatch()->row, 3);
    // The status shows row 3 + 1.
    EXPECT_EQ(view->searchStatus()->text(), u"第 4 行"_s);

    // Stepping on goes all the way round to the same match; a text that is absent ends in "无匹配".
    finished.clear();
    // findNext returns false, and its result arrives through searchFinished. With one match in the
    // log it comes round to row 3 again.
    EXPECT_FALSE(view->findNext());
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(view->currentMatch()->row, 3);
    finished.clear();
    view->searchBox()->setText(u"absent"_s);
    ASSERT_TRUE(finished.wait(5000));
    // A text with no match finishes with false.
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_EQ(view->searchStatus()->text(), u"无匹配"_s);

    // A new text replaces a search under way; emptying the log ends it.
    view->list()->scrollToBottom();
    QApplication::processEvents();
    finished.clear();
    // "needl" is replaced before it finishes, so only the search for "needle" reports, once.
    view->searchBox()->setText(u"needl"_s);
    EXPECT_TRUE(view->searching());
    view->searchBox()->setText(u"needle"_s);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(view->currentMatch()->row, 3);
    finished.clear();
    view->searchBox()->setText(u"nothing like it"_s);
    ASSERT_TRUE(view->searching());
    // Emptying the log ends the search under way with a single false result and no match.
    m_vm.cleanLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->searching(); }, 5000));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_FALSE(view->currentMatch().has_value());
}

TEST_F(WorkShopPageTest, LogMatchCountFollowsSteppingAndTheLogAsItGrowsAndEmpties)
{
    WorkShopPage& page = showPage();
    ExecLogView* view = page.logView();
    QLabel* count = page.logMatchCount();
    // Several matches on one line, wide characters before them, and one inside a multi-line entry.
    for (int i = 0; i < 40; ++i) {
        // Rows 5, 15, 25 and 35 each hold two matches, for 8 in all.
        m_vm.addNewLogLine(i % 10 == 5 ? u"第 %1 行 warning: 弃用 warning"_s.arg(i) : u"line %1"_s.arg(i));
    }
    // This entry counts as three rows, since 41 entries give 43 rows. Its second row adds a ninth
    // match.
    m_vm.addNewLogLine(u"> Task :app\nw: Warning in the second line\n😀 done"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 43 && !view->model().hasPending(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(count->text(), QString()) << "no count without a search text";

    // Every occurrence in log order, found here without the search.
    QList<ExecLogModel::Match> expected;
    for (int row = 0; row < 43; ++row) {
        const QString line = view->model().lineText(row).toLower();
        // Each search restarts 7 characters further, the length of "warning", and records row,
        // column and length.
        for (qsizetype at = line.indexOf(u"warning"_s); at >= 0; at = line.indexOf(u"warning"_s, at + 7)) {
            expected.append({row, static_cast<int>(at), 7});
        }
    }
    ASSERT_EQ(expected.size(), 4 * 2 + 1);
    const int total = static_cast<int>(expected.size());
    // Waits for the search to settle, then returns the current match's 1-based place in expected,
    // or 0 when there is none.
    const auto ordinal = [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view->searching(); }, 5000));
        const auto current = view->currentMatch();
        return current ? static_cast<int>(expected.indexOf(*current)) + 1 : 0;
    };

    // The count names the current match among all of them, and follows each step both ways,
    // wrapping at the ends.
    QTest::keyClicks(view->searchBox(), u"warning"_s);
    int at = ordinal();
    ASSERT_GT(at, 0);
    EXPECT_EQ(count->text(), u"%1/%2"_s.arg(at).arg(total));
    QToolButton* next = view->findChild<QToolButton*>(u"logSearchNext"_s);
    QToolButton* previous = view->findChild<QToolButton*>(u"logSearchPrevious"_s);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    for (int step = 0; step < total + 2; ++step) {
        next->click();
        const int now = ordinal();
        // Next wraps at the end: with 9 matches, 9 goes to 1.
        ASSERT_EQ(now, at % total + 1) << "step " << step;
        ASSERT_EQ(count->text(), u"%1/%2"_s.arg(now).arg(total)) << "step " << step;
        at = now;
    }
    for (int step = 0; step < total + 2; ++step) {
        previous->click();
        const int now = ordinal();
        // Previous wraps the other way: 1 goes to 9.
        ASSERT_EQ(now, at == 1 ? total : at - 1) << "step back " << step;
        ASSERT_EQ(count->text(), u"%1/%2"_s.arg(now).arg(total)) << "step back " << step;
        at = now;
    }

    // Lines arriving with more matches add to the total; the current match keeps its number.
    m_vm.addNewLogLine(u"another WARNING"_s);
    m_vm.addNewLogLine(u"nothing"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == u"%1/%2"_s.arg(at).arg(total + 1); }, 5000))
        << count->text().toStdString();
    // Steps to the 9th match, then one more step must land on the new line at row 43, shown as
    // 10/10.
    for (int step = 0; step < total && at != total; ++step) {
        next->click();
        at = ordinal();
    }
    ASSERT_EQ(at, total);
    next->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->searching(); }, 5000));
    EXPECT_EQ(view->currentMatch()->row, 43) << "the new line is stepped to";
    EXPECT_EQ(count->text(), u"%1/%1"_s.arg(total + 1));

    // A new job empties the log: nothing left to count, then its lines are counted afresh.
    m_vm.cleanLog();
    // With no current match the label shows only a total, first 0 after emptying, then 1 after a
    // new matching line.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == u"共 0 处"_s; }, 5000)) << count->text().toStdString();
    m_vm.addNewLogLine(u"warning again"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->text() == u"共 1 处"_s; }, 5000)) << count->text().toStdString();
    // An empty search text clears the label.
    view->searchBox()->clear();
    EXPECT_EQ(count->text(), QString());
}

TEST_F(WorkShopPageTest, LogCopyAndSaveTakeTheWholeLogIncludingLinesNotShownYet)
{
    test::TempDir dir;
    WorkShopPage& page = showPage();
    EXPECT_FALSE(page.logCopyButton()->isEnabled()) << "nothing to copy in an empty log";
    EXPECT_FALSE(page.logSaveButton()->isEnabled());

    QStringList asked;
    QString answer;
    // The picker is replaced, so no file dialog opens. It records the title and the suggested
    // name's last path part, and returns answer; an empty answer means cancelled.
    page.setLogSavePicker([&](QWidget*, const QString& title, const QString& suggested) {
        asked.append(title + u'|' + suggested.section(u'/', -1));
        return answer;
    });
    QList<QVariantList> toasts;
    QObject context;
    // The context object scopes the connection to this test.
    QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &context,
                     [&](const QString& text, bool success) {
                         toasts.append({text, success});
                     });

    for (int i = 0; i < 500; ++i) {
        // Each entry holds one line break, and entries are joined by one, so 500 entries give 500
        // + 499 = 999 newlines.
        m_vm.addNewLogLine(u"> Task :lib%1:compileReleaseKotlin 构建\r\n\tat 😀"_s.arg(i));
    }
    // Saved and copied before the view has taken these lines in: they are part of the log all the same.
    ASSERT_TRUE(page.logSaveButton()->isEnabled());
    // Lines are still pending in the view's model, so save and copy must read the view model's
    // log, not the rows shown.
    ASSERT_TRUE(page.logView()->model().hasPending());
    const QByteArray logBytes = m_vm.execLog().bytes().toByteArray();
    ASSERT_TRUE(logBytes.contains("lib499:compileReleaseKotlin"));
    ASSERT_EQ(logBytes.count('\n'), 500 * 2 - 1) << "each entry's own break and one between entries";

    answer = dir.path() + u"/job.log"_s;
    page.logSaveButton()->click();
    QFile saved(answer);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file must equal the log bytes exactly.
    EXPECT_EQ(saved.readAll(), logBytes);
    EXPECT_EQ(asked, QStringList{u"保存日志|作业日志.log"_s});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts.at(0), (QVariantList{u"日志已保存到 "_s + QDir::toNativeSeparators(answer), true}));

    // Cancelled: nothing said. A file that cannot be written: a failure toast naming it.
    answer.clear();
    // A cancelled pick returns false and adds no toast.
    EXPECT_FALSE(page.saveLog());
    EXPECT_EQ(toasts.size(), 1);
    // A path under a missing folder cannot be written, which gives a failure toast that starts
    // with the message and the path.
    answer = dir.path() + u"/gone/job.log"_s;
    EXPECT_FALSE(page.saveLog());
    ASSERT_EQ(toasts.size(), 2);
    EXPECT_EQ(toasts.at(1).at(1), false);
    EXPECT_TRUE(toasts.at(1).at(0).toString().startsWith(u"日志保存失败: 无法写入 "_s + answer))
        << toasts.at(1).at(0).toString().toStdString();

    QApplication::clipboard()->clear();
    page.logCopyButton()->click();
    // The clipboard text, as UTF-8, equals the log bytes.
    EXPECT_EQ(QApplication::clipboard()->text().toUtf8(), logBytes);
    ASSERT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts.at(2), (QVariantList{u"日志已复制"_s, true}));

    // Emptying the log disables both buttons again.
    m_vm.cleanLog();
    EXPECT_FALSE(page.logCopyButton()->isEnabled()) << "a new job starts with nothing to copy";
    EXPECT_FALSE(page.logSaveButton()->isEnabled());
}

TEST_F(WorkShopPageTest, FolderButtonReportsAFolderThatCannotBeOpened)
{
    WorkShopPage& page = showPage();
    EXPECT_EQ(page.folderButton()->toolTip(), u"点击打开目录"_s);
    // With the fixture's settings, opening the folder is expected to fail and report through an
    // info bar.
    QTest::mouseClick(page.folderButton(), Qt::LeftButton);
    QLabel* content = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The label is searched for from the window, so it is found wherever under it the info
            // bar is placed.
            content = page.window()->findChild<QLabel*>(u"infoBarContent"_s);
            return content != nullptr;
        },
        5000));
    EXPECT_EQ(content->text(), u"打开资源浏览器失败，目录可能不存在..."_s);
}

} // namespace
} // namespace velmora
