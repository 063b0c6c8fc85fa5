#include "app/cli/cli_jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <functional>

#include "app/cli/cli_args.h"
#include "app/cli/cli_commands.h"
#include "app/cli/terminal_qr.h"
#include "core/text_util.h"
#include "models/ipc/control_server.h"
#include "models/project/job_launch.h"
#include "models/toast/toast_util.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/work_shop_vm.h"
#include "services/service_hosts.h"
#include "store/box/box.h"
#include "store/env_config/env_config_operator.h"
#include "store/records/upload_platforms.h"

namespace velmora::cli {
namespace {

using namespace Qt::StringLiterals;

// "pgy" or "zorbe" (also the platform's index), else null.
UploadPlatformPtr platformFromText(const QString& text)
{
    if (text == u"pgy" || text == u"0") {
        return pgy();
    }
    if (text == u"zorbe" || text == u"tavikzorbe" || text == u"1") {
        return tavikzorbe();
    }
    return nullptr;
}

// Follows one job of the workshop to its end, printing what the window would show.
class JobWatcher final : public QObject
{
public:
    JobWatcher(WorkShopVm& workshop, CliOutput& out, ProjectRecordEntityPtr record)
        : m_workshop(workshop), m_out(out), m_record(std::move(record))
    {
        connect(&workshop, &WorkShopVm::logLineAdded, this, [this](const QString& line) { m_out.line(line); });
        connect(&workshop, &WorkShopVm::changed, this, &JobWatcher::reportStageChanges);
        connect(
            &ToastNotifier::instance(), &ToastNotifier::toastRequested, this,
            [this](const QString& text, bool success) { m_out.line((success ? u"[提示] "_s : u"[失败] "_s) + text); });
        connect(&workshop, &WorkShopVm::jobFinished, this, [this](const QString&, const QString&, bool success) {
            // The appInfo of the job is still there until the next job starts.
            m_success = success;
            m_finished = true;
            QCoreApplication::exit(0);
        });
    }

    bool finished() const { return m_finished; }
    bool success() const { return m_success; }

private:
    void reportStageChanges()
    {
        const QList<TaskStagePtr>& stages = m_workshop.taskStageList();
        for (qsizetype i = 0; i < stages.size(); ++i) {
            const TaskStage& stage = *stages.at(i);
            const auto key = QString::number(i) + u'\n' + stage.stageName;
            const auto previous = m_stageStates.constFind(key);
            if (previous != m_stageStates.constEnd() && *previous == stage.stageStatue) {
                continue;
            }
            m_stageStates.insert(key, stage.stageStatue);
            if (stage.stageStatue != StageStatue::idle) {
                m_out.errorLine(u"[阶段 %1/%2] %3: %4%5"_s.arg(i + 1)
                                    .arg(stages.size())
                                    .arg(stage.stageName, stateText(stage.stageStatue),
                                         stage.stageCostTime ? u"  "_s + *stage.stageCostTime : QString()));
            }
        }
        if (stages.isEmpty()) {
            m_stageStates.clear();
        }
    }

    static QString stateText(StageStatue statue)
    {
        switch (statue) {
        case StageStatue::idle:
            return u"等待"_s;
        case StageStatue::executing:
            return u"执行中"_s;
        case StageStatue::finished:
            return u"完成"_s;
        case StageStatue::error:
            return u"失败"_s;
        }
        return {};
    }

    WorkShopVm& m_workshop;
    CliOutput& m_out;
    ProjectRecordEntityPtr m_record;
    QHash<QString, StageStatue> m_stageStates;
    bool m_finished = false;
    bool m_success = false;
};

// The workshop's build-info card as lines: its labelled values, then the download address as a QR
// code when standard output is a terminal.
void printBuildInfo(const WorkShopVm& workshop, CliOutput& out)
{
    const std::optional<MyAppInfo> info = workshop.jobAppInfo();
    if (!info) {
        return;
    }
    if (!info->errMessage.value_or(QString()).isEmpty()) {
        out.line(u"错误信息: "_s + *info->errMessage);
        return;
    }
    const QList<QPair<QString, std::optional<QString>>> lines{
        {u"App名称"_s, info->buildName},
        {u"App版本"_s, info->buildVersion},
        {u"编译版本"_s, info->buildVersionNo},
        {u"上传批次"_s, info->buildBuildVersion},
        {u"App包名"_s, info->buildIdentifier},
        {u"应用描述"_s, info->buildDescription},
        {u"更新日志"_s, info->buildUpdateDescription},
        {u"更新时间"_s, info->buildUpdated},
        {u"下载地址"_s, info->buildQRCodeURL},
    };
    for (const auto& [label, value] : lines) {
        if (!empty(value.value_or(QString())) && value != u"[]"_s) {
            out.line(label + u": "_s + *value);
        }
    }
    // The object storage address is the APK itself; Pgyer's is an image of a code, so the terminal
    // shows the code of the build's install page instead.
    QString address = info->buildQRCodeURL.value_or(QString());
    if (info->uploadPlatform == u"0"_s) {
        const QString shortcut = info->buildShortcutUrl.value_or(QString());
        address = shortcut.isEmpty() ? QString() : ServiceHosts::pgyWebBase() + u'/' + shortcut;
    }
    if (out.isTerminal() && !address.isEmpty()) {
        for (const QString& line : terminalQrCode(address)) {
            out.line(line);
        }
    }
}

// Checks the window leaves to the job, made at once here: a job that cannot work would otherwise
// fail only after every attempt of a stage and the pauses between them.
Result<void> workspaceCheck()
{
    if (EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey).trimmed().isEmpty()) {
        return Failure(u"未设置工作目录: 请先执行 velmora-cli settings set envWorkspaceRootKey 目录"_s);
    }
    return {};
}

Result<void> jdkCheck(const PackageSetting& setting)
{
    if (setting.jdk && setting.jdk->envPath.trimmed().isEmpty()) {
        return Failure(
            u"未指定 JDK: 请用 --jdk 给出 java 可执行文件, 或先执行 velmora-cli settings set envJavaKey 路径"_s);
    }
    return {};
}

Result<void> jobChecks(const ProjectRecordEntity&, const PackageSetting& setting)
{
    if (Result<void> jdk = jdkCheck(setting); !jdk.ok()) {
        return jdk;
    }
    return workspaceCheck();
}

Result<void> uploadChecks(const ProjectRecordEntity&, const PackageSetting& setting)
{
    const QString apk = setting.apkLocation.value_or(QString());
    if (!QFileInfo(apk).isFile()) {
        return Failure(u"APK 文件不存在: %1"_s.arg(apk));
    }
    // The object storage upload reads the latest commit of the project's clone in the workspace.
    const bool toObjectStorage = setting.selectedUploadPlatform && setting.selectedUploadPlatform->index != kPgyIndex;
    return toObjectStorage ? workspaceCheck() : Result<void>();
}

// Hands the settings to the launch step the dialog would run, then — when the job was queued — runs
// the workshop until it ends. The watcher is listening before the first tick can take the project.
int launchAndRun(const ProjectRecordEntityPtr& record, CliOutput& out,
                 const std::function<LaunchOutcome(WorkShopVm&)>& launch)
{
    WorkShopVm workshop;
    JobWatcher watcher(workshop, out, record);
    const LaunchOutcome outcome = launch(workshop);
    if (!outcome.queued()) {
        return refuse(out, outcome.text);
    }
    // Lets another velmora-cli cancel the job. The job runs without it when it cannot be made.
    ControlServer control(workshop, BoxStorage::homeDirectory());
    if (const Result<void> listening = control.listen(); !listening.ok()) {
        qWarning().noquote() << listening.error();
    }
    QCoreApplication::exec();
    // An attempt that lost the race against its time limit may still be finishing; it uses the
    // workshop, so the workshop waits for it (its processes were stopped when the limit was hit).
    QDeadlineTimer racersDeadline(std::chrono::seconds(30));
    while (pendingRacerCount() > 0 && !racersDeadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    if (!watcher.finished()) {
        out.errorLine(u"作业未能结束: %1 %2"_s.arg(record->gitUrl, record->branch));
        return kExitFailed;
    }
    printBuildInfo(workshop, out);
    return watcher.success() ? kExitOk : kExitFailed;
}

// The option's platform ("pgy", "zorbe" or an index), the given fallback when the option is absent;
// false when the text names no platform.
bool platformOption(const ParsedArgs& args, UploadPlatformPtr& platform, CliOutput& out)
{
    if (const std::optional<QString> text = args.option(u"platform"_s)) {
        platform = platformFromText(*text);
        if (!platform) {
            out.errorLine(u"未知的上传方式: %1 (可选 pgy 或 zorbe)"_s.arg(*text));
            return false;
        }
    }
    return true;
}

} // namespace

int runActivate(const QStringList& words, CliOutput& out)
{
    return withProject(u"activate"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        if (record->preCheckOk) {
            return refuse(
                out, u"项目已激活, 如需重新激活请先执行 project reset: %1 %2"_s.arg(record->gitUrl, record->branch));
        }
        const QString javaPath = args.option(u"jdk"_s).value_or(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey));
        const ActiveForm form{JobLaunch::jdkEntryForPath(javaPath)};
        const int code = launchAndRun(record, out, [&](WorkShopVm& workshop) {
            return JobLaunch::confirmActive(workshop, record, form, &jobChecks);
        });
        // An activation that found no assemble task ends as a success, yet the project stays
        // unusable; a script must not take it for done.
        if (code == kExitOk && !record->preCheckOk) {
            out.errorLine(u"激活未完成: 没有找到可用的打包命令 (assemble 任务), 项目仍未激活: %1 %2"_s.arg(
                record->gitUrl, record->branch));
            return kExitFailed;
        }
        return code;
    });
}

int runPackage(const QStringList& words, CliOutput& out)
{
    return withProject(u"package"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        if (!record->preCheckOk) {
            return refuse(out, u"项目未激活, 请先执行 activate: %1 %2"_s.arg(record->gitUrl, record->branch));
        }
        // Start from what the packaging dialog would show, then apply the options as the user's edits.
        PackageForm form = JobLaunch::packagePreset(*record);
        if (const std::optional<QString> task = args.option(u"task"_s)) {
            if (!record->strArrToList().contains(*task)) {
                return refuse(out, u"打包命令不在项目的任务列表中: %1"_s.arg(*task));
            }
            form.selectedOrder = *task;
            form.apkLocation = JobLaunch::apkLocationForOrder(*task);
        }
        if (!platformOption(args, form.selectedUploadPlatform, out)) {
            return kExitUsage;
        }
        if (const std::optional<QString> location = args.option(u"apk-location"_s)) {
            form.apkLocation = *location;
        }
        if (const std::optional<QString> text = args.option(u"merge"_s)) {
            form.mergeBranchesText = QString(*text).replace(u',', u'\n');
        }
        if (const std::optional<QString> javaPath = args.option(u"jdk"_s)) {
            form.jdk = javaPath->isEmpty() ? nullptr : JobLaunch::jdkEntryForPath(*javaPath);
        }
        form.appUpdateLog = args.option(u"log"_s).value_or(QString());
        return launchAndRun(record, out, [&](WorkShopVm& workshop) {
            return JobLaunch::confirmPackage(workshop, record, form, &jobChecks);
        });
    });
}

int runUpload(const QStringList& words, CliOutput& out)
{
    return withProject(u"upload"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        const std::optional<QString> apk = args.option(u"apk"_s);
        if (!apk || apk->isEmpty()) {
            return refuse(out, u"--apk 不能为空"_s);
        }
        // Stored as an absolute path: the job and a later look at the settings need not know where
        // the command was started.
        FastUploadForm form = JobLaunch::fastUploadPreset(*record, QFileInfo(*apk).absoluteFilePath());
        if (!platformOption(args, form.selectedUploadPlatform, out)) {
            return kExitUsage;
        }
        return launchAndRun(record, out, [&](WorkShopVm& workshop) {
            return JobLaunch::confirmFastUpload(workshop, record, form, &uploadChecks);
        });
    });
}

} // namespace velmora::cli
