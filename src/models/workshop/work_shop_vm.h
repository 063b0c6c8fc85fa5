#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "core/command_util.h"
#include "core/temp_log_cache_entity.h"
#include "models/workshop/exec_log.h"
#include "models/workshop/job_state.h"
#include "models/workshop/order_execute_result.h"
#include "models/workshop/stage_runner.h"
#include "models/workshop/task_stage.h"
#include "services/pgy/pgy_entity.h"
#include "store/records/project_record_entity.h"
#include "store/result.h"

namespace velmora {

// The workshop: the job queue, the stage runner and the visible state of the running job.
//
// One instance lives for the whole application, on the main thread; everything runs on its event
// loop. Projects handed in with enqueue() are taken one at a time by a 1-second polling timer and run
// to the end as a fast upload (record carries fastUploadApkPath), a packaging job (preCheckOk) or an
// activation. The model emits changed() after every change of its state; the finer signals serve the
// page and the command line. Toasts go through ToastUtil.
//
// Where things are: the queue, the log and the record keeping here (work_shop_vm.cpp); the stages run
// in StageRunner; the jobs with their stages in work_shop_activation.cpp, work_shop_packaging.cpp and
// work_shop_upload.cpp; the running job's values in one JobState.
//
// Lifetime: the model must outlive the jobs it runs, including stage attempts that lost the race
// against their time limit (pendingRacerCount() in stage_race.h tells when none is left).
class WorkShopVm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkShopVm)

public:
    explicit WorkShopVm(QObject* parent = nullptr);
    ~WorkShopVm() override;

    // ---- queue -------------------------------------------------------------------------------
    // Queues the record; false (and nothing changed) when the same object or an equal project
    // (gitUrl and branch) is queued already or is the running project.
    bool enqueue(const ProjectRecordEntityPtr& record);
    // The queued records, oldest first (a new list).
    QList<ProjectRecordEntityPtr> getQueueList() const;
    bool queryListNotEmpty() const { return !m_jobQueue.empty(); }
    // The project whose job runs now; null when idle.
    ProjectRecordEntityPtr runningProject() const { return m_runningProject; }
    bool isIdle() const { return m_runningProject == nullptr; }

    // What cancelJob() did.
    enum class CancelOutcome
    {
        removedFromQueue,  // taken out of the queue; nothing recorded
        cancellingRunning, // the running job ends as cancelled on a later turn of the event loop
        notFound,          // neither queued nor running
    };
    // Cancels the project's job (gitUrl and branch). A queued project only leaves the queue. A running
    // job has every command it started ended with its whole process tree at once; its current attempt
    // and any retry are dropped, and shortly after, a history entry "<jobType>已取消" with the stages so
    // far is recorded and the running state resets, so the queue goes on at its next tick.
    CancelOutcome cancelJob(const QString& gitUrl, const QString& branch);

    // ---- stage runner ------------------------------------------------------------------------
    // Runs taskStageList() in order: per stage, attempts raced against the time limit, retried after
    // a failure or time-out up to the retry count. Always yields a closing result with succeed true
    // (its data tells the job kind whether it succeeded), except when a run is already in progress.
    QCoro::Task<OrderExecuteResult> startSchedule();
    // The time limit of one attempt: "stageTaskExecuteMaxPeriod" minutes (5 when missing or not a
    // whole number), read before every attempt.
    static std::chrono::milliseconds stageTimeLimit();
    bool scheduleRunning() const { return m_runner.running(); }
    const QList<TaskStagePtr>& taskStageList() const { return m_taskStageList; }
    // Replaces the stage list (the job kinds build theirs with the init…TaskList operations).
    void setTaskStageList(QList<TaskStagePtr> stages);
    void updateStatue(int index, StageStatue statue);
    void updateStateStarted(int index);
    void updateStageCostTime(int index, const QString& text);
    static StatueColor getStatueColor(const TaskStage& stage) { return statueColor(stage.stageStatue); }

    // ---- log ---------------------------------------------------------------------------------
    // Appends "yyyy-MM-dd HH:mm:ss" + eight blanks + text (an empty text as it is), notifies through
    // logLineAdded and logAppended (not changed) and scrolls the log view. Also the output callback
    // of every command a stage runs.
    void addNewLogLine(const QString& text);
    // The same for a piece of a program's output, stored as the bytes it came in when it can be.
    void addOutputLine(const OutputPiece& piece);
    void cleanLog();
    const ExecLog& execLog() const { return m_execLog; }

    // ---- jobs --------------------------------------------------------------------------------
    QCoro::Task<> startActive();
    QCoro::Task<> startPackage();
    QCoro::Task<> startFastUpload(QString apkPath);
    void initPreCheckTaskList();
    void initPackageTaskList();
    void initFastUploadTaskList(const QString& apkPath);
    void onProjectActiveFinished(const QStringList& orders);
    void onProjectPackageFinished(const MyAppInfo& appInfo);

    // Stage builders; each makes a fresh stage.
    TaskStagePtr prepareParamTask();
    TaskStagePtr gitCloneTask();
    TaskStagePtr branchCheckoutTask();
    TaskStagePtr projectStructCheckTask();
    TaskStagePtr modifyGradlePropertiesFile();
    TaskStagePtr assembleOrdersTask();
    TaskStagePtr recoverGradlePropertiesFile();
    TaskStagePtr gitBranchRemote();
    TaskStagePtr gitPullTask();
    TaskStagePtr gitFetchTask();
    TaskStagePtr mergeBranchListTask();
    TaskStagePtr gitLogTask();
    TaskStagePtr generateApkTask();
    TaskStagePtr apkCheckTask();
    TaskStagePtr pgyTokenFetchTask();
    TaskStagePtr uploadToPgyTask();
    TaskStagePtr pgyResultSearchTask();
    TaskStagePtr uploadToZorbeTask();
    TaskStagePtr generateZorbeUploadResTask();

    // Lines of the text whose lower-case form contains "assemble", trimmed.
    static QStringList findLinesWithKeyword(const QString& text);
    // The lines whose lower-case form does not contain the lower-case keyword, trimmed.
    static QStringList findLinesExceptKeyword(const QString& keyword, const QStringList& lines);

    // ---- project record ----------------------------------------------------------------------
    void setProjectPath();
    // Sets jobRunning of the running project, writes the record back and notifies.
    void setProjectRecordJobRunning(bool running);

    // Deletes the folder with all its contents when it exists. Refuses (and deletes nothing) when the
    // folder is not strictly inside the workspace root, when a part of the path below the root is made
    // of dots only, or when the workspace root is not set; the failure is the text to show.
    static Result<void> deleteDirectory(const QString& path);
    // Now as "yyyyMMdd_HHmmss_" and as "yyyy-MM-dd HH:mm:ss".
    static QString _nowTime();
    static QString _nowTime2();

    // ---- derived values ----------------------------------------------------------------------
    // From gitUrlText: after its last "/", without the last four characters (".git").
    QString projectName() const;
    QString projectPath() const { return m_job.projectPathText; }
    // projectPathText + separator + projectName + separator: the clone's working tree.
    QString projectWorkDir() const;
    // branchText percent-encoded as a URI component.
    QString gitBranch() const;
    QString projectAppDesc() const { return m_job.appDescText; }
    QString updateLog() const { return m_job.updateLogText; }
    QString _apkLocation() const { return projectWorkDir() + m_job.apkLocationText; }

    // ---- display texts -----------------------------------------------------------------------
    QString projectNameText() const { return m_job.projectNameText; }
    QString gitUrlText() const { return m_job.gitUrlText; }
    QString branchText() const { return m_job.branchText; }
    QString projectPathText() const { return m_job.projectPathText; }
    QString appDescText() const { return m_job.appDescText; }
    QString updateLogText() const { return m_job.updateLogText; }
    QString gitLogText() const { return m_job.gitLogText; }
    QString assembleOrderText() const { return m_job.assembleOrderText; }
    QString javaHomeText() const { return m_job.javaHomeText; }
    QString apkLocationText() const { return m_job.apkLocationText; }
    QString uploadPlatformText() const { return m_job.uploadPlatformText; }

    // ---- job values --------------------------------------------------------------------------
    UploadPlatformPtr jobUploadPlatform() const { return m_job.jobUploadPlatform; }
    QStringList foundAssembleOrders() const { return m_outputs.foundAssembleOrders; }
    std::optional<QString> jobAssembleOrder() const { return m_job.jobAssembleOrder; }
    std::optional<QString> apkToUpload() const { return m_outputs.apkToUpload; }
    std::optional<QString> zorbeDownloadUrl() const { return m_outputs.zorbeDownloadUrl; }
    std::optional<PgyEntity> pgyEntity() const { return m_outputs.pgyEntity; }
    std::optional<MyAppInfo> jobAppInfo() const { return m_outputs.jobAppInfo; }
    // The running job as one value, and what the jobs left behind.
    const JobState& jobState() const { return m_job; }
    const JobOutputs& jobOutputs() const { return m_outputs; }
    std::shared_ptr<TempLogCacheEntity> tempLogCache() const { return m_tempLogCache; }

    // Installed by the project manager page: the job's progress (also progressReported), and the
    // reload after a successful activation (also activeSucceeded).
    std::function<void(double)> onProgress;
    std::function<void()> onActiveSuccess;

Q_SIGNALS:
    // Any change of the model's state.
    void changed();
    // A line was appended to the log (the full line, time stamp included).
    void logLineAdded(const QString& line);
    // The same moment, without the text: for a reader that takes the new entries from execLog().
    void logAppended();
    // The log was emptied.
    void logCleared();
    // Stage `index` started an attempt; the page scrolls its stage list to it.
    void stageStarted(int index);
    // 300 ms after a log line: the page scrolls its log view to the end.
    void scrollLogToBottom();
    void progressReported(double progress);
    void activeSucceeded();
    // A job has ended and been recorded; jobType is "激活", "打包" or "上传".
    void jobFinished(const QString& projectName, const QString& jobType, bool success);
    // Right after jobFinished, once per job: its outcome as a notice names it, jobType followed by
    // "成功", "失败" or "已取消".
    void jobEnded(const QString& projectName, const QString& jobType, const QString& resultText);

private:
    static QString logStamp();
    // Tells the listeners and the view about the entry just stored.
    void logLineStored(const QString& stamp, const OutputPiece& piece);
    void _loop();
    void onTick();
    QCoro::Task<> runTakenJob(ProjectRecordEntityPtr record);
    void _reset();
    void _scrollToBottom();
    void _updateToDb();
    void _insertIntoJobHistoryList(const QString& jobResult, const PackageSettingPtr& jobSetting,
                                   const QList<StageRecordEntityPtr>& stageRecordList, bool success,
                                   const QString& jobType);
    void reportProgress(double progress);
    using StageMember = QCoro::Task<OrderExecuteResult> (WorkShopVm::*)();
    TaskStagePtr makeStage(const QString& name, StageMember action);
    // The output callback of the commands: each text becomes a log line while the model lives and the
    // attempt that asked for it has not been given up.
    OutputCallback logSink();
    // An attempt's side effects count only while it is the current one: a new attempt, or the time
    // limit winning, makes every earlier attempt stale.
    quint64 currentAttempt() const { return m_attempt; }
    bool isCurrentAttempt(quint64 attempt) const { return attempt == m_attempt; }
    // The result a stale attempt yields; the runner has stopped waiting for it.
    static OrderExecuteResult staleAttempt();
    // Ends a job that cannot run (no settings, or an unexpected error) the way a failed job ends.
    void failJobWithoutStages(const QString& message, const QString& jobType);
    // The common ends: a failed activation; a packaging or fast upload judged by the closing result.
    void endActivationFailed(const QString& message, const QList<StageRecordEntityPtr>& stageRecords);
    void endBuildJob(const QString& jobType, const OrderExecuteResult& closing);
    // Emits jobFinished and jobEnded; every end of a job goes through here exactly once.
    void announceJobEnd(const QString& projectName, const QString& jobType, bool success, const QString& resultText);
    // The end of a job whose run was cancelled, whatever its kind.
    void endCancelled(const QString& jobType, const OrderExecuteResult& closing);

    // Stage actions (member coroutines, so a lost attempt never depends on the stage object).
    QCoro::Task<OrderExecuteResult> actPrepareParam();
    QCoro::Task<OrderExecuteResult> actGitClone();
    QCoro::Task<OrderExecuteResult> actBranchCheckout();
    QCoro::Task<OrderExecuteResult> actProjectStructCheck();
    QCoro::Task<OrderExecuteResult> actModifyGradleProperties();
    QCoro::Task<OrderExecuteResult> actAssembleOrders();
    QCoro::Task<OrderExecuteResult> actRecoverGradleProperties();
    QCoro::Task<OrderExecuteResult> actGitBranchRemote();
    QCoro::Task<OrderExecuteResult> actGitPull();
    QCoro::Task<OrderExecuteResult> actGitFetch();
    QCoro::Task<OrderExecuteResult> actMergeBranchList();
    QCoro::Task<OrderExecuteResult> actGitLog();
    QCoro::Task<OrderExecuteResult> actGenerateApk();
    QCoro::Task<OrderExecuteResult> actApkCheck();
    QCoro::Task<OrderExecuteResult> actPgyTokenFetch();
    QCoro::Task<OrderExecuteResult> actUploadToPgy();
    QCoro::Task<OrderExecuteResult> actPgyResultSearch();
    QCoro::Task<OrderExecuteResult> actUploadToZorbe();
    // The address of the first of the keys whose object holds exactly the APK's bytes; every answer
    // is logged.
    QCoro::Task<std::optional<QString>> sameObjectUploaded(QString apk, QStringList keys);
    // The first of the keys whose build the service reports published, asked once each; every
    // answer is logged.
    QCoro::Task<std::optional<std::pair<QString, ReleaseResultEntity>>> publishedPgyBuild(QStringList keys);
    QCoro::Task<OrderExecuteResult> actGenerateZorbeUploadRes();

    std::deque<ProjectRecordEntityPtr> m_jobQueue;
    ProjectRecordEntityPtr m_runningProject;
    std::unique_ptr<QTimer> m_loopTimer;
    StageRunner m_runner;
    quint64 m_attempt = 0;
    bool m_scrollPending = false;
    QList<TaskStagePtr> m_taskStageList;
    ExecLog m_execLog;
    std::shared_ptr<TempLogCacheEntity> m_tempLogCache;
    JobState m_job;
    JobOutputs m_outputs;
};

} // namespace velmora
