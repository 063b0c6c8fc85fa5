// The activation job: a fresh clone of the branch, checked and pointed at the chosen JDK, and the
// list of its assemble tasks.
#include <QDir>
#include <QFileInfo>

#include "core/command_util.h"
#include "core/file_operation.h"
#include "core/text_util.h"
#include "models/toast/toast_util.h"
#include "models/workshop/build_failure.h"
#include "models/workshop/work_shop_shared.h"
#include "models/workshop/work_shop_vm.h"

namespace velmora {

using namespace Qt::StringLiterals;
using namespace workshop;

namespace {

const QString kCloneHint =
    u"        clone失败：\n        如果是由于文件被占用的原因，在 Windows 平台上，\n      \n方法1：\n"
    u"打开任务管理器，找到JDK相关进程，杀死，然后重新执行任务。\n\n方法2：        \n\n"
    u"使用资源监视器（Resource Monitor）\n打开资源监视器。你可以通过按下 Win + R，然后输入 “resmon” "
    u"后按回车键来打开命令提示符，输入 “resmon” 并按回车键，或者在任务管理器的 “性能” 标签页中点击 "
    u"“资源监视器” 按钮来打开资源监视器。\n在资源监视器的 “CPU” 标签页中，找到 “关联的句柄” "
    u"部分，并输入文件名或路径以筛选关联的句柄。\n根据结果，你可以看到哪个进程正在使用特定的文件。"
    u"关闭该进程再次尝试clone即可。\n        "_s;

} // namespace

// Runs the activation job for m_runningProject. Without a JDK on its settings the job fails before
// any stage is built. Otherwise it fills the job texts, builds the six stages and awaits the
// schedule. A cancelled run, a run whose closing data holds a list, and any other outcome each end
// the job in their own way.
QCoro::Task<> WorkShopVm::startActive()
{
    // Read once, before the await; every later step uses this record rather than rereading
    // m_runningProject.
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        co_return;
    }
    if (!record->jobSetting || !record->jobSetting->jdk) {
        failJobWithoutStages(u"激活参数缺失：没有为该任务选择JDK，任务未执行"_s, kJobActive);
        co_return;
    }
    m_job.gitUrlText = record->gitUrl;
    m_job.branchText = record->branch;
    m_job.javaHomeText = record->jobSetting->jdk->envName;
    // The project path has to be set before the schedule starts, as the first stage checks it and
    // the clone and every later stage work in it.
    setProjectPath();
    initPreCheckTaskList();

    const OrderExecuteResult closing = co_await startSchedule();
    if (closing.cancelled) {
        endCancelled(kJobActive, closing);
        co_return;
    }
    // An absent record list becomes an empty one, so a history entry is still written.
    const QList<StageRecordEntityPtr> stageRecords = closing.stageRecordList.value_or(QList<StageRecordEntityPtr>());
    // Of the six stage actions, only the assemble task query returns a string list as its success
    // data, so a list here means the run got through to that last stage.
    if (closing.hasList()) {
        ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 激活成功, 详情查看激活历史"_s, true);
        MyAppInfo info;
        info.assembleOrders = m_outputs.foundAssembleOrders;
        info.buildUpdated = _nowTime2();
        // The history entry stores the found tasks and the time as JSON, with the stage records
        // and the success flag.
        _insertIntoJobHistoryList(info.toJsonString(), record->jobSetting, stageRecords, true, kJobActive);
        onProjectActiveFinished(std::get<QStringList>(closing.data));
        _reset();
        announceJobEnd(record->projectName, kJobActive, true, kJobActive + u"成功"_s);
        // The callback and the signal come last, after the record, the history and the toast are
        // done.
        if (onActiveSuccess) {
            onActiveSuccess();
        }
        Q_EMIT activeSucceeded();
        co_return;
    }
    // Every run that was neither cancelled nor ended with a list lands here, with its closing
    // message or an empty one.
    endActivationFailed(closing.msg.value_or(QString()), stageRecords);
}

// Appends the failure message to the record's result list, writes a failed history entry, shows a
// toast and clears the running state.
void WorkShopVm::endActivationFailed(const QString& message, const QList<StageRecordEntityPtr>& stageRecords)
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        return;
    }
    // The result list is created on first use.
    if (!record->jobResultList) {
        record->jobResultList.emplace();
    }
    record->jobResultList->append(message);
    _insertIntoJobHistoryList(message, record->jobSetting, stageRecords, false, kJobActive);
    ToastUtil::showPrettyToast(u"任务 "_s + record->projectName + u" 激活失败, 详情查看激活历史"_s, false);
    setProjectRecordJobRunning(false);
    _reset();
    announceJobEnd(record->projectName, kJobActive, false, kJobActive + u"失败"_s);
}

void WorkShopVm::initPreCheckTaskList()
{
    // The activation job builds with no assemble task, so any task left in m_job is cleared before
    // the stages run.
    m_job.jobAssembleOrder = QString();
    // The list order is the order the runner follows; the first stage that fails for good stops
    // the rest, so a failed clone skips the checkout and every later check.
    m_taskStageList.clear();
    m_taskStageList << prepareParamTask() << gitCloneTask() << branchCheckoutTask() << projectStructCheckTask()
                    << modifyGradlePropertiesFile() << assembleOrdersTask();
    Q_EMIT changed();
}

// Marks the project checked and stores the found tasks one per line, skipping blank entries. With
// an empty list the record is left as it was, but the running state is cleared either way.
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

// Keeps every line containing "assemble" in any letter case, trimmed; for example "  assembleDebug
// - Assembles main outputs" is kept as "assembleDebug - Assembles main outputs".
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

// The reverse filter: keeps, trimmed, only the lines that do not contain the keyword in any letter
// case.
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

// Each of these stage builders pairs a stage title with the member action that makeStage wraps
// into the stage.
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

// Checks only that the URL and path texts are non-empty; the later stages find out whether they
// work.
QCoro::Task<OrderExecuteResult> WorkShopVm::actPrepareParam()
{
    if (m_job.gitUrlText.isEmpty()) {
        co_return OrderExecuteResult::failure(u"git仓库地址 不能为空"_s);
    }
    if (m_job.projectPathText.isEmpty()) {
        co_return OrderExecuteResult::failure(u"工程根目录 不能为空"_s);
    }
    const QString text = u"打包参数正常 工作目录为 \n"_s + m_job.projectPathText;
    co_return OrderExecuteResult::success(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGitClone()
{
    // Both texts are read into locals before the first await.
    const QString path = m_job.projectPathText;
    const QString gitUrl = m_job.gitUrlText;
    // The target directory is removed first, so each clone attempt starts with no leftover files;
    // a failed removal fails the stage with its reason.
    if (const Result<void> deleted = deleteDirectory(path); !deleted) {
        co_return OrderExecuteResult::failure(u"删除"_s + path + u"失败,原因是：\n"_s + deleted.error() + u"\n"_s);
    }
    const ExecuteResult result = co_await CommandUtil::getInstance().gitClone(path, gitUrl, logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"clone成功,位置在 "_s + path, result.res);
    }
    // The hint text is appended after the command output.
    co_return OrderExecuteResult::failure(u"clone失败，具体问题请看日志... \n"_s + result.res + u"\n\n "_s +
                                          kCloneHint);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actBranchCheckout()
{
    // The value from gitBranch() appears only in the success message; the checkout itself uses
    // branchText.
    const QString encoded = gitBranch();
    const ExecuteResult result =
        co_await CommandUtil::getInstance().gitCheckout(projectWorkDir(), m_job.branchText, logSink());
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"分支 "_s + encoded + u" 切换成功"_s, result.res);
    }
    co_return OrderExecuteResult::failure(result.res);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actProjectStructCheck()
{
    // The presence of the wrapper file is the whole structure check.
    const QString wrapper = projectWorkDir() + kSep + CommandForms::gradleWrapperName();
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
    // The JDK is read again from the record when the stage runs, not from javaHomeText.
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
    // The native JDK home path goes through escapeBackslashes before updateGradleProperties writes
    // it.
    const Result<void> written = co_await updateGradleProperties(properties, escapeBackslashes(javaHome));
    if (!written) {
        co_return OrderExecuteResult::failure(written.error(), written.error());
    }
    const QString text = u"Java环境指定成功 "_s + javaHome;
    co_return OrderExecuteResult::success(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actAssembleOrders()
{
    // Taken before the await; when the runner has moved on to another attempt meanwhile, the
    // result is dropped and m_outputs is not touched.
    const quint64 attempt = currentAttempt();
    // The cache the command fills is the same one the failure text quotes.
    const std::shared_ptr<TempLogCacheEntity> cache = m_tempLogCache;
    const ExecuteResult result =
        co_await CommandUtil::getInstance().gradleAssembleTasks(projectWorkDir(), logSink(), cache);
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    if (result.exitCode != 0) {
        // The gradle failure reason is worked into the text together with the cached build output.
        const QString text = withGradleFailureReason(u"可用指令查询 存在问题!!! "_s + cache->get(), cache->get());
        co_return OrderExecuteResult::failure(text, text);
    }
    // Keeps lines with "assemble", then drops those with "test", "bundle" or "assemble -":
    // "assemble - Assemble main outputs" and "assembleAndroidTest - ..." drop, "assembleDebug -
    // Assembles ..." stays.
    QStringList lines = findLinesWithKeyword(result.res);
    for (const QString& keyword : {u"test"_s, u"bundle"_s, u"assemble -"_s}) {
        lines = findLinesExceptKeyword(keyword, lines);
    }
    // Cleared before refilling, so a retried attempt does not append the tasks twice.
    m_outputs.foundAssembleOrders.clear();
    for (const QString& line : lines) {
        // The task name is the text before the last " - ", so "assembleDebug - Assembles main
        // outputs" yields "assembleDebug"; a line without " - " is left out.
        const qsizetype cut = line.lastIndexOf(u" - "_s);
        if (cut >= 0) {
            m_outputs.foundAssembleOrders.append(line.left(cut));
        }
    }
    co_return OrderExecuteResult::success(m_outputs.foundAssembleOrders, result.res);
}

} // namespace velmora
