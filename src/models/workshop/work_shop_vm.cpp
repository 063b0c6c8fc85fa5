/*
 * Runs queued project records one at a time and keeps the visible state of the running job.
 * enqueue() fills a deque that a polling timer drains: each tick with no running project takes the
 * oldest record, fills m_job and starts runTakenJob(), which picks upload, packaging or
 * activation. The StageRunner's signals feed the log, progress and stage display, and its attempt
 * signals bump m_attempt, so output from older attempts is dropped by logSink(). A job ends by
 * recording history, writing the record back and announcing itself; _reset() then clears
 * m_runningProject, which lets the next tick start the next job.
 */
#include "models/workshop/work_shop_vm.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

#include "core/timings.h"
#include "models/toast/toast_util.h"
#include "models/workshop/stage_limits.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/work_shop_shared.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"

namespace velmora {

using namespace Qt::StringLiterals;
using namespace workshop;

namespace {

// True for ".", ".." or "..."; an empty part is false.
bool isDotsOnly(const QString& part)
{
    return !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c == u'.'; });
}

} // namespace

// Every runner notice is relayed through this model, so listeners only connect here; a new run
// empties the log first.
WorkShopVm::WorkShopVm(QObject* parent) : QObject(parent), m_tempLogCache(std::make_shared<TempLogCacheEntity>())
{
    connect(&m_runner, &StageRunner::runStarting, this, &WorkShopVm::cleanLog);
    connect(&m_runner, &StageRunner::logLine, this, &WorkShopVm::addNewLogLine);
    connect(&m_runner, &StageRunner::progressReported, this, &WorkShopVm::reportProgress);
    connect(&m_runner, &StageRunner::stageChanged, this, &WorkShopVm::changed);
    connect(&m_runner, &StageRunner::stageStarted, this, &WorkShopVm::updateStateStarted);
    // Both make every earlier attempt stale: what it still does later is dropped.
    connect(&m_runner, &StageRunner::attemptStarting, this, [this] { ++m_attempt; });
    connect(&m_runner, &StageRunner::attemptAbandoned, this, [this] { ++m_attempt; });
}

WorkShopVm::~WorkShopVm() = default;

// ---- queue -----------------------------------------------------------------------------------

bool WorkShopVm::enqueue(const ProjectRecordEntityPtr& record)
{
    // A null record is refused rather than queued.
    if (!record) {
        return false;
    }
    for (const ProjectRecordEntityPtr& queued : m_jobQueue) {
        // Same object or equal entity by its ==; either counts as a duplicate.
        if (queued == record || *queued == *record) {
            return false;
        }
    }
    // An equal project that is running now is also refused, so it cannot be queued behind itself.
    if (m_runningProject && *m_runningProject == *record) {
        return false;
    }
    m_jobQueue.push_back(record);
    // Only starts the timer on the first call; the record waits for the next tick, up to one poll
    // interval.
    _loop();
    Q_EMIT changed();
    return true;
}

QList<ProjectRecordEntityPtr> WorkShopVm::getQueueList() const
{
    return QList<ProjectRecordEntityPtr>(m_jobQueue.cbegin(), m_jobQueue.cend());
}

WorkShopVm::CancelOutcome WorkShopVm::cancelJob(const QString& gitUrl, const QString& branch)
{
    // Matches on gitUrl and branch exactly; only the first match leaves the queue.
    const auto queued = std::find_if(m_jobQueue.begin(), m_jobQueue.end(), [&](const ProjectRecordEntityPtr& r) {
        return r->gitUrl == gitUrl && r->branch == branch;
    });
    if (queued != m_jobQueue.end()) {
        m_jobQueue.erase(queued);
        Q_EMIT changed();
        return CancelOutcome::removedFromQueue;
    }
    // A running project whose runner is not inside a run (still preparing, or already ending) is
    // reported as notFound.
    if (!m_runningProject || m_runningProject->gitUrl != gitUrl || m_runningProject->branch != branch ||
        !m_runner.running()) {
        return CancelOutcome::notFound;
    }
    // Nothing the current attempt still does may count, and its processes go now rather than when the
    // run notices the cancel.
    ++m_attempt;
    // Processes are ended before the runner is told, so the attempt it awaits finishes promptly.
    CommandUtil::getInstance().stopAllExec();
    m_runner.cancel();
    return CancelOutcome::cancellingRunning;
}

void WorkShopVm::_loop()
{
    // Idempotent: one timer serves the model for its whole life.
    if (m_loopTimer) {
        return;
    }
    m_loopTimer = std::make_unique<QTimer>();
    m_loopTimer->setInterval(timings().queuePollInterval);
    connect(m_loopTimer.get(), &QTimer::timeout, this, &WorkShopVm::onTick);
    m_loopTimer->start();
}

void WorkShopVm::onTick()
{
    // m_runningProject stays set until _reset(), so this check keeps jobs strictly one after
    // another.
    if (m_runningProject || m_jobQueue.empty()) {
        return;
    }
    ProjectRecordEntityPtr record = m_jobQueue.front();
    m_jobQueue.pop_front();
    m_runningProject = record;
    // Set before the job starts so the stored record shows it as running.
    setProjectRecordJobRunning(true);
    m_job.gitUrlText = record->gitUrl;
    m_job.branchText = record->branch;
    setProjectPath();
    m_job.projectNameText = record->projectName;
    m_job.appDescText = record->projectDesc.value_or(QString());
    Q_EMIT changed();
    // Detached: the job runs to its end on the event loop; ticks meanwhile do nothing.
    runTakenJob(record);
}

QCoro::Task<> WorkShopVm::runTakenJob(ProjectRecordEntityPtr record)
{
    QString jobType;
    try {
        // A non-empty fast-upload path wins even when preCheckOk is also set.
        if (record->fastUploadApkPath && !record->fastUploadApkPath->isEmpty()) {
            jobType = kJobUpload;
            co_await startFastUpload(*record->fastUploadApkPath);
        } else if (record->preCheckOk) {
            jobType = kJobPackage;
            co_await startPackage();
        } else {
            jobType = kJobActive;
            co_await startActive();
        }
    } catch (...) {
        // Whatever went wrong, the job must end and the queue go on.
        const QString cause = detail::describeException(std::current_exception());
        qWarning() << "workshop job failed unexpectedly:" << cause;
        // If the job already ended and the model reset, the record is no longer running and is not
        // ended a second time.
        if (m_runningProject == record) {
            failJobWithoutStages(u"任务执行出错: "_s + cause, jobType);
        }
    }
}

// ---- stage runner ----------------------------------------------------------------------------

void WorkShopVm::setTaskStageList(QList<TaskStagePtr> stages)
{
    // A run in progress keeps its own copy (see startSchedule), so replacing the list does not
    // disturb it.
    m_taskStageList = std::move(stages);
    Q_EMIT changed();
}

void WorkShopVm::reportProgress(double progress)
{
    // The page's callback runs before the signal.
    if (onProgress) {
        onProgress(progress);
    }
    Q_EMIT progressReported(progress);
}

std::chrono::milliseconds WorkShopVm::stageTimeLimit()
{
    return StageLimits::attemptLimit();
}

QCoro::Task<OrderExecuteResult> WorkShopVm::startSchedule()
{
    // The run keeps its own references, so the stage objects outlive a list replaced meanwhile.
    const QList<TaskStagePtr> stages = m_taskStageList;
    co_return co_await m_runner.run(stages);
}

void WorkShopVm::updateStatue(int index, StageStatue statue)
{
    // Out-of-range indexes, such as after _reset() empties the list, are ignored.
    if (index < 0 || index >= m_taskStageList.size()) {
        return;
    }
    m_taskStageList[index]->stageStatue = statue;
    Q_EMIT changed();
}

void WorkShopVm::updateStateStarted(int index)
{
    Q_EMIT stageStarted(index);
}

void WorkShopVm::updateStageCostTime(int index, const QString& text)
{
    if (index < 0 || index >= m_taskStageList.size()) {
        return;
    }
    m_taskStageList[index]->stageCostTime = text;
    Q_EMIT changed();
}

// ---- log -------------------------------------------------------------------------------------

void WorkShopVm::addNewLogLine(const QString& text)
{
    // An empty text is stored without a stamp, giving a blank line.
    const QString stamp = text.isEmpty() ? QString() : logStamp();
    m_execLog.append(stamp, text);
    logLineStored(stamp, text);
}

void WorkShopVm::addOutputLine(const OutputPiece& piece)
{
    const QString stamp = piece.isEmpty() ? QString() : logStamp();
    // Stored as raw UTF-8 bytes rather than converted text.
    m_execLog.appendUtf8(stamp, piece.utf8());
    logLineStored(stamp, piece);
}

QString WorkShopVm::logStamp()
{
    // A 19-character time followed by eight spaces.
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"        "_s;
}

void WorkShopVm::logLineStored(const QString& stamp, const OutputPiece& piece)
{
    // The whole line is one more copy of what may be a large chunk of output; made only for a listener.
    if (isSignalConnected(QMetaMethod::fromSignal(&WorkShopVm::logLineAdded))) {
        Q_EMIT logLineAdded(stamp + piece.text());
    }
    Q_EMIT logAppended();
    // No changed(): the log has its own signals, and redrawing every page for each chunk of a
    // chatty build's output is what made a long log slow.
    _scrollToBottom();
}

void WorkShopVm::cleanLog()
{
    m_execLog.clear();
    Q_EMIT logCleared();
    Q_EMIT changed();
}

void WorkShopVm::_scrollToBottom()
{
    // One pending scroll covers every line that arrives before it fires.
    if (m_scrollPending) {
        return;
    }
    m_scrollPending = true;
    // The flag is cleared before the signal, so a line arriving during the emit schedules a fresh
    // scroll.
    QTimer::singleShot(std::chrono::milliseconds(300), this, [this] {
        m_scrollPending = false;
        Q_EMIT scrollLogToBottom();
    });
}

// ---- project record --------------------------------------------------------------------------

QString WorkShopVm::projectName() const
{
    const qsizetype start = m_job.gitUrlText.lastIndexOf(u'/') + 1;
    const qsizetype end = m_job.gitUrlText.size() - 4;
    return end > start ? m_job.gitUrlText.mid(start, end - start) : QString();
}

QString WorkShopVm::projectWorkDir() const
{
    return m_job.projectPathText + kSep + projectName() + kSep;
}

QString WorkShopVm::gitBranch() const
{
    // Characters ! * ' ( ) stay as they are, "/" becomes %2F, so a branch stays one path part.
    return QString::fromUtf8(QUrl::toPercentEncoding(m_job.branchText, "!*'()"));
}

void WorkShopVm::setProjectPath()
{
    m_job.projectPathText =
        EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey) + kSep + projectName() + kSep + gitBranch();
    Q_EMIT changed();
}

void WorkShopVm::setProjectRecordJobRunning(bool running)
{
    // Idle model: nothing to mark or write.
    if (!m_runningProject) {
        return;
    }
    m_runningProject->jobRunning = running;
    _updateToDb();
    Q_EMIT changed();
}

void WorkShopVm::_updateToDb()
{
    // A false update is only logged; the job goes on.
    if (!ProjectRecordOperator::update(m_runningProject)) {
        qDebug() << "workshop: project not in the store, not written:" << m_runningProject->gitUrl
                 << m_runningProject->branch;
    }
}

void WorkShopVm::_insertIntoJobHistoryList(const QString& jobResult, const PackageSettingPtr& jobSetting,
                                           const QList<StageRecordEntityPtr>& stageRecordList, bool success,
                                           const QString& jobType)
{
    if (!m_runningProject) {
        return;
    }
    // The history list is created on its first entry; it is only changed in memory here and
    // reaches the store with the next _updateToDb().
    if (!m_runningProject->jobHistoryList) {
        m_runningProject->jobHistoryList.emplace();
    }
    m_runningProject->jobHistoryList->append(std::make_shared<JobHistoryEntity>(
        success, jobResult, QDateTime::currentMSecsSinceEpoch(), false, jobSetting, stageRecordList, jobType));
}

void WorkShopVm::_reset()
{
    // Clearing m_runningProject is what lets onTick() take the next job.
    m_taskStageList.clear();
    m_execLog.clear();
    m_job = JobState{};
    m_runningProject.reset();
    Q_EMIT logCleared();
    Q_EMIT changed();
}

Result<void> WorkShopVm::deleteDirectory(const QString& path)
{
    const QString root = EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey);
    const QString refused = u"拒绝删除 "_s + path + u"：它不在工作空间 "_s + root + u" 之内"_s;
    const QString dotted =
        u"拒绝删除 "_s + path + u"：路径中有只由点组成的部分，它会指向工作空间 "_s + root + u" 本身或其外的文件夹"_s;
    // An unset root would make every path start with it, so it is refused first.
    if (root.trimmed().isEmpty()) {
        return Failure(u"工作空间未设置，拒绝删除 "_s + path);
    }
    if (!path.startsWith(root)) {
        return Failure(refused);
    }
    // A part made of dots only would name the workspace itself or a folder above it.
    static const QRegularExpression separators(u"[/\\\\]"_s);
    // Root "/w", path "/w/app/main" gives ["app", "main"]; "/w" alone gives nothing and is
    // refused.
    const QStringList parts = path.mid(root.size()).split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return Failure(refused);
    }
    if (std::any_of(parts.cbegin(), parts.cend(), isDotsOnly)) {
        return Failure(dotted);
    }
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString cleanTarget = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The textual prefix test above passes "/wx/y" for root "/w"; this slash-terminated comparison
    // rejects it.
    if (!cleanTarget.startsWith(cleanRoot + u'/') || cleanTarget == cleanRoot) {
        return Failure(refused);
    }
    const QFileInfo target(cleanTarget);
    // A path that does not exist counts as deleted; a dangling link still goes on to the checks
    // below and is refused.
    if (!target.exists() && !target.isSymLink()) {
        return {};
    }
    // Through a link the folder could lie elsewhere: compare the resolved paths too.
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString canonicalTarget = target.canonicalFilePath();
    // The target itself being a link is refused, and a root that cannot be resolved yields an
    // empty canonical path and is refused too.
    if (target.isSymLink() || canonicalRoot.isEmpty() || !canonicalTarget.startsWith(canonicalRoot + u'/')) {
        return Failure(refused);
    }
    if (!target.isDir()) {
        return Failure(u"不是文件夹: "_s + cleanTarget);
    }
    // removeRecursively can fail after deleting some of the files.
    if (!QDir(cleanTarget).removeRecursively()) {
        return Failure(u"无法删除 "_s + cleanTarget + u" 中的部分文件，它们可能被其他进程占用"_s);
    }
    return {};
}

QString WorkShopVm::_nowTime()
{
    return QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmmss_"_s);
}

QString WorkShopVm::_nowTime2()
{
    return QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

void WorkShopVm::failJobWithoutStages(const QString& message, const QString& jobType)
{
    // Activation has its own ending; the other kinds end as a failed closing result.
    if (jobType == kJobActive) {
        endActivationFailed(message, {});
    } else {
        endBuildJob(jobType, OrderExecuteResult::failure(message));
    }
}

void WorkShopVm::endBuildJob(const QString& jobType, const OrderExecuteResult& closing)
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        return;
    }
    // Success means the closing result carries app info, nothing else.
    const bool success = closing.hasAppInfo();
    if (success) {
        m_outputs.jobAppInfo = std::get<MyAppInfo>(closing.data);
    } else {
        MyAppInfo info;
        info.errMessage = closing.msg;
        m_outputs.jobAppInfo = info;
    }
    ToastUtil::showPrettyToast(u"任务 "_s + record->projectName +
                                   (success ? u" 执行成功, 详情查看打包历史"_s : u" 执行失败, 详情查看打包历史"_s),
                               success);
    // A failed fast upload keeps its plain message, from which the history card offers the upload again.
    const QString jobResult =
        !success && jobType == kJobUpload ? closing.msg.value_or(QString()) : m_outputs.jobAppInfo->toJsonString();
    _insertIntoJobHistoryList(jobResult, record->jobSetting,
                              closing.stageRecordList.value_or(QList<StageRecordEntityPtr>()), success, jobType);
    // Called on failure too, with an info holding only errMessage.
    onProjectPackageFinished(*m_outputs.jobAppInfo);
    announceJobEnd(record->projectName, jobType, success, jobType + (success ? u"成功"_s : u"失败"_s));
}

void WorkShopVm::endCancelled(const QString& jobType, const OrderExecuteResult& closing)
{
    // Kept locally because _reset() below clears m_runningProject before the announcement needs
    // the name.
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        return;
    }
    ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 已取消"_s, false);
    _insertIntoJobHistoryList(jobType + u"已取消"_s, record->jobSetting,
                              closing.stageRecordList.value_or(QList<StageRecordEntityPtr>()), false, jobType);
    // The history entry is appended first, so this write stores it along with jobRunning false.
    setProjectRecordJobRunning(false);
    _reset();
    announceJobEnd(record->projectName, jobType, false, jobType + u"已取消"_s);
}

void WorkShopVm::announceJobEnd(const QString& projectName, const QString& jobType, bool success,
                                const QString& resultText)
{
    // Listeners see jobFinished before jobEnded for the same job.
    Q_EMIT jobFinished(projectName, jobType, success);
    Q_EMIT jobEnded(projectName, jobType, resultText);
}

// The closure captures this and a member pointer, so the model must outlive every stage it makes.
TaskStagePtr WorkShopVm::makeStage(const QString& name, StageMember action)
{
    // The action is a member coroutine: its frame holds what it needs, never the stage.
    return std::make_shared<TaskStage>(name, [this, action] { return (this->*action)(); });
}

OutputCallback WorkShopVm::logSink()
{
    // The attempt number is frozen when the sink is made; once m_attempt moves on, or the model is
    // gone, output is dropped.
    return [guard = QPointer<WorkShopVm>(this), attempt = m_attempt](const OutputPiece& piece) {
        if (guard && guard->isCurrentAttempt(attempt)) {
            guard->addOutputLine(piece);
        }
    };
}

OrderExecuteResult WorkShopVm::staleAttempt()
{
    // A plain failure; nothing waits on it any longer.
    return OrderExecuteResult::failure(QStringLiteral("该次执行已超时，结果不再使用"));
}

} // namespace velmora
