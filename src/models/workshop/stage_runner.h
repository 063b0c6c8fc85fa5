#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "models/workshop/order_execute_result.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/task_stage.h"

namespace velmora {

// Runs a job's stages in order. Each attempt of a stage races against the time limit of
// StageLimits::attemptLimit(); a failed attempt is retried after timings().failedRetryPause, a
// timed-out one after timings().timedOutRetryPause (every command of CommandUtil stopped first), up
// to StageLimits::retryTimes() retries, both read anew before every attempt. The first stage that
// fails for good ends the run; the later ones stay idle.
//
// The runner changes the stage objects it is given (state, counter, cost text, result) and reports
// everything else through its signals, all emitted synchronously on the main thread. It knows nothing
// of who owns the stages. An attempt that lost against the time limit is not cancelled; it runs to its
// end in the background and its result is dropped (attemptAbandoned() lets the owner drop its side
// effects too).
class StageRunner final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StageRunner)

public:
    explicit StageRunner(QObject* parent = nullptr);
    ~StageRunner() override;

    // Runs the stages and yields the closing result: succeed true, msg the closing message, data the
    // data of the last attempt that produced a result, stageRecordList one record per stage outcome.
    // While a run is in progress it yields at once succeed false and "任务正在执行中...".
    QCoro::Task<OrderExecuteResult> run(QList<TaskStagePtr> stages);
    bool running() const { return m_running; }
    // Ends the run in progress early: the current attempt is given up like a timed-out one (its
    // commands are the caller's to stop), no retry or later stage follows, and the closing result has
    // cancelled set, with the records of the stages so far and one for the stage that was running. The
    // run ends on a later turn of the event loop. False when no run is in progress.
    bool cancel();

Q_SIGNALS:
    // First thing of every run, even a refused one: the owner empties its log.
    void runStarting();
    void logLine(const QString& text);
    void progressReported(double progress);
    // State, counter state, cost text or result of the stage at this position changed.
    void stageChanged(int index);
    // An attempt of the stage at this position began (its first log line is written).
    void stageStarted(int index);
    // Emitted right before a stage action is started, and when an attempt lost against its time limit.
    void attemptStarting();
    void attemptAbandoned();

private:
    bool m_running = false;
    bool m_cancelRequested = false;
    // Tells a cancel still on its way from a later run, which it must not touch.
    quint64 m_runSerial = 0;
    StopSource m_stop;
};

} // namespace velmora
