/*
 * Carries out the settings, project, history and recent commands against the environment and
 * project stores. Each command parses its words against its registered syntax and refuses bad
 * arguments with the usage code. It then reads or writes through EnvConfigOperator, EnvParamVm or
 * ProjectRecordOperator and prints either text lines or, with --json, one indented JSON document.
 * Secret settings are masked unless --reveal is given, and history entries can be marked read
 * after they are printed. A setting value given as - is read from standard input only when output
 * goes to this process's own streams.
 */
#include <QDateTime>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "app/cli/cli_args.h"
#include "app/cli/cli_commands.h"
#include "app/cli/terminal_input.h"
#include "core/url_check_util.h"
#include "models/env/env_param_vm.h"
#include "models/project/job_launch.h"
#include "models/workshop/build_failure.h"
#include "models/workshop/log_export.h"
#include "models/workshop/stage_limits.h"
#include "services/secret_mask.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"

namespace velmora::cli {
namespace {

using namespace Qt::StringLiterals;

using Json = nlohmann::ordered_json;

// QString::toStdString encodes as UTF-8, which is what the JSON library expects for its strings.
std::string utf8(const QString& text)
{
    return text.toStdString();
}

QString fromJson(const Json& json)
{
    // Indented by two spaces; ordered_json keeps keys in the order they were set, so fields print
    // in the order the code adds them.
    return QString::fromStdString(json.dump(2));
}

Json optionalText(const std::optional<QString>& text)
{
    // An absent value becomes JSON null rather than an empty string, so readers can tell missing
    // from empty.
    return text ? Json(utf8(*text)) : Json(nullptr);
}

// The settings the command line knows, in the order the environment page shows them.
const QStringList& knownKeys()
{
    // Also the allow-list for get and set: any key outside it is refused.
    static const QStringList keys{EnvKeys::envGitKey,
                                  EnvKeys::envFlutterKey,
                                  EnvKeys::envAdbKey,
                                  EnvKeys::envJavaKey,
                                  EnvKeys::envAndroidKey,
                                  EnvKeys::envWorkspaceRootKey,
                                  EnvKeys::pgyApiKey,
                                  EnvKeys::zorbeAccessKey,
                                  EnvKeys::zorbeSecretKey,
                                  EnvKeys::zorbeEndPoint,
                                  EnvKeys::zorbeBucketName,
                                  EnvKeys::stageTaskExecuteMaxPeriod,
                                  EnvKeys::stageTaskExecuteMaxRetryTimes,
                                  EnvKeys::jobEndNoticeKey,
                                  EnvKeys::pgyApiHost,
                                  EnvKeys::pgyWebHost,
                                  EnvKeys::tremsyHost};
    return keys;
}

QString shown(const QString& key, const QString& value, bool reveal)
{
    // Plain when revealing, when the value is empty or when the key is not secret; otherwise
    // masked, so an unset secret prints as an empty value, not a mask.
    if (reveal || value.isEmpty() || !EnvConfigOperator::isSecretKey(key)) {
        return value;
    }
    return maskSecret(value);
}

// Writes one setting the way the environment page does, so dependent state (the upload credentials)
// refreshes with it.
void writeSetting(EnvParamVm& env, const QString& key, const QString& value)
{
    using Writer = void (EnvParamVm::*)(const QString&);
    // Thirteen of the seventeen known keys have an EnvParamVm writer; the other four,
    // jobEndNoticeKey, pgyApiHost, pgyWebHost and tremsyHost, fall through to a plain
    // insertOrUpdate.
    static const QHash<QString, Writer> writers{
        {EnvKeys::envGitKey, &EnvParamVm::gitRoot},
        {EnvKeys::envFlutterKey, &EnvParamVm::flutterRoot},
        {EnvKeys::envAdbKey, &EnvParamVm::adbRoot},
        {EnvKeys::envJavaKey, &EnvParamVm::javaRoot},
        {EnvKeys::envAndroidKey, &EnvParamVm::androidSdkRoot},
        {EnvKeys::envWorkspaceRootKey, &EnvParamVm::workSpaceRoot},
        {EnvKeys::pgyApiKey, &EnvParamVm::pgyApiKey},
        {EnvKeys::zorbeAccessKey, &EnvParamVm::zorbeAccessKey},
        {EnvKeys::zorbeSecretKey, &EnvParamVm::zorbeSecretKey},
        {EnvKeys::zorbeEndPoint, &EnvParamVm::zorbeEndPoint},
        {EnvKeys::zorbeBucketName, &EnvParamVm::zorbeBucketName},
        {EnvKeys::stageTaskExecuteMaxPeriod, &EnvParamVm::stageTaskExecuteMaxPeriod},
        {EnvKeys::stageTaskExecuteMaxRetryTimes, &EnvParamVm::stageTaskExecuteMaxRetryTimes},
    };
    if (const auto it = writers.constFind(key); it != writers.constEnd()) {
        (env.*(*it))(value);
    } else {
        EnvConfigOperator::insertOrUpdate(key, value);
    }
}

int settingsList(const QStringList& words, CliOutput& out)
{
    // Prints KEY=value for every known key in knownKeys order, including unset ones, which show an
    // empty value.
    const ParsedArgs args = parseCommand(u"settings list"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    for (const QString& key : knownKeys()) {
        out.line(key + QStringLiteral("=") + shown(key, EnvConfigOperator::searchEnvValue(key), args.has(u"reveal"_s)));
    }
    return kExitOk;
}

int settingsGet(const QStringList& words, CliOutput& out)
{
    const ParsedArgs args = parseCommand(u"settings get"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const QString& key = args.positionals.at(0);
    // Unknown keys are refused with the usage code before the store is read.
    if (!knownKeys().contains(key)) {
        return refuse(out, QStringLiteral("未知的设置项: %1").arg(key));
    }
    out.line(shown(key, EnvConfigOperator::searchEnvValue(key), args.has(u"reveal"_s)));
    return kExitOk;
}

// The stage limits the command line accepts; a stored value outside them would overflow the retry
// count or fail every stage at once.
struct SettingRange
{
    // low and high only fill the refusal message; parse alone decides whether a value is accepted.
    int low;
    int high;
    // Appended after the range in the message; empty for the retry count.
    QString unit;
    std::optional<int> (*parse)(const QString&);
};

std::optional<SettingRange> settingRange(const QString& key)
{
    // Only the two stage limits are range-checked; any other key is stored as given.
    if (key == EnvKeys::stageTaskExecuteMaxRetryTimes) {
        return SettingRange{
            StageLimits::kMinRetryTimes, StageLimits::kMaxRetryTimes, {}, &StageLimits::parseRetryTimes};
    }
    if (key == EnvKeys::stageTaskExecuteMaxPeriod) {
        return SettingRange{StageLimits::kMinPeriodMinutes, StageLimits::kMaxPeriodMinutes, QStringLiteral(" (分钟)"),
                            &StageLimits::parsePeriodMinutes};
    }
    return std::nullopt;
}

int settingsSet(const QStringList& words, CliOutput& out)
{
    // The steps run in this order: parse, known-key check, reading - from input, range check and
    // normalising, writing, and finally reading the value back.
    const ParsedArgs args = parseCommand(u"settings set"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const QString& key = args.positionals.at(0);
    QString value = args.positionals.at(1);
    if (!knownKeys().contains(key)) {
        return refuse(out, QStringLiteral("未知的设置项: %1").arg(key));
    }
    // A literal - means the value is typed in; when input has already ended, nothing is stored and
    // the usage code is returned.
    if (value == u"-") {
        const std::optional<QString> typed = settingValueFromInput(key, out);
        if (!typed) {
            return refuse(out, QStringLiteral("标准输入已结束, 没有读到设置项 %1 的值").arg(key));
        }
        value = *typed;
    }
    if (const std::optional<SettingRange> range = settingRange(key)) {
        const std::optional<int> parsed = range->parse(value);
        if (!parsed) {
            return refuse(out, QStringLiteral("设置项 %1 需要 %2 到 %3 之间的整数%4: %5")
                                   .arg(key)
                                   .arg(range->low)
                                   .arg(range->high)
                                   .arg(range->unit, value));
        }
        // Stores the parsed number in canonical decimal form, which is also the text the read-back
        // below compares against.
        value = QString::number(*parsed);
    }
    // A fresh EnvParamVm is built just to route the write through its setters.
    EnvParamVm env;
    writeSetting(env, key, value);
    // Reading the store back catches a write that did not stick; then the command exits with 1 and
    // a message on standard error.
    if (EnvConfigOperator::searchEnvValue(key) != value) {
        out.errorLine(QStringLiteral("设置项 %1 保存失败").arg(key));
        return kExitFailed;
    }
    // The confirmation never reveals a secret value.
    out.line(key + QStringLiteral("=") + shown(key, value, false));
    return kExitOk;
}

QString stateText(const ProjectRecordEntity& record)
{
    // The activation state is just preCheckOk.
    return record.preCheckOk ? QStringLiteral("已激活") : QStringLiteral("未激活");
}

// "--limit N": -1 when absent, nothing when not a whole number of at least 0.
std::optional<int> parseLimit(const ParsedArgs& args)
{
    // Examples: no --limit gives -1 (no limit), --limit 5 gives 5 and --limit 0 gives 0, while
    // --limit -2 or --limit x give nothing, which callers refuse.
    const std::optional<QString> text = args.option(u"limit"_s);
    if (!text) {
        return -1;
    }
    bool number = false;
    const int limit = text->toInt(&number);
    return number && limit >= 0 ? std::optional<int>(limit) : std::nullopt;
}

Json platformJson(const UploadPlatformPtr& platform)
{
    // null for a missing platform, and index null when the platform has none; a missing name
    // becomes an empty string.
    if (!platform) {
        return nullptr;
    }
    return Json{{"name", utf8(platform->name.value_or(QString()))},
                {"index", platform->index ? Json(*platform->index) : Json(nullptr)}};
}

Json settingJson(const PackageSettingPtr& setting)
{
    if (!setting) {
        return nullptr;
    }
    Json json;
    json["appUpdateLog"] = optionalText(setting->appUpdateLog);
    json["apkLocation"] = optionalText(setting->apkLocation);
    json["selectedOrder"] = optionalText(setting->selectedOrder);
    json["selectedUploadPlatform"] = platformJson(setting->selectedUploadPlatform);
    // mergeBranchList is always an array, empty when the setting has no list.
    json["mergeBranchList"] = Json::array();
    for (const QString& branch : setting->mergeBranchList.value_or(QStringList())) {
        json["mergeBranchList"].push_back(utf8(branch));
    }
    // Only the JDK's path is shown, null when no JDK is chosen.
    json["jdk"] = setting->jdk ? Json(utf8(setting->jdk->envPath)) : Json(nullptr);
    return json;
}

QString timeText(const std::optional<std::int64_t>& millis)
{
    // A missing time is formatted from 0, the epoch start in local time, rather than left empty.
    return QDateTime::fromMSecsSinceEpoch(millis.value_or(0)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

Json historyJson(const JobHistoryEntity& entry)
{
    Json json;
    json["project"] = utf8(entry.projectName);
    json["gitUrl"] = utf8(entry.gitUrl);
    json["branch"] = utf8(entry.branch);
    json["time"] = utf8(timeText(entry.buildTime));
    // time is the readable local text and buildTime the raw milliseconds, null when absent, so
    // scripts need not parse the text.
    json["buildTime"] = entry.buildTime ? Json(*entry.buildTime) : Json(nullptr);
    json["type"] = utf8(entry.jobType.value_or(QString()));
    json["success"] = entry.success.value_or(false);
    json["read"] = entry.isRead();
    json["stages"] = Json::array();
    for (const StageRecordEntityPtr& stage : entry.stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
        json["stages"].push_back(Json{{"name", utf8(stage->stageName.value_or(QString()))},
                                      {"costTime", stage->costTime.value_or(0)},
                                      {"success", stage->success.value_or(false)}});
    }
    json["jobSetting"] = settingJson(entry.jobSetting);
    json["jobResult"] = optionalText(entry.jobResult);
    // failureReason is null when jobFailureReason gives nothing.
    json["failureReason"] = optionalText(jobFailureReason(entry));
    return json;
}

QString historyLine(const JobHistoryEntity& entry)
{
    QStringList stages;
    for (const StageRecordEntityPtr& stage : entry.stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
        // Each stage reads as its name, its seconds and, when it failed, the failure mark; a
        // failed stage of 42 seconds reads as its name followed by 42s and the mark.
        stages.append(QStringLiteral("%1 %2s%3")
                          .arg(stage->stageName.value_or(QString()))
                          .arg(stage->costTime.value_or(0))
                          .arg(stage->success.value_or(false) ? QString() : QStringLiteral("(失败)")));
    }
    // An empty or missing job type falls back to a fixed label.
    const QString type = entry.jobType.value_or(QString()).isEmpty() ? QStringLiteral("执行") : *entry.jobType;
    QString line = QStringLiteral("%1  %2  %3")
                       .arg(timeText(entry.buildTime), type,
                            entry.success.value_or(false) ? QStringLiteral("成功") : QStringLiteral("失败"));
    // The project part is added only when gitUrl is set, which runHistory does for every entry it
    // prints.
    if (!entry.gitUrl.isEmpty()) {
        line += QStringLiteral("  %1 (%2 %3)").arg(entry.projectName, entry.gitUrl, entry.branch);
    }
    if (!stages.isEmpty()) {
        line += QStringLiteral("  阶段: ") + stages.join(QStringLiteral(", "));
    }
    return line;
}

int printHistory(const QList<JobHistoryEntityPtr>& entries, const ParsedArgs& args, CliOutput& out)
{
    // With --json, all entries go out as one JSON array in a single line call; otherwise there is
    // one line per entry.
    if (args.has(u"json"_s)) {
        Json list = Json::array();
        for (const JobHistoryEntityPtr& entry : entries) {
            list.push_back(historyJson(*entry));
        }
        out.line(fromJson(list));
    } else {
        for (const JobHistoryEntityPtr& entry : entries) {
            out.line(historyLine(*entry));
            // Indented below its entry, so a reader finds why without the whole log.
            if (const std::optional<QString> reason = jobFailureReason(*entry)) {
                out.line(u"    失败原因:"_s);
                // A reason spanning several lines keeps each on its own output line, indented one
                // level deeper than its heading.
                for (const QString& line : reason->split(u'\n')) {
                    out.line(u"      "_s + line);
                }
            }
        }
    }
    // Marking read happens after printing and covers only the entries printed, so a --limit also
    // limits what is marked.
    if (args.has(u"mark-read"_s)) {
        for (const JobHistoryEntityPtr& entry : entries) {
            ProjectRecordOperator::setReadV2(entry);
        }
    }
    return kExitOk;
}

int projectAdd(const QStringList& words, CliOutput& out)
{
    const ParsedArgs args = parseCommand(u"project add"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const QString git = args.option(u"git"_s).value_or(QString());
    const QString branch = args.option(u"branch"_s).value_or(QString());
    const QString name = args.option(u"name"_s).value_or(QString());
    const std::optional<QString> desc = args.option(u"desc"_s);
    // Checked in the order git, branch, name; the first empty one is named in the refusal.
    for (const auto& [option, value] : {std::pair{u"--git"_s, git}, {u"--branch"_s, branch}, {u"--name"_s, name}}) {
        if (value.isEmpty()) {
            return refuse(out, QStringLiteral("%1 不能为空").arg(option));
        }
    }
    // --desc may be left out, but when given it must not be empty.
    if (desc && desc->isEmpty()) {
        return refuse(out, QStringLiteral("--desc 不能为空"));
    }
    // The git address format is checked before anything is stored.
    if (!isValidGitUrl(git)) {
        return refuse(out, QStringLiteral("这不是一个正确的git地址: %1").arg(git));
    }
    // A failed insert is reported as a duplicate project, with its git address and branch, and
    // exit code 1.
    if (!insertProjectRecord(git, branch, name, desc)) {
        out.errorLine(LaunchTexts::kDuplicateProject + QStringLiteral("(%1 %2)").arg(git, branch));
        return kExitFailed;
    }
    // The record is read back from the store, so the confirmation shows what was saved.
    out.line(QStringLiteral("已添加项目: %1").arg(ProjectRecordOperator::find(git, branch)->toString().simplified()));
    return kExitOk;
}

int projectList(const QStringList& words, CliOutput& out)
{
    const ParsedArgs args = parseCommand(u"project list"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const QList<ProjectRecordEntityPtr> records = ProjectRecordOperator::findAll();
    // JSON output returns early; the text form below is a header row followed by one tab-separated
    // row per project.
    if (args.has(u"json"_s)) {
        Json list = Json::array();
        for (const ProjectRecordEntityPtr& record : records) {
            list.push_back(Json{{"name", utf8(record->projectName)},
                                {"gitUrl", utf8(record->gitUrl)},
                                {"branch", utf8(record->branch)},
                                {"state", utf8(stateText(*record))},
                                {"unread", record->getUnReadHisCount()}});
        }
        out.line(fromJson(list));
        return kExitOk;
    }
    out.line(QStringLiteral("项目名\tgit地址\t分支\t状态\t未读"));
    for (const ProjectRecordEntityPtr& record : records) {
        out.line(QStringList{record->projectName, record->gitUrl, record->branch, stateText(*record),
                             QString::number(record->getUnReadHisCount())}
                     .join(u'\t'));
    }
    return kExitOk;
}

int projectShow(const ParsedArgs& args, const ProjectRecordEntityPtr& record, CliOutput& out)
{
    // The assemble tasks come from strArrToList and are shown in both forms.
    const QStringList tasks = record->strArrToList();
    if (args.has(u"json"_s)) {
        Json json;
        json["name"] = utf8(record->projectName);
        json["gitUrl"] = utf8(record->gitUrl);
        json["branch"] = utf8(record->branch);
        json["desc"] = optionalText(record->projectDesc);
        json["state"] = utf8(stateText(*record));
        json["preCheckOk"] = record->preCheckOk;
        json["assembleTasks"] = Json::array();
        for (const QString& task : tasks) {
            json["assembleTasks"].push_back(utf8(task));
        }
        json["activeSetting"] = settingJson(record->activeSetting);
        json["packageSetting"] = settingJson(record->packageSetting);
        json["fastUploadSetting"] = settingJson(record->fastUploadSetting);
        json["unread"] = record->getUnReadHisCount();
        // historyCount is 0 when the record has no history list.
        json["historyCount"] = record->jobHistoryList ? record->jobHistoryList->size() : 0;
        out.line(fromJson(json));
        return kExitOk;
    }
    out.line(QStringLiteral("项目名: ") + record->projectName);
    out.line(QStringLiteral("项目描述: ") + record->projectDesc.value_or(QString()));
    out.line(QStringLiteral("git地址: ") + record->gitUrl);
    out.line(QStringLiteral("分支: ") + record->branch);
    out.line(QStringLiteral("状态: ") + stateText(*record));
    out.line(QStringLiteral("打包命令: ") + tasks.join(QStringLiteral(", ")));
    // Prints a titled block per setting, skipping an absent setting entirely and each absent field
    // within it.
    auto settingLines = [&](const QString& title, const PackageSettingPtr& setting) {
        if (!setting) {
            return;
        }
        out.line(title);
        if (setting->selectedOrder) {
            out.line(QStringLiteral("  打包命令: ") + *setting->selectedOrder);
        }
        if (setting->selectedUploadPlatform) {
            out.line(QStringLiteral("  上传平台: ") + setting->selectedUploadPlatform->name.value_or(QString()));
        }
        if (setting->apkLocation) {
            out.line(QStringLiteral("  APK位置: ") + *setting->apkLocation);
        }
        if (!setting->mergedList().isEmpty()) {
            // The newline-separated merge list is put on one line, joined with commas.
            out.line(QStringLiteral("  合并分支: ") + setting->mergedList().replace(u'\n', u','));
        }
        if (setting->jdk) {
            out.line(QStringLiteral("  JDK路径: ") + setting->jdk->envPath);
        }
    };
    settingLines(QStringLiteral("激活配置:"), record->activeSetting);
    settingLines(QStringLiteral("打包配置:"), record->packageSetting);
    settingLines(QStringLiteral("快速上传配置:"), record->fastUploadSetting);
    out.line(QStringLiteral("作业记录: %1 条, 未读 %2 条")
                 .arg(record->jobHistoryList ? record->jobHistoryList->size() : 0)
                 .arg(record->getUnReadHisCount()));
    return kExitOk;
}

int projectEdit(const ParsedArgs& args, const ProjectRecordEntityPtr& record, CliOutput& out)
{
    const std::optional<QString> name = args.option(u"name"_s);
    const std::optional<QString> desc = args.option(u"desc"_s);
    if (!name && !desc) {
        return refuse(out, QStringLiteral("请至少给出 --name 或 --desc"));
    }
    // Any option given must be non-empty; when both are empty, the message names --name.
    if ((name && name->isEmpty()) || (desc && desc->isEmpty())) {
        return refuse(out,
                      name && name->isEmpty() ? QStringLiteral("--name 不能为空") : QStringLiteral("--desc 不能为空"));
    }
    // The edit dialog's step: only the name and the description change.
    if (name) {
        record->projectName = *name;
    }
    if (desc) {
        record->projectDesc = *desc;
    }
    // The record was already changed in memory; a failed save is reported with exit code 1.
    if (!updateProjectRecord(record)) {
        out.errorLine(QStringLiteral("项目保存失败: %1 %2").arg(record->gitUrl, record->branch));
        return kExitFailed;
    }
    out.line(QStringLiteral("已更新项目: %1").arg(record->toString().simplified()));
    return kExitOk;
}

int projectReset(const ParsedArgs& /*args*/, const ProjectRecordEntityPtr& record, CliOutput& out)
{
    // Undoing activation clears the check flag, the assemble orders and the job results, then
    // saves the record.
    record->preCheckOk = false;
    record->assembleOrdersStr.reset();
    record->jobResultList = QStringList();
    updateProjectRecord(record);
    out.line(QStringLiteral("已重置激活状态: %1").arg(record->toString().simplified()));
    return kExitOk;
}

int projectRemove(const ParsedArgs& /*args*/, const ProjectRecordEntityPtr& record, CliOutput& out)
{
    // The store's own error text is printed on failure, with exit code 1.
    if (const Result<void> removed = ProjectRecordOperator::deleteRecord(*record); !removed.ok()) {
        out.errorLine(removed.error());
        return kExitFailed;
    }
    out.line(QStringLiteral("已删除项目: %1").arg(record->toString().simplified()));
    return kExitOk;
}

} // namespace

std::optional<QString> settingValueFromInput(const QString& key, CliOutput& out)
{
    if (!out.readsInput()) {
        // Carried out for another process, which read the value itself; this one's input is not the user's.
        return std::nullopt;
    }
    // The prompt goes to standard error, and only when input is a terminal, so piped input and
    // standard output stay free of it.
    const bool terminal = standardInputIsTerminal();
    if (terminal) {
        out.errorText(QStringLiteral("请输入 %1 的值: ").arg(key));
    }
    // The key's secrecy decides how readStandardInputLine reads the line; nothing comes back once
    // input has ended.
    return readStandardInputLine(EnvConfigOperator::isSecretKey(key));
}

using namespace Qt::StringLiterals;

int runSettings(const QStringList& words, CliOutput& out)
{
    // The first word picks the subcommand and the rest go to it; a missing word gives an empty
    // sub, which is refused with the list of subcommands.
    const QString sub = words.value(0);
    const QStringList rest = words.mid(1);
    if (sub == u"list") {
        return settingsList(rest, out);
    }
    if (sub == u"get") {
        return settingsGet(rest, out);
    }
    if (sub == u"set") {
        return settingsSet(rest, out);
    }
    return refuse(out, sub.isEmpty() ? QStringLiteral("缺少子命令: list | get | set")
                                     : QStringLiteral("未知的子命令: settings %1").arg(sub));
}

int runProject(const QStringList& words, CliOutput& out)
{
    using Handler = int (*)(const QStringList&, CliOutput&);
    // add and list take the raw words; the handlers in projectHandlers need an existing project
    // and are reached through withProject.
    static const QHash<QString, Handler> handlers{
        {QStringLiteral("add"), &projectAdd},
        {QStringLiteral("list"), &projectList},
    };
    using ProjectHandler = int (*)(const ParsedArgs&, const ProjectRecordEntityPtr&, CliOutput&);
    static const QHash<QString, ProjectHandler> projectHandlers{
        {QStringLiteral("show"), &projectShow},
        {QStringLiteral("edit"), &projectEdit},
        {QStringLiteral("reset"), &projectReset},
        {QStringLiteral("remove"), &projectRemove},
    };
    const QString sub = words.value(0);
    if (const auto it = handlers.constFind(sub); it != handlers.constEnd()) {
        return (*it)(words.mid(1), out);
    }
    if (const auto it = projectHandlers.constFind(sub); it != projectHandlers.constEnd()) {
        const ProjectHandler handler = *it;
        // The syntax key is project plus the subcommand, for example project show.
        return withProject(
            u"project "_s + sub, words.mid(1), out,
            [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) { return handler(args, record, out); });
    }
    return refuse(out, sub.isEmpty() ? QStringLiteral("缺少子命令: add | list | show | edit | reset | remove")
                                     : QStringLiteral("未知的子命令: project %1").arg(sub));
}

// The stage logs of the N-th job, newest first: each stage's heading, then its log and full log.
int printStageLogs(const QList<JobHistoryEntityPtr>& newestFirst, const QString& number, CliOutput& out)
{
    // Example with three jobs: --log 1 prints the newest and --log 3 the oldest, while --log 0,
    // --log 4 or --log x are refused with the usage code.
    bool ok = false;
    const int n = number.toInt(&ok);
    if (!ok || n < 1 || n > newestFirst.size()) {
        return refuse(
            out,
            QStringLiteral("--log 需要 1 到 %1 之间的作业序号 (1 为最新): %2").arg(newestFirst.size()).arg(number));
    }
    const JobHistoryEntity& entry = *newestFirst.at(n - 1);
    out.line(historyLine(entry));
    // The same text as the history card saves for the whole job.
    for (const StageRecordEntityPtr& stage : entry.stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
        // Null stage entries are skipped, and each stage block is preceded by a blank line.
        if (stage) {
            out.line(QString());
            out.line(stageLogBlock(*stage));
        }
    }
    return kExitOk;
}

int runHistory(const QStringList& words, CliOutput& out)
{
    return withProject(u"history"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        // --log takes precedence: when it is given, --limit is not even parsed.
        if (const std::optional<QString> number = args.option(u"log"_s)) {
            QList<JobHistoryEntityPtr> entries = record->jobHistoryList.value_or(QList<JobHistoryEntityPtr>());
            std::reverse(entries.begin(), entries.end());
            return printStageLogs(entries, *number, out);
        }
        const std::optional<int> limit = parseLimit(args);
        if (!limit) {
            // option is dereferenced only here, where parseLimit has already proved --limit
            // present, since an absent one gives -1.
            return refuse(out, QStringLiteral("--limit 需要一个非负整数: %1").arg(*args.option(u"limit"_s)));
        }
        QList<JobHistoryEntityPtr> entries = record->jobHistoryList.value_or(QList<JobHistoryEntityPtr>());
        // Reversed so the newest come first; --limit 2 over five entries then keeps the two
        // newest, and a limit at or above the count keeps them all.
        std::reverse(entries.begin(), entries.end());
        if (*limit >= 0 && *limit < entries.size()) {
            entries = entries.first(*limit);
        }
        for (const JobHistoryEntityPtr& entry : entries) {
            // Filled from the record, so the JSON project fields and the text line's project part
            // are set.
            entry->projectName = record->projectName;
            entry->gitUrl = record->gitUrl;
            entry->branch = record->branch;
        }
        return printHistory(entries, args, out);
    });
}

int runRecent(const QStringList& words, CliOutput& out)
{
    const ParsedArgs args = parseCommand(u"recent"_s, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const std::optional<int> limit = parseLimit(args);
    if (!limit) {
        return refuse(out, QStringLiteral("--limit 需要一个非负整数: %1").arg(*args.option(u"limit"_s)));
    }
    // The limit, -1 when absent, goes straight to getRecentJobHistoryList.
    return printHistory(ProjectRecordOperator::getRecentJobHistoryList(*limit), args, out);
}

} // namespace velmora::cli
