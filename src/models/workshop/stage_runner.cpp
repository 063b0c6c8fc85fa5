/*
 * Runs a list of stages one after another as a coroutine, giving each stage up to retryTimes()+1
 * attempts, each raced against attemptLimit() and the runner's StopSource. A failed attempt waits
 * failedRetryPause before the next; a timed-out one stops all commands and waits
 * timedOutRetryPause. A stage that uses up its attempts, or a cancel, ends the run. Progress,
 * status and log lines go out as signals, and one closing result carries the records and the last
 * outcome's data.
 */
#include "models/workshop/stage_runner.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <optional>

#include "core/command_util.h"
#include "core/text_util.h"
#include "core/timings.h"
#include "models/workshop/stage_limits.h"
#include "models/workshop/stage_race.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Lets the stage fail with a message instead of failing the runner when a stage has no action.
QCoro::Task<OrderExecuteResult> callAction(StageAction action)
{
    // A null action becomes an ordinary failed result, so it is retried and recorded like any
    // other failure.
    if (!action) {
        co_return OrderExecuteResult::failure(u"该阶段没有可执行的动作"_s);
    }
    co_return co_await action();
}

// Clears the running flag however the run ends, an exception included.
class RunningFlag final
{
public:
    explicit RunningFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningFlag() { m_flag = false; }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;

private:
    bool& m_flag;
};

StageRecordEntityPtr finishedRecord(const QString& name, bool success, const std::optional<QString>& executeLog,
                                    qint64 cost, const QString& fullLog)
{
    auto record = std::make_shared<StageRecordEntity>();
    record->stageName = name;
    record->success = success;
    record->executeLog = executeLog;
    record->costTime = cost;
    record->fullLog = fullLog;
    return record;
}

} // namespace

StageRunner::StageRunner(QObject* parent) : QObject(parent) {}

StageRunner::~StageRunner() = default;

QCoro::Task<OrderExecuteResult> StageRunner::run(QList<TaskStagePtr> stages)
{
    Q_EMIT runStarting();
    // A second run while one is active is refused with a failed result, leaving the first run's
    // state untouched.
    if (m_running) {
        co_return OrderExecuteResult::failure(u"任务正在执行中..."_s);
    }
    const RunningFlag flag(m_running);
    m_cancelRequested = false;
    // Tags this run so that a stop scheduled by cancel() for an earlier run is ignored.
    ++m_runSerial;
    const int count = static_cast<int>(stages.size());
    Q_EMIT logLine(u"开始流程..."_s + QString::number(count));
    QList<StageRecordEntityPtr> records;
    QElapsedTimer runWatch;
    runWatch.start();
    Q_EMIT progressReported(10);

    std::optional<OrderExecuteResult> current;
    bool cancelled = false;
    for (int i = 0; i < count && !cancelled; ++i) {
        const TaskStagePtr& stage = stages[i];
        // With 4 stages, stage 1 reports round(100/4) = 25 and stage 2 reports 50; stage 0 reports
        // 0 right after the 10 above.
        Q_EMIT progressReported(std::round(i * 100.0 / count));
        bool stageFailed = false;
        QElapsedTimer stageWatch;
        stageWatch.start();
        // Cancelled before this stage ran, or during a pause between its attempts.
        const auto endCancelled = [&](const QString& n) {
            stage->timerController.stop();
            stage->stageStatue = StageStatue::error;
            Q_EMIT stageChanged(i);
            Q_EMIT logLine(u"第"_s + n + u"次 执行取消: "_s + stage->stageName);
            records.append(
                finishedRecord(stage->stageName, false, u"已取消"_s, stageWatch.elapsed() / 1000, u"已取消"_s));
            cancelled = true;
        };
        // The cancel check comes before the limit check, so a stop during a retry pause ends the
        // stage as cancelled.
        for (int attempt = 0;; ++attempt) {
            if (m_cancelRequested) {
                endCancelled(QString::number(attempt + 1));
                break;
            }
            // With retryTimes() 2, attempts 0 to 2 run and attempt 3 fails the stage; a negative
            // count fails it at attempt 0. The limit is re-read on every attempt.
            if (attempt >= StageLimits::retryTimes() + 1) {
                stageFailed = true;
                break;
            }
            const QString n = QString::number(attempt + 1);
            stage->stageStatue = StageStatue::executing;
            Q_EMIT stageChanged(i);
            QElapsedTimer attemptWatch;
            attemptWatch.start();
            stage->timerController.start();
            Q_EMIT attemptStarting();
            QCoro::Task<OrderExecuteResult> action = callAction(stage->stageAction);
            Q_EMIT logLine(u"第"_s + n + u"次 执行开始: "_s + stage->stageName);
            Q_EMIT stageStarted(i);

            // Nothing back means the limit or the stop source won; an exception in the action
            // comes back as a failure whose msg and log are both its text.
            std::optional<OrderExecuteResult> outcome = co_await raceAgainstLimit<OrderExecuteResult>(
                std::move(action), StageLimits::attemptLimit(),
                [](const QString& error) { return OrderExecuteResult::failure(error, error); }, &m_stop);
            const qint64 cost = attemptWatch.elapsed() / 1000;
            if (m_cancelRequested) {
                // Whatever the attempt still does or did is dropped; a result that came in with the
                // cancel does not count either.
                Q_EMIT attemptAbandoned();
                endCancelled(n);
                break;
            }

            if (outcome && outcome->succeed) {
                stage->timerController.stop();
                stage->stageCostTime = u"执行耗时: "_s + formatSeconds(cost);
                Q_EMIT stageChanged(i);
                Q_EMIT logLine(u"第"_s + n + u"次 执行成功: "_s + stage->stageName + u" - "_s + outcome->toString());
                Q_EMIT logLine(u"\n\n\n"_s);
                stage->executeResult = *outcome;
                current = *outcome;
                records.append(finishedRecord(stage->stageName, true, outcome->executeLog, cost, u"全量日志待定"_s));
                stage->stageStatue = StageStatue::finished;
                Q_EMIT stageChanged(i);
                break;
            }
            if (outcome) {
                stage->timerController.stop();
                stage->stageStatue = StageStatue::error;
                Q_EMIT stageChanged(i);
                stage->executeResult = *outcome;
                current = *outcome;
                // Only the last allowed attempt records a failure; earlier failures leave no
                // record and are retried after a pause a cancel can cut short.
                if (attempt == StageLimits::retryTimes()) {
                    Q_EMIT logLine(u"第"_s + n + u"次 执行失败: "_s + stage->stageName + u" - "_s +
                                   outcome->toString());
                    records.append(finishedRecord(stage->stageName, false, outcome->executeLog, cost,
                                                  u"超次数失败全量日志待定"_s));
                    stageFailed = true;
                    break;
                }
                Q_EMIT logLine(u"第"_s + n + u"次 执行失败: "_s + stage->stageName + u" - "_s + outcome->toString() +
                               u" 30秒后开始下一轮"_s);
                Q_EMIT logLine(u"\n\n\n"_s);
                // After the pause the cancel check at the top of the loop runs first, so a stop
                // during the pause ends the stage as cancelled.
                co_await pauseUnlessStopped(timings().failedRetryPause, m_stop);
                continue;
            }
            // The time limit came first: what the attempt still does is dropped, and its commands are
            // stopped before anything else runs.
            Q_EMIT attemptAbandoned();
            Q_EMIT logLine(u"第"_s + n + u"次 执行超时: "_s + stage->stageName + u", 3秒后开始下一轮"_s);
            Q_EMIT logLine(u"\n\n\n"_s);
            // Commands still running for the lost attempt are stopped before the next attempt or
            // the next stage starts.
            CommandUtil::getInstance().stopAllExec();
            stage->timerController.stop();
            if (attempt == StageLimits::retryTimes()) {
                // A timeout on the last attempt replaces current with a failure that has no data,
                // so the closing result carries no data.
                current = OrderExecuteResult::failure(u"第"_s + n + u"次:"_s);
                records.append(finishedRecord(stage->stageName, false, std::nullopt, cost, u"超时全量日志待定"_s));
                stageFailed = true;
                break;
            }
            co_await pauseUnlessStopped(timings().timedOutRetryPause, m_stop);
        }
        if (stageFailed) {
            stage->stageStatue = StageStatue::error;
            Q_EMIT stageChanged(i);
            break;
        }
    }

    // The closing message is a timestamp, then the last outcome's msg or a cancel text, then the
    // total time in seconds.
    const QString outcomeText = cancelled ? u"已取消"_s : (current ? current->msg.value_or(QString()) : QString());
    const QString message = QDateTime::currentDateTime().toString(u"yyyy年MM月dd日 HH:mm:ss "_s) + u"\n"_s +
                            outcomeText + u"，任务总共花费时间"_s + formatSeconds(runWatch.elapsed() / 1000);
    OrderExecuteResult closing;
    closing.msg = message;
    // succeed is true even when a stage failed; the failure shows only in the records and the
    // message text.
    closing.succeed = true;
    closing.cancelled = cancelled;
    if (current && !cancelled) {
        closing.data = current->data;
    }
    closing.stageRecordList = records;
    co_return closing;
}

bool StageRunner::cancel()
{
    if (!m_running) {
        return false;
    }
    m_cancelRequested = true;
    // Stopped on the next turn, so that the run never ends inside the caller (a button's click, say).
    QTimer::singleShot(0, this, [this, serial = m_runSerial] {
        if (m_running && m_runSerial == serial) {
            Q_EMIT m_stop.stopRequested();
        }
    });
    return true;
}

} // namespace velmora
