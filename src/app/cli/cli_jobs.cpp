#include "app/cli/cli_jobs.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <algorithm>
#include <functional>
#include <optional>

#include "app/cli/cli_args.h"
#include "app/cli/cli_commands.h"
#include "app/cli/cli_remote.h"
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

// Follows one project's job in a workshop to its end, printing what the window would show. Other
// jobs of the same workshop (before it in the queue, after it) stay unheard.
class JobFollower final : public QObject
{
public:
    using Ended = std::function<void(bool success)>;

    JobFollower(WorkShopVm& workshop, CliOutput& out, ProjectRecordEntityPtr record, Ended ended)
        : m_workshop(workshop), m_out(out), m_record(std::move(record)), m_ended(std::move(ended))
    {
        connect(&workshop, &WorkShopVm::logLineAdded, this, [this](const QString& line) {
            if (following()) {
                m_out.line(line);
            }
        });
        connect(&workshop, &WorkShopVm::changed, this, [this] {
            if (following()) {
                reportStageChanges();
            } else if (m_armed && !m_started && !m_done && !queued()) {
                // Taken out of the queue before it ran.
                m_out.errorLine(u"作业已从队列中移除: %1 %2"_s.arg(m_record->gitUrl, m_record->branch));
                end(false);
            }
        });
        connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, this,
                [this](const QString& text, bool success) {
                    if (following()) {
                        m_out.line((success ? u"[提示] "_s : u"[失败] "_s) + text);
                    }
                });
        // Raised after the running state was reset; nothing else runs between the job's start and it.
        connect(&workshop, &WorkShopVm::jobFinished, this, [this](const QString&, const QString&, bool success) {
            if (following()) {
                // The appInfo of the job is still there until the next job starts.
                printBuildInfo(m_workshop, m_out);
                end(success);
            }
        });
    }

    // From now on a project that is neither queued nor running has left the queue.
    void arm() { m_armed = true; }
    void setEnded(Ended ended) { m_ended = std::move(ended); }

private:
    bool ours() const
    {
        const ProjectRecordEntityPtr running = m_workshop.runningProject();
        return running && running->gitUrl == m_record->gitUrl && running->branch == m_record->branch;
    }

    bool queued() const
    {
        const QList<ProjectRecordEntityPtr> queue = m_workshop.getQueueList();
        return std::any_of(queue.begin(), queue.end(), [this](const ProjectRecordEntityPtr& r) {
            return r->gitUrl == m_record->gitUrl && r->branch == m_record->branch;
        });
    }

    bool following()
    {
        if (!m_started && ours()) {
            m_started = true;
        }
        return m_started && !m_done;
    }

    void end(bool success)
    {
        m_done = true;
        if (m_ended) {
            m_ended(success);
        }
    }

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
    Ended m_ended;
    QHash<QString, StageStatue> m_stageStates;
    bool m_armed = false;
    bool m_started = false;
    bool m_done = false;
};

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

int OwnWorkshopHost::run(const ProjectRecordEntityPtr& record, CliOutput& out, const LaunchStep& launch, AfterJob after)
{
    WorkShopVm workshop;
    std::optional<bool> success;
    QEventLoop loop;
    // Listening before the launch: the first tick may take the project at once.
    JobFollower follower(workshop, out, record, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    const LaunchOutcome outcome = launch(workshop);
    if (!outcome.queued()) {
        return refuse(out, outcome.text);
    }
    follower.arm();
    // Lets other velmora-cli processes cancel the job, read the stores and queue their jobs here. The job
    // runs without it when it cannot be made.
    ControlServer control(workshop, BoxStorage::homeDirectory(), ControlServer::Holder::commandLine);
    serveCommands(control, workshop);
    if (const Result<void> listening = control.listen(); !listening.ok()) {
        qWarning().noquote() << listening.error();
    }
    if (!success) {
        loop.exec();
    }
    // Jobs others queued here, and commands they still wait for, end before the stores close.
    const auto othersDone = [&] {
        return workshop.isIdle() && !workshop.queryListNotEmpty() && control.activeCommands() == 0;
    };
    if (!othersDone()) {
        QObject::connect(&workshop, &WorkShopVm::changed, &loop, [&] {
            if (othersDone()) {
                loop.quit();
            }
        });
        QObject::connect(&control, &ControlServer::commandsDone, &loop, [&] {
            if (othersDone()) {
                loop.quit();
            }
        });
        loop.exec();
    }
    // An attempt that lost the race against its time limit may still be finishing; it uses the
    // workshop, so the workshop waits for it (its processes were stopped when the limit was hit).
    QDeadlineTimer racersDeadline(std::chrono::seconds(30));
    while (pendingRacerCount() > 0 && !racersDeadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const int code = *success ? kExitOk : kExitFailed;
    return after ? after(code) : code;
}

SharedWorkshopHost::SharedWorkshopHost(WorkShopVm& workshop, std::function<void(int)> done)
    : m_workshop(workshop), m_done(std::move(done))
{}

int SharedWorkshopHost::run(const ProjectRecordEntityPtr& record, CliOutput& out, const LaunchStep& launch,
                            AfterJob after)
{
    // Lives until the job ended; then it reports and goes.
    auto* follower = new JobFollower(m_workshop, out, record, nullptr);
    follower->setParent(&m_workshop);
    const LaunchOutcome outcome = launch(m_workshop);
    if (!outcome.queued()) {
        delete follower;
        return refuse(out, outcome.text);
    }
    follower->setEnded([follower, done = m_done, after = std::move(after)](bool ok) {
        const int code = ok ? kExitOk : kExitFailed;
        follower->deleteLater();
        done(after ? after(code) : code);
    });
    follower->arm();
    return kExitPending;
}

int runActivate(const QStringList& words, CliOutput& out, JobHost& host)
{
    return withProject(u"activate"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        if (record->preCheckOk) {
            return refuse(
                out, u"项目已激活, 如需重新激活请先执行 project reset: %1 %2"_s.arg(record->gitUrl, record->branch));
        }
        const QString javaPath = args.option(u"jdk"_s).value_or(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey));
        const ActiveForm form{JobLaunch::jdkEntryForPath(javaPath)};
        // An activation that found no assemble task ends as a success, yet the project stays
        // unusable; a script must not take it for done.
        const auto unusable = [record, &out](int code) {
            if (code == kExitOk && !record->preCheckOk) {
                out.errorLine(u"激活未完成: 没有找到可用的打包命令 (assemble 任务), 项目仍未激活: %1 %2"_s.arg(
                    record->gitUrl, record->branch));
                return kExitFailed;
            }
            return code;
        };
        return host.run(
            record, out,
            [&](WorkShopVm& workshop) { return JobLaunch::confirmActive(workshop, record, form, &jobChecks); },
            unusable);
    });
}

int runPackage(const QStringList& words, CliOutput& out, JobHost& host)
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
        return host.run(
            record, out,
            [&](WorkShopVm& workshop) { return JobLaunch::confirmPackage(workshop, record, form, &jobChecks); }, {});
    });
}

int runUpload(const QStringList& words, CliOutput& out, JobHost& host)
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
        return host.run(
            record, out,
            [&](WorkShopVm& workshop) { return JobLaunch::confirmFastUpload(workshop, record, form, &uploadChecks); },
            {});
    });
}

} // namespace velmora::cli
