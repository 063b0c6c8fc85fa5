#include "models/workshop/work_shop_vm.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>

#include <QCoro/QCoroTimer>

#include "core/command_util.h"
#include "core/file_operation.h"
#include "core/text_util.h"
#include "core/timings.h"
#include "models/toast/toast_util.h"
#include "models/workshop/stage_race.h"
#include "services/pgy/pgy_upload_util.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QString kSep = QString(QDir::separator());

#ifdef Q_OS_WIN
const QString kGradleWrapper = u"gradlew.bat"_s;
#else
const QString kGradleWrapper = u"gradlew"_s;
#endif

const QString kJobActive = u"激活"_s;
const QString kJobPackage = u"打包"_s;
const QString kJobUpload = u"上传"_s;

const QString kGitLogFailed = u"获取git最近提交记录失败..."_s;

const QString kCloneHint =
    u"        clone失败：\n        如果是由于文件被占用的原因，在 Windows 平台上，\n      \n方法1：\n"
    u"打开任务管理器，找到JDK相关进程，杀死，然后重新执行任务。\n\n方法2：        \n\n"
    u"使用资源监视器（Resource Monitor）\n打开资源监视器。你可以通过按下 Win + R，然后输入 “resmon” "
    u"后按回车键来打开命令提示符，输入 “resmon” 并按回车键，或者在任务管理器的 “性能” 标签页中点击 "
    u"“资源监视器” 按钮来打开资源监视器。\n在资源监视器的 “CPU” 标签页中，找到 “关联的句柄” "
    u"部分，并输入文件名或路径以筛选关联的句柄。\n根据结果，你可以看到哪个进程正在使用特定的文件。"
    u"关闭该进程再次尝试clone即可。\n        "_s;

// The last non-empty component of a path written with either separator.
QString lastPathComponent(const QString& path)
{
    static const QRegularExpression separators(u"[/\\\\]"_s);
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

bool isDotsOnly(const QString& part)
{
    return !part.isEmpty() && std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c == u'.'; });
}

// Lets the stage fail with a message instead of failing the runner when a stage has no action.
QCoro::Task<OrderExecuteResult> callAction(StageAction action)
{
    if (!action) {
        co_return OrderExecuteResult::failure(u"该阶段没有可执行的动作"_s);
    }
    co_return co_await action();
}

QString platformIndexText(const UploadPlatformPtr& platform)
{
    if (!platform || !platform->index) {
        return {};
    }
    return QString::number(*platform->index);
}

} // namespace

WorkShopVm::WorkShopVm(QObject* parent) : QObject(parent), m_tempLogCache(std::make_shared<TempLogCacheEntity>()) {}

WorkShopVm::~WorkShopVm() = default;

// ---- queue -----------------------------------------------------------------------------------

bool WorkShopVm::enqueue(const ProjectRecordEntityPtr& record)
{
    if (!record) {
        return false;
    }
    for (const ProjectRecordEntityPtr& queued : m_jobQueue) {
        if (queued == record || *queued == *record) {
            return false;
        }
    }
    if (m_runningProject && *m_runningProject == *record) {
        return false;
    }
    m_jobQueue.push_back(record);
    _loop();
    Q_EMIT changed();
    return true;
}

QList<ProjectRecordEntityPtr> WorkShopVm::getQueueList() const
{
    return QList<ProjectRecordEntityPtr>(m_jobQueue.cbegin(), m_jobQueue.cend());
}

void WorkShopVm::_loop()
{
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
    if (m_runningProject || m_jobQueue.empty()) {
        return;
    }
    ProjectRecordEntityPtr record = m_jobQueue.front();
    m_jobQueue.pop_front();
    m_runningProject = record;
    setProjectRecordJobRunning(true);
    m_gitUrlText = record->gitUrl;
    m_branchText = record->branch;
    setProjectPath();
    m_projectNameText = record->projectName;
    m_appDescText = record->projectDesc.value_or(QString());
    Q_EMIT changed();
    // Detached: the job runs to its end on the event loop; ticks meanwhile do nothing.
    runTakenJob(record);
}

QCoro::Task<> WorkShopVm::runTakenJob(ProjectRecordEntityPtr record)
{
    QString jobType;
    try {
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
        m_scheduleRunning = false;
        if (m_runningProject == record) {
            failJobWithoutStages(u"任务执行出错: "_s + cause, jobType);
        }
    }
}

// ---- stage runner ----------------------------------------------------------------------------

void WorkShopVm::setTaskStageList(QList<TaskStagePtr> stages)
{
    m_taskStageList = std::move(stages);
    Q_EMIT changed();
}

void WorkShopVm::reportProgress(double progress)
{
    if (onProgress) {
        onProgress(progress);
    }
    Q_EMIT progressReported(progress);
}

std::chrono::milliseconds WorkShopVm::stageTimeLimit()
{
    const qint64 minutes = std::max(0, EnvConfigOperator::stageMaxPeriodMinutes());
    return std::chrono::milliseconds(std::min<qint64>(minutes * timings().stageLimitUnit.count(), INT_MAX));
}

QCoro::Task<OrderExecuteResult> WorkShopVm::startSchedule()
{
    cleanLog();
    if (m_scheduleRunning) {
        co_return OrderExecuteResult::failure(u"任务正在执行中..."_s);
    }
    m_scheduleRunning = true;
    // The run keeps its own references, so the stage objects outlive a list replaced meanwhile.
    const QList<TaskStagePtr> stages = m_taskStageList;
    const int count = static_cast<int>(stages.size());
    addNewLogLine(u"开始流程..."_s + QString::number(count));
    QList<StageRecordEntityPtr> records;
    QElapsedTimer runWatch;
    runWatch.start();
    reportProgress(10);

    std::optional<OrderExecuteResult> current;
    for (int i = 0; i < count; ++i) {
        const TaskStagePtr& stage = stages[i];
        reportProgress(std::round(i * 100.0 / count));
        bool stageFailed = false;
        for (int attempt = 0;; ++attempt) {
            if (attempt >= EnvConfigOperator::stageMaxRetryTimes() + 1) {
                stageFailed = true;
                break;
            }
            const QString n = QString::number(attempt + 1);
            stage->stageStatue = StageStatue::executing;
            Q_EMIT changed();
            QElapsedTimer attemptWatch;
            attemptWatch.start();
            stage->timerController.start();
            QCoro::Task<OrderExecuteResult> action = callAction(stage->stageAction);
            addNewLogLine(u"第"_s + n + u"次 执行开始: "_s + stage->stageName);
            auto record = std::make_shared<StageRecordEntity>();
            record->stageName = stage->stageName;
            updateStateStarted(i);

            std::optional<OrderExecuteResult> outcome = co_await raceAgainstLimit<OrderExecuteResult>(
                std::move(action), stageTimeLimit(),
                [](const QString& error) { return OrderExecuteResult::failure(error, error); });
            const qint64 cost = attemptWatch.elapsed() / 1000;

            if (outcome && outcome->succeed) {
                stage->timerController.stop();
                updateStageCostTime(i, u"执行耗时: "_s + formatSeconds(cost));
                addNewLogLine(u"第"_s + n + u"次 执行成功: "_s + stage->stageName + u" - "_s + outcome->toString());
                addNewLogLine(u"\n\n\n"_s);
                stage->executeResult = *outcome;
                current = *outcome;
                record->success = true;
                record->executeLog = outcome->executeLog;
                record->costTime = cost;
                record->fullLog = u"全量日志待定"_s;
                records.append(record);
                stage->stageStatue = StageStatue::finished;
                Q_EMIT changed();
                break;
            }
            if (outcome) {
                stage->timerController.stop();
                stage->stageStatue = StageStatue::error;
                Q_EMIT changed();
                stage->executeResult = *outcome;
                current = *outcome;
                if (attempt == EnvConfigOperator::stageMaxRetryTimes()) {
                    addNewLogLine(u"第"_s + n + u"次 执行失败: "_s + stage->stageName + u" - "_s + outcome->toString());
                    record->success = false;
                    record->executeLog = outcome->executeLog;
                    record->costTime = cost;
                    record->fullLog = u"超次数失败全量日志待定"_s;
                    records.append(record);
                    stageFailed = true;
                    break;
                }
                addNewLogLine(u"第"_s + n + u"次 执行失败: "_s + stage->stageName + u" - "_s + outcome->toString() +
                              u" 30秒后开始下一轮"_s);
                addNewLogLine(u"\n\n\n"_s);
                co_await QCoro::sleepFor(timings().failedRetryPause);
                continue;
            }
            // The time limit came first: stop every command before anything else runs.
            addNewLogLine(u"第"_s + n + u"次 执行超时: "_s + stage->stageName + u", 3秒后开始下一轮"_s);
            addNewLogLine(u"\n\n\n"_s);
            CommandUtil::getInstance().stopAllExec();
            stage->timerController.stop();
            if (attempt == EnvConfigOperator::stageMaxRetryTimes()) {
                current = OrderExecuteResult::failure(u"第"_s + n + u"次:"_s);
                record->success = false;
                record->costTime = cost;
                record->fullLog = u"超时全量日志待定"_s;
                records.append(record);
                stageFailed = true;
                break;
            }
            co_await QCoro::sleepFor(timings().timedOutRetryPause);
        }
        if (stageFailed) {
            updateStatue(i, StageStatue::error);
            break;
        }
    }

    m_scheduleRunning = false;
    const QString message = QDateTime::currentDateTime().toString(u"yyyy年MM月dd日 HH:mm:ss "_s) + u"\n"_s +
                            (current ? current->msg.value_or(QString()) : QString()) + u"，任务总共花费时间"_s +
                            formatSeconds(runWatch.elapsed() / 1000);
    OrderExecuteResult closing;
    closing.msg = message;
    closing.succeed = true;
    if (current) {
        closing.data = current->data;
    }
    closing.stageRecordList = records;
    co_return closing;
}

void WorkShopVm::updateStatue(int index, StageStatue statue)
{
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
    const QString line =
        text.isEmpty() ? text : QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"        "_s + text;
    m_execLog.append(line);
    Q_EMIT logLineAdded(line);
    Q_EMIT changed();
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
    QTimer::singleShot(std::chrono::milliseconds(300), this, [this] {
        m_scrollPending = false;
        Q_EMIT scrollLogToBottom();
    });
}

// ---- project record --------------------------------------------------------------------------

QString WorkShopVm::projectName() const
{
    const qsizetype start = m_gitUrlText.lastIndexOf(u'/') + 1;
    const qsizetype end = m_gitUrlText.size() - 4;
    return end > start ? m_gitUrlText.mid(start, end - start) : QString();
}

QString WorkShopVm::projectWorkDir() const
{
    return m_projectPathText + kSep + projectName() + kSep;
}

QString WorkShopVm::gitBranch() const
{
    return QString::fromUtf8(QUrl::toPercentEncoding(m_branchText, "!*'()"));
}

void WorkShopVm::setProjectPath()
{
    m_projectPathText =
        EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey) + kSep + projectName() + kSep + gitBranch();
    Q_EMIT changed();
}

void WorkShopVm::setProjectRecordJobRunning(bool running)
{
    if (!m_runningProject) {
        return;
    }
    m_runningProject->jobRunning = running;
    _updateToDb();
    Q_EMIT changed();
}

void WorkShopVm::_updateToDb()
{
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
    if (!m_runningProject->jobHistoryList) {
        m_runningProject->jobHistoryList.emplace();
    }
    m_runningProject->jobHistoryList->append(std::make_shared<JobHistoryEntity>(
        success, jobResult, QDateTime::currentMSecsSinceEpoch(), false, jobSetting, stageRecordList, jobType));
}

void WorkShopVm::_reset()
{
    m_taskStageList.clear();
    m_execLog.clear();
    m_gitUrlText.clear();
    m_projectNameText.clear();
    m_branchText.clear();
    m_projectPathText.clear();
    m_gitLogText.clear();
    m_appDescText.clear();
    m_updateLogText.clear();
    m_apkLocationText.clear();
    m_javaHomeText.clear();
    m_assembleOrderText.clear();
    m_uploadPlatformText.clear();
    m_jobAssembleOrder = QString();
    m_jobUploadPlatform.reset();
    m_runningProject.reset();
    Q_EMIT logCleared();
    Q_EMIT changed();
}

std::optional<QString> WorkShopVm::deleteDirectory(const QString& path)
{
    const QString root = EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey);
    const QString refused = u"拒绝删除 "_s + path + u"：它不在工作空间 "_s + root + u" 之内"_s;
    const QString dotted =
        u"拒绝删除 "_s + path + u"：路径中有只由点组成的部分，它会指向工作空间 "_s + root + u" 本身或其外的文件夹"_s;
    if (root.trimmed().isEmpty()) {
        return u"工作空间未设置，拒绝删除 "_s + path;
    }
    if (!path.startsWith(root)) {
        return refused;
    }
    // A part made of dots only would name the workspace itself or a folder above it.
    static const QRegularExpression separators(u"[/\\\\]"_s);
    const QStringList parts = path.mid(root.size()).split(separators, Qt::SkipEmptyParts);
    if (parts.isEmpty()) {
        return refused;
    }
    if (std::any_of(parts.cbegin(), parts.cend(), isDotsOnly)) {
        return dotted;
    }
    const QString cleanRoot = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    const QString cleanTarget = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!cleanTarget.startsWith(cleanRoot + u'/') || cleanTarget == cleanRoot) {
        return refused;
    }
    const QFileInfo target(cleanTarget);
    if (!target.exists() && !target.isSymLink()) {
        return std::nullopt;
    }
    // Through a link the folder could lie elsewhere: compare the resolved paths too.
    const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
    const QString canonicalTarget = target.canonicalFilePath();
    if (target.isSymLink() || canonicalRoot.isEmpty() || !canonicalTarget.startsWith(canonicalRoot + u'/')) {
        return refused;
    }
    if (!target.isDir()) {
        return u"不是文件夹: "_s + cleanTarget;
    }
    if (!QDir(cleanTarget).removeRecursively()) {
        return u"无法删除 "_s + cleanTarget + u" 中的部分文件，它们可能被其他进程占用"_s;
    }
    return std::nullopt;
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
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        return;
    }
    const PackageSettingPtr setting = record->jobSetting;
    if (jobType == kJobActive) {
        if (!record->jobResultList) {
            record->jobResultList.emplace();
        }
        record->jobResultList->append(message);
        _insertIntoJobHistoryList(message, setting, {}, false, jobType);
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 激活失败, 详情查看激活历史"_s, false);
        setProjectRecordJobRunning(false);
        _reset();
    } else {
        MyAppInfo info;
        info.errMessage = message;
        m_jobAppInfo = info;
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 执行失败, 详情查看打包历史"_s, false);
        _insertIntoJobHistoryList(jobType == kJobUpload ? message : info.toJsonString(), setting, {}, false, jobType);
        onProjectPackageFinished(info);
    }
    Q_EMIT jobFinished(record->projectName, jobType, false);
}

// ---- activation ------------------------------------------------------------------------------

QCoro::Task<> WorkShopVm::startActive()
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        co_return;
    }
    if (!record->jobSetting || !record->jobSetting->jdk) {
        failJobWithoutStages(u"激活参数缺失：没有为该任务选择JDK，任务未执行"_s, kJobActive);
        co_return;
    }
    m_gitUrlText = record->gitUrl;
    m_branchText = record->branch;
    m_javaHomeText = record->jobSetting->jdk->envName;
    setProjectPath();
    initPreCheckTaskList();

    const OrderExecuteResult closing = co_await startSchedule();
    const QList<StageRecordEntityPtr> stageRecords = closing.stageRecordList.value_or(QList<StageRecordEntityPtr>());
    if (closing.hasList()) {
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 激活成功, 详情查看激活历史"_s, true);
        MyAppInfo info;
        info.assembleOrders = m_foundAssembleOrders;
        info.buildUpdated = _nowTime2();
        _insertIntoJobHistoryList(info.toJsonString(), record->jobSetting, stageRecords, true, kJobActive);
        onProjectActiveFinished(std::get<QStringList>(closing.data));
        _reset();
        Q_EMIT jobFinished(record->projectName, kJobActive, true);
        if (onActiveSuccess) {
            onActiveSuccess();
        }
        Q_EMIT activeSucceeded();
        co_return;
    }
    const QString message = closing.msg.value_or(QString());
    if (!record->jobResultList) {
        record->jobResultList.emplace();
    }
    record->jobResultList->append(message);
    _insertIntoJobHistoryList(message, record->jobSetting, stageRecords, false, kJobActive);
    ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 激活失败, 详情查看激活历史"_s, false);
    setProjectRecordJobRunning(false);
    _reset();
    Q_EMIT jobFinished(record->projectName, kJobActive, false);
}

void WorkShopVm::initPreCheckTaskList()
{
    m_jobAssembleOrder = QString();
    m_taskStageList.clear();
    m_taskStageList << prepareParamTask() << gitCloneTask() << branchCheckoutTask() << projectStructCheckTask()
                    << modifyGradlePropertiesFile() << assembleOrdersTask();
    Q_EMIT changed();
}

void WorkShopVm::onProjectActiveFinished(const QStringList& orders)
{
    if (m_runningProject && !orders.isEmpty()) {
        m_runningProject->preCheckOk = true;
        QString text;
        for (const QString& order : orders) {
            if (!order.trimmed().isEmpty()) {
                text += order + u'\n';
            }
        }
        m_runningProject->assembleOrdersStr = text;
    }
    setProjectRecordJobRunning(false);
    _reset();
}

QStringList WorkShopVm::findLinesWithKeyword(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        if (line.toLower().contains(u"assemble"_s)) {
            lines.append(line.trimmed());
        }
    }
    return lines;
}

QStringList WorkShopVm::findLinesExceptKeyword(const QString& keyword, const QStringList& lines)
{
    const QString lowerKeyword = keyword.toLower();
    QStringList kept;
    for (const QString& line : lines) {
        if (!line.toLower().contains(lowerKeyword)) {
            kept.append(line.trimmed());
        }
    }
    return kept;
}

TaskStagePtr WorkShopVm::makeStage(const QString& name, StageMember action)
{
    // The action is a member coroutine: its frame holds what it needs, never the stage.
    return std::make_shared<TaskStage>(name, [this, action] { return (this->*action)(); });
}

TaskStagePtr WorkShopVm::prepareParamTask()
{
    return makeStage(u"参数准备"_s, &WorkShopVm::actPrepareParam);
}

TaskStagePtr WorkShopVm::gitCloneTask()
{
    return makeStage(u"工程克隆"_s, &WorkShopVm::actGitClone);
}

TaskStagePtr WorkShopVm::branchCheckoutTask()
{
    return makeStage(u"分支切换"_s, &WorkShopVm::actBranchCheckout);
}

TaskStagePtr WorkShopVm::projectStructCheckTask()
{
    return makeStage(u"工程结构检测"_s, &WorkShopVm::actProjectStructCheck);
}

TaskStagePtr WorkShopVm::modifyGradlePropertiesFile()
{
    return makeStage(u"修改 gradle.properties文件 以指定Java环境"_s, &WorkShopVm::actModifyGradleProperties);
}

TaskStagePtr WorkShopVm::assembleOrdersTask()
{
    return makeStage(u"可用指令查询"_s, &WorkShopVm::actAssembleOrders);
}

TaskStagePtr WorkShopVm::recoverGradlePropertiesFile()
{
    return makeStage(u"恢复gradle.properties"_s, &WorkShopVm::actRecoverGradleProperties);
}

TaskStagePtr WorkShopVm::gitBranchRemote()
{
    return makeStage(u"列出所有分支"_s, &WorkShopVm::actGitBranchRemote);
}

TaskStagePtr WorkShopVm::gitPullTask()
{
    return makeStage(u"工程同步"_s, &WorkShopVm::actGitPull);
}

TaskStagePtr WorkShopVm::gitFetchTask()
{
    return makeStage(u"同步远程仓库"_s, &WorkShopVm::actGitFetch);
}

TaskStagePtr WorkShopVm::mergeBranchListTask()
{
    return makeStage(u"合并其他分支"_s, &WorkShopVm::actMergeBranchList);
}

TaskStagePtr WorkShopVm::gitLogTask()
{
    return makeStage(u"获取git记录"_s, &WorkShopVm::actGitLog);
}

TaskStagePtr WorkShopVm::generateApkTask()
{
    return makeStage(u"生成apk"_s, &WorkShopVm::actGenerateApk);
}

TaskStagePtr WorkShopVm::apkCheckTask()
{
    return makeStage(u"apk检测"_s, &WorkShopVm::actApkCheck);
}

TaskStagePtr WorkShopVm::pgyTokenFetchTask()
{
    return makeStage(u"获取pgyToken"_s, &WorkShopVm::actPgyTokenFetch);
}

TaskStagePtr WorkShopVm::uploadToPgyTask()
{
    return makeStage(u"上传pgy"_s, &WorkShopVm::actUploadToPgy);
}

TaskStagePtr WorkShopVm::pgyResultSearchTask()
{
    return makeStage(u"检查pgy发布结果"_s, &WorkShopVm::actPgyResultSearch);
}

TaskStagePtr WorkShopVm::uploadToZorbeTask()
{
    return makeStage(u"上传到Tavikzorbe"_s, &WorkShopVm::actUploadToZorbe);
}

TaskStagePtr WorkShopVm::generateZorbeUploadResTask()
{
    return makeStage(u"构建打包结果"_s, &WorkShopVm::actGenerateZorbeUploadRes);
}

OutputCallback WorkShopVm::logSink()
{
    return [guard = QPointer<WorkShopVm>(this)](const QString& text) {
        if (guard) {
            guard->addNewLogLine(text);
        }
    };
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actPrepareParam()
{
    if (m_gitUrlText.isEmpty()) {
        co_return OrderExecuteResult::failure(u"git仓库地址 不能为空"_s);
    }
    if (m_projectPathText.isEmpty()) {
        co_return OrderExecuteResult::failure(u"工程根目录 不能为空"_s);
    }
    const QString text = u"打包参数正常 工作目录为 \n"_s + m_projectPathText;
    co_return OrderExecuteResult::success(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitClone()
{
    const QString path = m_projectPathText;
    const QString gitUrl = m_gitUrlText;
    if (const std::optional<QString> error = deleteDirectory(path)) {
        co_return OrderExecuteResult::failure(u"删除"_s + path + u"失败,原因是：\n"_s + *error + u"\n"_s);
    }
    const ExecuteResult result = co_await CommandUtil::getInstance().gitClone(path, gitUrl, logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"clone成功,位置在 "_s + path, result.res);
    }
    co_return OrderExecuteResult::failure(u"clone失败，具体问题请看日志... \n"_s + result.res + u"\n\n "_s +
                                          kCloneHint);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actBranchCheckout()
{
    const QString encoded = gitBranch();
    const ExecuteResult result =
        co_await CommandUtil::getInstance().gitCheckout(projectWorkDir(), m_branchText, logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"分支 "_s + encoded + u" 切换成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actProjectStructCheck()
{
    const QString wrapper = projectWorkDir() + kSep + kGradleWrapper;
    if (QFileInfo::exists(wrapper)) {
        const QString text = u"这是一个正常的安卓工程"_s;
        co_return OrderExecuteResult::success(text, text);
    }
    co_return OrderExecuteResult::failure(u"工程目录下没找到 gradlew 命令文件，流程终止! "_s + wrapper);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actModifyGradleProperties()
{
    const QString properties = projectWorkDir() + u"gradle.properties"_s;
    if (!QFileInfo::exists(properties)) {
        const QString text = properties + u" 文件未找到"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    const PackageSettingPtr setting = m_runningProject ? m_runningProject->jobSetting : nullptr;
    if (!setting || !setting->jdk) {
        const QString text = u"没有为该任务选择JDK"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    const QString javaPath = setting->jdk->envPath;
    if (!QFileInfo::exists(javaPath)) {
        const QString text = javaPath + u" 文件未找到"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    // The JDK home is two levels above the java executable (…/jdk/bin/java).
    const QString javaHome = QDir::toNativeSeparators(QFileInfo(QFileInfo(javaPath).absolutePath()).absolutePath());
    const std::optional<QString> error = co_await updateGradleProperties(properties, escapeBackslashes(javaHome));
    if (error) {
        co_return OrderExecuteResult::failure(*error, *error);
    }
    const QString text = u"Java环境指定成功 "_s + javaHome;
    co_return OrderExecuteResult::success(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actAssembleOrders()
{
    const std::shared_ptr<TempLogCacheEntity> cache = m_tempLogCache;
    const ExecuteResult result =
        co_await CommandUtil::getInstance().gradleAssembleTasks(projectWorkDir(), logSink(), cache);
    if (result.exitCode != 0) {
        const QString text = u"可用指令查询 存在问题!!! "_s + cache->get();
        co_return OrderExecuteResult::failure(text, text);
    }
    QStringList lines = findLinesWithKeyword(result.res);
    for (const QString& keyword : {u"test"_s, u"bundle"_s, u"assemble -"_s}) {
        lines = findLinesExceptKeyword(keyword, lines);
    }
    m_foundAssembleOrders.clear();
    for (const QString& line : lines) {
        const qsizetype cut = line.lastIndexOf(u" - "_s);
        if (cut >= 0) {
            m_foundAssembleOrders.append(line.left(cut));
        }
    }
    co_return OrderExecuteResult::success(m_foundAssembleOrders, result.res);
}

// ---- packaging -------------------------------------------------------------------------------

QCoro::Task<> WorkShopVm::startPackage()
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        co_return;
    }
    const PackageSettingPtr setting = record->jobSetting;
    if (!setting || !setting->jdk || !setting->selectedUploadPlatform) {
        failJobWithoutStages(u"打包参数缺失：没有为该任务选择JDK或上传方式，任务未执行"_s, kJobPackage);
        co_return;
    }
    m_updateLogText = setting->appUpdateLog.value_or(QString());
    m_apkLocationText = setting->apkLocation.value_or(QString());
    m_jobAssembleOrder = setting->selectedOrder.value_or(QString());
    m_assembleOrderText = *m_jobAssembleOrder;
    m_javaHomeText = setting->jdk->envPath;
    m_jobUploadPlatform = setting->selectedUploadPlatform;
    m_uploadPlatformText = m_jobUploadPlatform->name.value_or(QString());
    initPackageTaskList();

    const OrderExecuteResult closing = co_await startSchedule();
    const QList<StageRecordEntityPtr> stageRecords = closing.stageRecordList.value_or(QList<StageRecordEntityPtr>());
    const bool success = closing.hasAppInfo();
    if (success) {
        m_jobAppInfo = std::get<MyAppInfo>(closing.data);
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 执行成功, 详情查看打包历史"_s, true);
    } else {
        MyAppInfo info;
        info.errMessage = closing.msg;
        m_jobAppInfo = info;
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 执行失败, 详情查看打包历史"_s, false);
    }
    _insertIntoJobHistoryList(m_jobAppInfo->toJsonString(), setting, stageRecords, success, kJobPackage);
    onProjectPackageFinished(*m_jobAppInfo);
    Q_EMIT jobFinished(record->projectName, kJobPackage, success);
}

void WorkShopVm::initPackageTaskList()
{
    m_taskStageList.clear();
    m_taskStageList << recoverGradlePropertiesFile() << gitBranchRemote() << gitPullTask() << gitFetchTask()
                    << mergeBranchListTask() << modifyGradlePropertiesFile() << gitLogTask() << generateApkTask()
                    << apkCheckTask() << recoverGradlePropertiesFile();
    if (m_jobUploadPlatform && m_jobUploadPlatform->index == kPgyIndex) {
        m_taskStageList << pgyTokenFetchTask() << uploadToPgyTask() << pgyResultSearchTask();
    } else {
        m_taskStageList << uploadToZorbeTask() << generateZorbeUploadResTask();
    }
    Q_EMIT changed();
}

void WorkShopVm::onProjectPackageFinished(const MyAppInfo& appInfo)
{
    if (m_runningProject) {
        if (!m_runningProject->jobResultList) {
            m_runningProject->jobResultList.emplace();
        }
        m_runningProject->jobResultList->append(appInfo.toJsonString());
    }
    setProjectRecordJobRunning(false);
    _reset();
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actRecoverGradleProperties()
{
    // Output goes only to the command's report, not to the log.
    const ExecuteResult result = co_await CommandUtil::getInstance().gitCheckoutFile(
        projectWorkDir(), projectWorkDir() + u"gradle.properties"_s, [](const QString&) {}, m_tempLogCache);
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"gradle.properties还原成功"_s,
                                              u"gradle.properties还原成功 \n"_s + result.res);
    }
    co_return OrderExecuteResult::failure(u"还原失败，详情请看日志"_s, result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitBranchRemote()
{
    const ExecuteResult result = co_await CommandUtil::getInstance().gitBranchRemote(projectWorkDir(), logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"查询所有分支 成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res, result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitPull()
{
    const ExecuteResult result = co_await CommandUtil::getInstance().gitPull(projectWorkDir(), logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"git pull 成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitFetch()
{
    const ExecuteResult result = co_await CommandUtil::getInstance().gitFetch(projectWorkDir(), logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"同步远程仓库 成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res, result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actMergeBranchList()
{
    const PackageSettingPtr setting = m_runningProject ? m_runningProject->jobSetting : nullptr;
    const QStringList branches = setting && setting->mergeBranchList ? *setting->mergeBranchList : QStringList();
    if (branches.isEmpty()) {
        const QString text = u"没有发现需要合并的其它分支"_s;
        co_return OrderExecuteResult::success(text, text);
    }
    const ExecuteResult result = co_await CommandUtil::getInstance().mergeBranch(projectWorkDir(), branches, logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"合并其他分支 "_s + listText(branches) + u" 成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res, result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitLog()
{
    const ExecuteResult result = co_await CommandUtil::getInstance().gitLog(projectWorkDir());
    if (result.exitCode == 0) {
        m_gitLogText = QString(result.res).remove(u'"');
        Q_EMIT changed();
        const QString text = u"获取git记录成功,\n"_s + result.res;
        co_return OrderExecuteResult::success(text, text);
    }
    co_return OrderExecuteResult::failure(kGitLogFailed, kGitLogFailed);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGenerateApk()
{
    const std::shared_ptr<TempLogCacheEntity> cache = m_tempLogCache;
    const ExecuteResult result = co_await CommandUtil::getInstance().gradleAssemble(
        logSink(), m_jobAssembleOrder.value_or(QString()), projectWorkDir(), cache);
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"apk生成成功"_s, result.res);
    }
    const QString text = u"打包失败，详情请看日志 \n "_s + cache->get();
    co_return OrderExecuteResult::failure(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actApkCheck()
{
    const QString location = _apkLocation();
    QStringList files = findApkFiles(location);
    const QString fallback = m_projectPathText + kSep + projectName() + u"/app/build/outputs"_s;
    if (files.isEmpty()) {
        addNewLogLine(u"指定的路径"_s + location + u"下没找到apk，那就尝试在 默认目录"_s + fallback +
                      u"下进行深度搜索，找到所有apk文件"_s);
        files = findApkFiles(fallback);
    }
    if (files.isEmpty()) {
        const QString text =
            u"查找打包产物 失败: "_s + location + u" 以及 默认目录"_s + fallback + u"，没找到任何apk文件"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    if (files.size() > 1) {
        const QString text = u"查找打包产物 失败: "_s + location + u"，存在多个apk文件，无法确定需上传的apk"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    m_apkToUpload = files.first();
    if (!QFileInfo::exists(*m_apkToUpload)) {
        const QString text = u"查找打包产物 失败: "_s + *m_apkToUpload + u"，文件不存在"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    const QString text = u"打包产物的位置在: "_s + *m_apkToUpload;
    co_return OrderExecuteResult::success(text, text);
}

// ---- uploads ---------------------------------------------------------------------------------

QCoro::Task<OrderExecuteResult> WorkShopVm::actUploadToZorbe()
{
    const QString apk = m_apkToUpload.value_or(QString());
    const QString workDir = projectWorkDir();
    const ExecuteResult log = co_await CommandUtil::getInstance().gitLog(workDir);
    if (log.exitCode != 0) {
        OrderExecuteResult failed;
        failed.data = kGitLogFailed;
        failed.executeLog = kGitLogFailed;
        co_return failed;
    }
    const QString objectKey =
        u"velmora/"_s + lastPathComponent(workDir) + u'/' + _nowTime() + QFileInfo(apk).fileName();
    const ZorbeResponse response = co_await ZorbeClient::putFile(apk, objectKey);
    m_zorbeDownloadUrl = response.url;
    if (response.url && !response.url->isEmpty()) {
        co_return OrderExecuteResult::success(u"Zorbe上传成功,下载地址为 "_s + *response.url, log.res);
    }
    const QString text = u"Zorbe上传失败, \n ["_s + apk + u"]  \n "_s + response.errorText.value_or(QString());
    co_return OrderExecuteResult::failure(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGenerateZorbeUploadRes()
{
    if (!m_apkToUpload) {
        OrderExecuteResult failed;
        failed.data = u"error : apkToUpload is null!"_s;
        co_return failed;
    }
    const QString apk = *m_apkToUpload;
    const QFileInfo file(apk);
    if (file.exists()) {
        const qint64 size = file.size();
        const ExecuteResult result = co_await CommandUtil::getInstance().aapt(apk);
        if (result.data) {
            MyAppInfo info;
            info.buildFileSize = QString::number(size);
            info.buildName = result.data->appName;
            info.buildVersion = result.data->versionName;
            info.buildVersionNo = result.data->versionCode;
            info.buildIdentifier = result.data->packageName;
            info.buildDescription = m_appDescText;
            info.buildUpdateDescription = m_updateLogText;
            info.buildUpdated = _nowTime2();
            info.buildQRCodeURL = m_zorbeDownloadUrl;
            info.uploadPlatform = platformIndexText(m_jobUploadPlatform);
            co_return OrderExecuteResult::success(info, info.toJsonString());
        }
        if (!result.res.isEmpty()) {
            // The APK could not be read at all: keep the cause in the job's message.
            OrderExecuteResult failed = OrderExecuteResult::failure(u"结果构建失败: "_s + result.res);
            failed.executeLog = u"结果构建失败"_s;
            co_return failed;
        }
    }
    OrderExecuteResult failed;
    failed.executeLog = u"结果构建失败"_s;
    co_return failed;
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actPgyTokenFetch()
{
    const QString apk = m_apkToUpload.value_or(QString());
    const std::optional<PgyTokenEntity> token =
        co_await PgyUploadUtil::getInstance().getPgyToken(m_appDescText, m_updateLogText);
    if (!token) {
        const QString text = u"pgy token获取失败... ["_s + apk + u"]"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    m_pgyEntity = PgyEntity::fromToken(*token);
    const QString text = u"获取到的Token是 "_s + token->toString();
    OrderExecuteResult result = OrderExecuteResult::success(std::monostate{}, text);
    result.msg = text;
    co_return result;
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actUploadToPgy()
{
    const QString apk = m_apkToUpload.value_or(QString());
    if (!m_pgyEntity || !m_pgyEntity->isOk()) {
        co_return OrderExecuteResult::failure(u"上传参数为空，流程终止!  ["_s + apk + u"]"_s);
    }
    const std::optional<QString> error =
        co_await PgyUploadUtil::getInstance().doUpload(*m_pgyEntity, apk, QFileInfo(apk).fileName(), logSink());
    if (!error) {
        const QString text = u"上传成功"_s;
        co_return OrderExecuteResult::success(text, text);
    }
    const QString text = u"上传失败,"_s + *error + u" \n ["_s + apk + u"] \n"_s;
    co_return OrderExecuteResult::failure(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actPgyResultSearch()
{
    const QString apk = m_apkToUpload.value_or(QString());
    const std::optional<ReleaseResultEntity> answer =
        co_await PgyUploadUtil::getInstance().checkUploadRelease(m_pgyEntity.value_or(PgyEntity{}), logSink());
    if (!answer) {
        co_return OrderExecuteResult::failure(u" \n ["_s + apk + u"] \n"_s);
    }
    if (answer->code == 1216) {
        const QString text = u"发布失败，流程终止, \n ["_s + apk + u"] \n"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    if (answer->data) {
        if (std::optional<MyAppInfo> read = MyAppInfo::fromJson(*answer->data)) {
            MyAppInfo info = *read;
            info.buildDescription = m_appDescText;
            info.uploadPlatform = platformIndexText(m_jobUploadPlatform);
            const auto show = [](const std::optional<QString>& value) { return value.value_or(QString()); };
            addNewLogLine(u"应用名称: "_s + show(info.buildName));
            addNewLogLine(u"大小: "_s + show(info.buildFileSize));
            addNewLogLine(u"版本号: "_s + show(info.buildVersion));
            addNewLogLine(u"上传批次: "_s + show(info.buildBuildVersion));
            addNewLogLine(u"应用描述: "_s + show(info.buildDescription));
            addNewLogLine(u"更新日志: "_s + show(info.buildUpdateDescription));
            addNewLogLine(u"应用包名: "_s + show(info.buildIdentifier));
            addNewLogLine(u"图标地址: "_s + PgyUploadUtil::iconAddress(show(info.buildIcon)));
            addNewLogLine(u"下载短链接: "_s + show(info.buildShortcutUrl));
            addNewLogLine(u"二维码地址: "_s + show(info.buildQRCodeURL));
            addNewLogLine(u"应用更新时间: "_s + show(info.buildUpdated));
            co_return OrderExecuteResult::success(info, info.toJsonString());
        }
    }
    OrderExecuteResult failed;
    failed.data = u"发布结果解析失败,  \n ["_s + apk + u"] \n "_s;
    failed.executeLog = u"发布结果解析失败,  \n ["_s + apk + u"] \n"_s;
    co_return failed;
}

// ---- fast upload -----------------------------------------------------------------------------

QCoro::Task<> WorkShopVm::startFastUpload(QString apkPath)
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        co_return;
    }
    const PackageSettingPtr setting = record->jobSetting;
    if (!setting || !setting->selectedUploadPlatform) {
        failJobWithoutStages(u"上传参数缺失：没有为该任务选择上传方式，任务未执行 ["_s + apkPath + u"]"_s, kJobUpload);
        co_return;
    }
    m_jobUploadPlatform = setting->selectedUploadPlatform;
    m_uploadPlatformText = m_jobUploadPlatform->name.value_or(QString());
    m_apkLocationText = record->fastUploadApkPath.value_or(QString());
    initFastUploadTaskList(apkPath);

    const OrderExecuteResult closing = co_await startSchedule();
    const QList<StageRecordEntityPtr> stageRecords = closing.stageRecordList.value_or(QList<StageRecordEntityPtr>());
    if (closing.hasAppInfo()) {
        m_jobAppInfo = std::get<MyAppInfo>(closing.data);
        _insertIntoJobHistoryList(m_jobAppInfo->toJsonString(), setting, stageRecords, true, kJobUpload);
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 执行成功, 详情查看打包历史"_s, true);
        onProjectPackageFinished(*m_jobAppInfo);
        Q_EMIT jobFinished(record->projectName, kJobUpload, true);
        co_return;
    }
    ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 执行失败, 详情查看打包历史"_s, false);
    MyAppInfo info;
    info.errMessage = closing.msg;
    m_jobAppInfo = info;
    _insertIntoJobHistoryList(closing.msg.value_or(QString()), setting, stageRecords, false, kJobUpload);
    onProjectPackageFinished(info);
    Q_EMIT jobFinished(record->projectName, kJobUpload, false);
}

void WorkShopVm::initFastUploadTaskList(const QString& apkPath)
{
    m_apkToUpload = apkPath;
    if (m_jobUploadPlatform && m_jobUploadPlatform->index == kPgyIndex) {
        m_taskStageList << pgyTokenFetchTask() << uploadToPgyTask() << pgyResultSearchTask();
    } else {
        m_taskStageList << uploadToZorbeTask() << generateZorbeUploadResTask();
    }
    Q_EMIT changed();
}

} // namespace velmora
