// The packaging job: the clone brought up to date, built with the chosen assemble task, its one APK
// found; the upload stages are in work_shop_upload.cpp.
#include <QFileInfo>

#include "core/command_util.h"
#include "core/file_operation.h"
#include "models/workshop/build_failure.h"
#include "models/workshop/work_shop_shared.h"
#include "models/workshop/work_shop_vm.h"
#include "store/records/upload_platforms.h"

namespace velmora {

using namespace Qt::StringLiterals;
using namespace workshop;

// Runs the packaging job: it needs a JDK and an upload platform on the record's settings, copies
// the settings into the job texts, builds the stage list and hands the closing result to
// endCancelled or endBuildJob.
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
    m_job.updateLogText = setting->appUpdateLog.value_or(QString());
    m_job.apkLocationText = setting->apkLocation.value_or(QString());
    m_job.jobAssembleOrder = setting->selectedOrder.value_or(QString());
    // jobAssembleOrder was just set by value_or, so the dereference always has a value; no chosen
    // task gives an empty task name.
    m_job.assembleOrderText = *m_job.jobAssembleOrder;
    // Unlike activation, javaHomeText here gets the JDK's envPath rather than its envName.
    m_job.javaHomeText = setting->jdk->envPath;
    m_job.jobUploadPlatform = setting->selectedUploadPlatform;
    m_job.uploadPlatformText = m_job.jobUploadPlatform->name.value_or(QString());
    initPackageTaskList();

    const OrderExecuteResult closing = co_await startSchedule();
    if (closing.cancelled) {
        endCancelled(kJobPackage, closing);
        co_return;
    }
    endBuildJob(kJobPackage, closing);
}

void WorkShopVm::initPackageTaskList()
{
    // The gradle.properties restore runs twice as separate stage objects: first, so the file
    // starts from its git state, and after the APK check, so this job's JDK edit is undone before
    // the upload.
    m_taskStageList.clear();
    m_taskStageList << recoverGradlePropertiesFile() << gitBranchRemote() << gitPullTask() << gitFetchTask()
                    << mergeBranchListTask() << modifyGradlePropertiesFile() << gitLogTask() << generateApkTask()
                    << apkCheckTask() << recoverGradlePropertiesFile();
    // The platform whose index equals kPgyIndex gets the three Pgyer stages; any other platform
    // gets the two Zorbe stages.
    if (m_job.jobUploadPlatform && m_job.jobUploadPlatform->index == kPgyIndex) {
        m_taskStageList << pgyTokenFetchTask() << uploadToPgyTask() << pgyResultSearchTask();
    } else {
        m_taskStageList << uploadToZorbeTask() << generateZorbeUploadResTask();
    }
    Q_EMIT changed();
}

// Appends the package result as JSON to the record's result list, creating the list when absent,
// then clears the running state and the job.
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

// Restores gradle.properties from git; the output reaches the cache and the command's result, and
// the success log carries result.res after the message.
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
    // No setting, no merge list or an empty one all mean nothing to merge, and the stage succeeds
    // without running git.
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
    // This stage writes shared job text after its await, so it checks the attempt first and a late
    // result changes nothing.
    const quint64 attempt = currentAttempt();
    const ExecuteResult result = co_await CommandUtil::getInstance().gitLog(projectWorkDir());
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    if (result.exitCode == 0) {
        // Double quotes are removed from the displayed log text; the stage's own message keeps the
        // raw output.
        m_job.gitLogText = QString(result.res).remove(u'"');
        Q_EMIT changed();
        const QString text = u"获取git记录成功,\n"_s + result.res;
        co_return OrderExecuteResult::success(text, text);
    }
    // The same fixed text is the message and the log, whatever the command printed.
    co_return OrderExecuteResult::failure(kGitLogFailed, kGitLogFailed);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actGenerateApk()
{
    // The cache is held here so the failure text can quote the build output the command wrote into
    // it.
    const std::shared_ptr<TempLogCacheEntity> cache = m_tempLogCache;
    const ExecuteResult result = co_await CommandUtil::getInstance().gradleAssemble(
        logSink(), m_job.jobAssembleOrder.value_or(QString()), projectWorkDir(), cache);
    if (result.exitCode == 0) {
        co_return OrderExecuteResult::success(u"apk生成成功"_s, result.res);
    }
    // The reason goes first: a failed build prints thousands of lines before it.
    const QString text = withGradleFailureReason(u"打包失败，详情请看日志 \n "_s + cache->get(), cache->get());
    co_return OrderExecuteResult::failure(text, text);
}

// Looks in the configured location, then searches the project's build outputs. It succeeds only
// with exactly one APK, which becomes m_outputs.apkToUpload for the upload stages.
QCoro::Task<OrderExecuteResult> WorkShopVm::actApkCheck()
{
    const QString location = _apkLocation();
    QStringList files = findApkFiles(location);
    // With projectPathText "/w", separator "/" and project name "app1", the fallback is
    // "/w/app1/app/build/outputs".
    const QString fallback = m_job.projectPathText + kSep + projectName() + u"/app/build/outputs"_s;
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
    // Two or more files fail the stage rather than pick one to upload.
    if (files.size() > 1) {
        const QString text = u"查找打包产物 失败: "_s + location + u"，存在多个apk文件，无法确定需上传的apk"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    // Set before the existence check, so a failing check still leaves this path in m_outputs.
    m_outputs.apkToUpload = files.first();
    if (!QFileInfo::exists(*m_outputs.apkToUpload)) {
        const QString text = u"查找打包产物 失败: "_s + *m_outputs.apkToUpload + u"，文件不存在"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    const QString text = u"打包产物的位置在: "_s + *m_outputs.apkToUpload;
    co_return OrderExecuteResult::success(text, text);
}

} // namespace velmora
