/*
 * Drives WorkShopVm's stage schedule with synthetic stages. Each Script lists what its attempts
 * do, and play() acts out the next one. Tests set env settings and timings(), run startSchedule()
 * to its end with runTask, then read the attempt start times, the exec log lines, the stage
 * records and the stages' states. A successful attempt's text becomes the result data and a failed
 * one's becomes its message; both carry "log of " plus that text as the execute log.
 */
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <stdexcept>
#include <vector>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "store/env_config/env_config_operator.h"
#include "workshop_fixture.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// What one attempt of a synthetic stage does.
struct Attempt
{
    // How long the attempt sleeps before it ends.
    std::chrono::milliseconds takes{0};
    bool succeed = true;
    // This is the data on success, the message on failure, and the exception text when raise is
    // set.
    QString msg;
    // When set, the attempt throws instead of returning, whatever succeed says.
    bool raise = false;
};

// A synthetic stage that plays its attempts in turn (the last one repeats) and notes when each began.
struct Script
{
    std::vector<Attempt> attempts;
    // Milliseconds since construction at which each attempt began; its size is the number of
    // attempts made.
    std::vector<qint64> startedAt;
    QElapsedTimer clock;

    Script() { clock.start(); }
};

QCoro::Task<OrderExecuteResult> play(std::shared_ptr<Script> script)
{
    // Clamping to the last entry makes a one-entry script repeat the same attempt on every retry.
    // The list must hold at least one entry.
    const std::size_t index = std::min(script->startedAt.size(), script->attempts.size() - 1);
    // The start is noted before the sleep, so an attempt that loses to the time limit is still
    // counted.
    script->startedAt.push_back(script->clock.elapsed());
    const Attempt attempt = script->attempts[index];
    co_await QCoro::sleepFor(attempt.takes);
    if (attempt.raise) {
        throw std::runtime_error(attempt.msg.toStdString());
    }
    if (attempt.succeed) {
        co_return OrderExecuteResult::success(attempt.msg, u"log of "_s + attempt.msg);
    }
    co_return OrderExecuteResult::failure(attempt.msg, u"log of "_s + attempt.msg);
}

TaskStagePtr stage(const QString& name, std::shared_ptr<Script> script)
{
    // The lambda holds the shared script, so every retry of the stage plays from the same list and
    // adds to the same start times.
    return std::make_shared<TaskStage>(name, [script] { return play(script); });
}

std::shared_ptr<Script> scripted(std::vector<Attempt> attempts)
{
    auto script = std::make_shared<Script>();
    script->attempts = std::move(attempts);
    return script;
}

int countLines(const QStringList& texts, const QString& prefix)
{
    // Counts lines by prefix, so trailing parts such as the pause notice do not affect the count.
    return static_cast<int>(
        std::count_if(texts.cbegin(), texts.cend(), [&](const QString& t) { return t.startsWith(prefix); }));
}

class StageRunner : public WorkshopTest
{};

TEST_F(StageRunner, RetryCountComesFromTheSettingBeforeEveryAttempt)
{
    struct Row
    {
        const char* name;
        QString setting;
        int attempts;
    };
    // Attempts are the retries plus one, so "2" gives 3 and "0" gives 1. A value that is not a
    // number, is empty or lies above the range falls back to 5 retries, which is 6 attempts. "11"
    // is already above the range, and 2147483647 plus one would not fit in an int.
    const Row rows[] = {
        {"not a number falls back to 5 retries", u"abc"_s, 6},
        {"missing falls back to 5 retries", u""_s, 6},
        {"zero retries", u"0"_s, 1},
        {"two retries", u"2"_s, 3},
        // Written by an older version, outside what can be set now: the attempt count would overflow.
        {"above the range falls back to 5 retries", u"2147483647"_s, 6},
        {"just above the range falls back to 5 retries", u"11"_s, 6},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, row.setting);
        WorkShopVm vm;
        // Every attempt fails after 10ms, so the stage uses up all its attempts.
        auto script = scripted({{10ms, false, u"坏了"_s}});
        vm.setTaskStageList({stage(u"构建"_s, script)});
        const auto closing = runTask(vm.startSchedule());
        ASSERT_TRUE(closing.has_value());
        EXPECT_EQ(static_cast<int>(script->startedAt.size()), row.attempts);
        ASSERT_TRUE(closing->stageRecordList.has_value());
        ASSERT_EQ(closing->stageRecordList->size(), 1) << "one record for the final failure only";
        const StageRecordEntityPtr record = closing->stageRecordList->first();
        // The final failure is stored with a fixed full-log text and with the last attempt's
        // execute log.
        EXPECT_EQ(record->fullLog, u"超次数失败全量日志待定"_s);
        EXPECT_EQ(record->success, false);
        EXPECT_EQ(record->executeLog, u"log of 坏了"_s);
        EXPECT_EQ(record->stageName, u"构建"_s);
        EXPECT_TRUE(closing->succeed) << "the closing result always succeeds; its data decides";
        // A failed schedule carries no data.
        EXPECT_TRUE(std::holds_alternative<std::monostate>(closing->data));
        EXPECT_EQ(vm.taskStageList().first()->stageStatue, StageStatue::error);
        EXPECT_FALSE(vm.scheduleRunning());
    }
}

TEST_F(StageRunner, StoredTimeLimitOutsideItsRangeFallsBackToFiveUnits)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
    // With a 200ms unit, a kept setting n gives a limit of n × 200ms, and the fallback of five
    // units gives 1000ms. So "1" limits to 200ms and the 600ms attempt times out. "0", "241" and
    // "五" fall back to 1000ms, so 300ms finishes in time while 1500ms does not.
    timings().stageLimitUnit = 200ms;
    struct Row
    {
        const char* name;
        QString setting;
        std::chrono::milliseconds takes;
        bool timesOut;
    };
    const Row rows[] = {
        {"zero would time out every attempt at once", u"0"_s, 300ms, false},
        {"above the range", u"241"_s, 1500ms, true},
        {"inside the range", u"1"_s, 600ms, true},
        {"not a number", u"五"_s, 300ms, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setSetting(EnvKeys::stageTaskExecuteMaxPeriod, row.setting);
        WorkShopVm vm;
        vm.setTaskStageList({stage(u"构建"_s, scripted({{row.takes, true, u"完成"_s}}))});
        const auto closing = runTask(vm.startSchedule());
        ASSERT_TRUE(closing.has_value());
        const QStringList texts = logTexts(vm.execLog());
        EXPECT_EQ(countLines(texts, u"第1次 执行超时: 构建"_s), row.timesOut ? 1 : 0) << texts.join(u'|').toStdString();
        EXPECT_EQ(countLines(texts, u"第1次 执行成功: 构建"_s), row.timesOut ? 0 : 1) << texts.join(u'|').toStdString();
        // Losing attempts keep running after a timeout, and waiting for them keeps them from
        // running into the next row.
        EXPECT_TRUE(QTest::qWaitFor([] { return pendingRacerCount() == 0; }, 10000));
    }
}

TEST_F(StageRunner, TwoRetriesLogEachAttemptAndPauseAfterEveryFailureButTheLast)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"2"_s);
    // A 300ms pause follows every failure but the last, as the gaps between attempt starts checked
    // below show.
    timings().failedRetryPause = 300ms;
    WorkShopVm vm;
    auto script = scripted({{10ms, false, u"编译错误"_s}});
    vm.setTaskStageList({stage(u"生成apk"_s, script)});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());

    const QStringList texts = logTexts(vm.execLog());
    // The opening line carries the stage count, and each attempt logs a start line and a result
    // line. A line of three breaks separates attempts, and only the last failure lacks the pause
    // notice, ending in a single space instead.
    const QStringList expected = {
        u"开始流程...1"_s, u"第1次 执行开始: 生成apk"_s, u"第1次 执行失败: 生成apk - 编译错误  30秒后开始下一轮"_s,
        u"\n\n\n"_s,       u"第2次 执行开始: 生成apk"_s, u"第2次 执行失败: 生成apk - 编译错误  30秒后开始下一轮"_s,
        u"\n\n\n"_s,       u"第3次 执行开始: 生成apk"_s, u"第3次 执行失败: 生成apk - 编译错误 "_s,
    };
    EXPECT_EQ(texts, expected);
    ASSERT_EQ(script->startedAt.size(), 3u);
    EXPECT_GE(script->startedAt[1] - script->startedAt[0], 300);
    EXPECT_GE(script->startedAt[2] - script->startedAt[1], 300);
    ASSERT_EQ(closing->stageRecordList->size(), 1);
    // The closing message is a date and time, a line break, the last failure's message and the
    // total time in whole seconds.
    static const QRegularExpression closingForm(
        u"^\\d{4}年\\d{2}月\\d{2}日 \\d{2}:\\d{2}:\\d{2} \\n编译错误，任务总共花费时间\\d+秒$"_s);
    EXPECT_TRUE(closingForm.match(closing->msg.value_or(QString())).hasMatch()) << closing->msg->toStdString();
}

TEST_F(StageRunner, NegativeRetryCountFailsBeforeAnyAttempt)
{
    // A negative retry count ends the schedule at the first stage. Nothing runs and nothing is
    // recorded, and the log holds only the opening line, whose number is the stage count of two.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"-1"_s);
    WorkShopVm vm;
    auto first = scripted({{0ms, true, u"不会执行"_s}});
    auto second = scripted({{0ms, true, u"不会执行"_s}});
    vm.setTaskStageList({stage(u"一"_s, first), stage(u"二"_s, second)});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    EXPECT_TRUE(first->startedAt.empty());
    EXPECT_TRUE(second->startedAt.empty());
    EXPECT_TRUE(closing->stageRecordList->isEmpty());
    EXPECT_EQ(logTexts(vm.execLog()), QStringList{u"开始流程...2"_s});
    EXPECT_EQ(vm.taskStageList()[0]->stageStatue, StageStatue::error);
    EXPECT_EQ(vm.taskStageList()[1]->stageStatue, StageStatue::idle);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(closing->data));
}

TEST_F(StageRunner, FailedStageStopsTheListAndLeavesLaterStagesIdle)
{
    // Uses whatever retry setting the fixture leaves; stage 1 fails on every attempt.
    WorkShopVm vm;
    QList<TaskStagePtr> stages;
    std::vector<std::shared_ptr<Script>> scripts;
    for (int i = 0; i < 6; ++i) {
        scripts.push_back(scripted({{5ms, i != 1, u"阶段"_s + QString::number(i)}}));
        stages.append(stage(u"stage"_s + QString::number(i), scripts.back()));
    }
    vm.setTaskStageList(stages);
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    // There is one record per stage reached: stage 0's success and stage 1's final failure.
    ASSERT_EQ(closing->stageRecordList->size(), 2);
    EXPECT_EQ(closing->stageRecordList->at(0)->success, true);
    EXPECT_EQ(closing->stageRecordList->at(0)->fullLog, u"全量日志待定"_s);
    EXPECT_EQ(closing->stageRecordList->at(1)->success, false);
    EXPECT_EQ(vm.taskStageList()[0]->stageStatue, StageStatue::finished);
    EXPECT_EQ(vm.taskStageList()[1]->stageStatue, StageStatue::error);
    for (int i = 2; i < 6; ++i) {
        EXPECT_EQ(vm.taskStageList()[i]->stageStatue, StageStatue::idle) << i;
        EXPECT_TRUE(scripts[i]->startedAt.empty()) << i;
    }
    // Only a finished stage gets a cost text; the failed one keeps none.
    EXPECT_TRUE(vm.taskStageList()[0]->stageCostTime.has_value());
    EXPECT_FALSE(vm.taskStageList()[1]->stageCostTime.has_value());
}

TEST_F(StageRunner, ReportsProgressAsStagesBeginAndKeepsTheLastData)
{
    WorkShopVm vm;
    std::vector<double> progress;
    // Expected to report 10 first, then one value as each of the three stages begins.
    vm.onProgress = [&](double value) { progress.push_back(value); };
    QSignalSpy started(&vm, &WorkShopVm::stageStarted);
    vm.setTaskStageList({stage(u"a"_s, scripted({{5ms, true, u"A"_s}})), stage(u"b"_s, scripted({{5ms, true, u"B"_s}})),
                         stage(u"c"_s, scripted({{5ms, true, u"C"_s}}))});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(progress, (std::vector<double>{10, 0, 33, 67}));
    ASSERT_EQ(started.count(), 3);
    // stageStarted carries the stage's index, which is 2 for the third stage.
    EXPECT_EQ(started.at(2).at(0).toInt(), 2);
    ASSERT_TRUE(closing->hasText());
    // The data of the last stage's success becomes the schedule's data.
    EXPECT_EQ(std::get<QString>(closing->data), u"C"_s);
    EXPECT_TRUE(closing->msg->contains(u"\n"_s + u"，任务总共花费时间"_s)) << "a success has no message of its own";
    const QStringList texts = logTexts(vm.execLog());
    // A success line joins the name and the result's toString(). For data alone that string starts
    // with a space, hence the two spaces after the dash.
    EXPECT_TRUE(texts.contains(u"第1次 执行成功: b -  B"_s)) << texts.join(u'|').toStdString();
}

TEST_F(StageRunner, ExceptionOfAnActionIsAFailedAttemptWithItsText)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    WorkShopVm vm;
    // The first attempt throws and the second succeeds; with one retry, both run.
    auto script = scripted({{5ms, false, u"磁盘已满"_s, true}, {5ms, true, u"好了"_s}});
    vm.setTaskStageList({stage(u"上传"_s, script)});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    EXPECT_EQ(script->startedAt.size(), 2u);
    const QStringList texts = logTexts(vm.execLog());
    // An exception counts as a failed attempt whose message is the exception's text, followed by
    // the usual pause notice.
    EXPECT_TRUE(texts.contains(u"第1次 执行失败: 上传 - 磁盘已满  30秒后开始下一轮"_s))
        << texts.join(u'|').toStdString();
    EXPECT_EQ(std::get<QString>(closing->data), u"好了"_s);

    // An action without a body fails the same way instead of stopping the runner.
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
    // A stage with an empty StageAction still yields one record and lets the schedule finish.
    vm.setTaskStageList({std::make_shared<TaskStage>(u"空"_s, StageAction{})});
    const auto empty = runTask(vm.startSchedule());
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->stageRecordList->size(), 1);
    EXPECT_FALSE(vm.scheduleRunning());
}

TEST_F(StageRunner, LastAttemptTimingOutStopsEveryCommandAndIsRecordedWithoutLog)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    timings().stageLimitUnit = 300ms;
    WorkShopVm vm;
    // A command of some other work, running while the stage times out.
    std::vector<QString> otherOutput;
    // Starts an unrelated sleep command through CommandUtil, to show that a final timeout stops
    // every running command and not only the stage's own.
    auto other = runTask(CommandUtil::getInstance().execute([&](const QString& text) { otherOutput.push_back(text); },
                                                            u"sleep"_s, {u"30"_s}, u"/"_s));
    ASSERT_TRUE(other.has_value() && *other);
    const ProcessPtr sleeper = *other;
    ASSERT_EQ(sleeper->state(), QProcess::Running);

    auto script = scripted({{2000ms, true, u"太慢"_s}});
    vm.setTaskStageList({stage(u"检查pgy发布结果"_s, script)});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    // Each 2000ms attempt loses to the limit, and with one retry both attempts start.
    EXPECT_EQ(script->startedAt.size(), 2u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sleeper->state() == QProcess::NotRunning; }, 5000));
    EXPECT_TRUE(CommandUtil::getInstance().allProcess().empty());

    ASSERT_EQ(closing->stageRecordList->size(), 1);
    const StageRecordEntityPtr record = closing->stageRecordList->first();
    // A timed-out stage is recorded with its own fixed full-log text and with no execute log.
    EXPECT_EQ(record->fullLog, u"超时全量日志待定"_s);
    EXPECT_FALSE(record->executeLog.has_value());
    EXPECT_EQ(record->success, false);
    // With no failure message, the text after the line break holds the attempt's number instead.
    EXPECT_TRUE(closing->msg->contains(u"\n第2次:，任务总共花费时间"_s)) << closing->msg->toStdString();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(closing->data));
    const QStringList texts = logTexts(vm.execLog());
    EXPECT_EQ(countLines(texts, u"第1次 执行超时: 检查pgy发布结果, 3秒后开始下一轮"_s), 1);
    EXPECT_EQ(countLines(texts, u"第2次 执行超时: 检查pgy发布结果, 3秒后开始下一轮"_s), 1);
    EXPECT_EQ(vm.taskStageList().first()->stageStatue, StageStatue::error);
    // The lost attempts are not cancelled; they end on their own and their results are dropped.
    EXPECT_TRUE(QTest::qWaitFor([] { return pendingRacerCount() == 0; }, 10000));
    EXPECT_EQ(vm.taskStageList().first()->executeResult.has_value(), false);
}

TEST_F(StageRunner, CounterCountsAcrossAttemptsWhileTheCostShowsTheLastAttempt)
{
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"1"_s);
    // Attempts of 2100ms and 1100ms are separated by a 3000ms pause. The counter keeps counting
    // across all of it, while the cost text and the record's costTime come from the last attempt
    // alone, where 1100ms shows as 1 second.
    timings().failedRetryPause = 3000ms;
    WorkShopVm vm;
    auto script = scripted({{2100ms, false, u"第一次失败"_s}, {1100ms, true, u"成功"_s}});
    vm.setTaskStageList({stage(u"慢阶段"_s, script)});
    const auto closing = runTask(vm.startSchedule());
    ASSERT_TRUE(closing.has_value());
    const TaskStagePtr only = vm.taskStageList().first();
    // 3.2 s of attempts at one tick per 100 ms (a busy machine may drop some); the 3 s pause would
    // add about 30 more.
    EXPECT_GE(only->timerController.seconds(), 16);
    EXPECT_LE(only->timerController.seconds(), 45);
    // The counter is stopped once the stage ends.
    EXPECT_FALSE(only->timerController.timer());
    EXPECT_EQ(only->stageCostTime, u"执行耗时: 1秒"_s);
    EXPECT_EQ(closing->stageRecordList->first()->costTime, 1);
}

TEST_F(StageRunner, SecondRunWhileOneIsInProgressIsRefused)
{
    WorkShopVm vm;
    vm.setTaskStageList({stage(u"长"_s, scripted({{400ms, true, u"完成"_s}}))});
    // The first run is held rather than driven to its end, so it is still in progress when the
    // second one is asked for.
    auto first = vm.startSchedule();
    EXPECT_TRUE(vm.scheduleRunning());
    const auto second = runTask(vm.startSchedule());
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->succeed);
    EXPECT_EQ(second->msg, u"任务正在执行中..."_s);
    EXPECT_TRUE(vm.execLog().isEmpty()) << "the log is emptied first";
    // Lets the first run finish before the test ends.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vm.scheduleRunning(); }, 5000));
}

TEST(OrderExecuteResultText, JoinsMessageAndData)
{
    struct Row
    {
        const char* name;
        OrderExecuteResult result;
        QString text;
    };
    MyAppInfo info;
    info.errMessage = u"坏"_s;
    // toString() joins the message, a space and the data's form. No message gives a leading space
    // and no data a trailing one; lists print in brackets with ", " between items, and build info
    // prints its JSON string.
    const Row rows[] = {
        {"nothing", OrderExecuteResult{}, u" "_s},
        {"message only", OrderExecuteResult::failure(u"失败"_s), u"失败 "_s},
        {"text data", OrderExecuteResult::success(u"clone成功"_s), u" clone成功"_s},
        {"list data", OrderExecuteResult::success(QStringList{u"assembleDebug"_s, u"assembleRelease"_s}),
         u" [assembleDebug, assembleRelease]"_s},
        {"empty list", OrderExecuteResult::success(QStringList{}), u" []"_s},
        {"build info", OrderExecuteResult::success(info), u" "_s + info.toJsonString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.result.toString(), row.text);
    }
}

TEST(StageStatueColor, EachStateHasItsHue)
{
    // idle is pinned to one exact value, while the other states are checked only for their
    // dominant channel and full alpha.
    EXPECT_EQ(statueColor(StageStatue::idle), 0x80323130u);
    // Splits a colour into red, green and blue from bits 16, 8 and 0; the top byte, read through
    // >> 24 below, is alpha.
    const auto hue = [](StatueColor c) {
        return std::array<int, 3>{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    };
    const auto blue = hue(statueColor(StageStatue::executing));
    const auto green = hue(statueColor(StageStatue::finished));
    const auto red = hue(statueColor(StageStatue::error));
    EXPECT_GT(blue[2], std::max(blue[0], blue[1]));
    EXPECT_GT(green[1], std::max(green[0], green[2]));
    EXPECT_GT(red[0], std::max(red[1], red[2]));
    for (StageStatue s : {StageStatue::executing, StageStatue::finished, StageStatue::error}) {
        EXPECT_EQ(statueColor(s) >> 24, 0xFFu) << "opaque";
    }
}

} // namespace
} // namespace velmora::test
