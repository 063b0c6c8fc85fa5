// The commands that read their tool from the settings store: git, the Gradle wrapper, aapt2.
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/command_platform.h"
#include "core/command_util.h"
#include "core/process_wait.h"
#include "core/windows_command_line.h"
#include "store/env_config/env_config_operator.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the exit code as decimal text, or "null" when there is none because the program never
// started.
QString codeText(std::optional<qint64> exitCode)
{
    return exitCode ? QString::number(*exitCode) : u"null"_s;
}

// "cmd: <name>\nexitCode : <code>\n<output>", trimmed; -1 when the program did not start.
CommandUtil::Report gitReport(const QString& name)
{
    // The report keeps the command name, so each git command gets its own header. For example,
    // name "git fetch" with exit code 1 and output "x" gives "cmd: git fetch\nexitCode : 1\nx".
    // Trimming drops the line break left over when the output is empty.
    return [name](std::optional<qint64> exitCode, const QString& output) {
        return ExecuteResult{(u"cmd: "_s + name + u"\nexitCode : "_s + codeText(exitCode) + u'\n' + output).trimmed(),
                             exitCode.value_or(-1), std::nullopt};
    };
}

// Used where the output is itself the answer, such as the remote branch list or the last commit
// subject. Only the surrounding whitespace is stripped, and a missing exit code becomes -1.
ExecuteResult trimmedOutputReport(std::optional<qint64> exitCode, const QString& output)
{
    return ExecuteResult{output.trimmed(), exitCode.value_or(-1), std::nullopt};
}

// The Gradle task listing is passed on exactly as collected, including leading and trailing
// whitespace.
ExecuteResult plainOutputReport(std::optional<qint64> exitCode, const QString& output)
{
    return ExecuteResult{output, exitCode.value_or(-1), std::nullopt};
}

// Builds an indented block with the header, the exit code and the untrimmed output, followed by a
// line break and four blanks.
ExecuteResult gradleAssembleReport(std::optional<qint64> exitCode, const QString& output)
{
    return ExecuteResult{u"    cmd: gradle assemble\n    \n    exitCode : "_s + codeText(exitCode) + u"\n    \n    "_s +
                             output + u"\n    "_s,
                         exitCode.value_or(-1), std::nullopt};
}

// Read from the settings store on every call, so a changed git setting applies from the next
// command on.
QString gitPath()
{
    return EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey);
}

// Refuses a value git would read as an option.
Result<void> checkNotOptionLike(const QString& what, const QString& value)
{
    // Only the first character is tested. For example, "--force" is refused before any process
    // starts, while "a-b" passes.
    if (value.startsWith(u'-')) {
        return Failure(u"拒绝执行："_s + what + u" \""_s + value + u"\" 以 \"-\" 开头，会被当作命令选项"_s);
    }
    return {};
}

// On Windows the Gradle wrapper is a batch file, so its whole command line passes the interpreter.
Result<void> checkInterpreterSafe(const QString& what, const QString& value)
{
    // The host platform and a lookup of this process's environment are passed on, so the decision
    // rests with CommandForms.
    return CommandForms::checkInterpreterSafe(what, value, kHostPlatform, processEnvironmentLookup());
}

Result<void> checkTask(const QString& task)
{
    // The checks run in order (option form, then allowed characters, then the interpreter), and
    // the first failure is returned. The pattern's "*" lets an empty task through.
    if (Result<void> plain = checkNotOptionLike(u"任务名"_s, task); !plain) {
        return plain;
    }
    // Compiled once. ":app:assembleRelease" matches, while "assemble Release" fails on the blank.
    static const QRegularExpression kTask(QStringLiteral("^[A-Za-z0-9:_.\\-]*$"));
    if (!kTask.match(task).hasMatch()) {
        return Failure(u"拒绝执行：任务名 \""_s + task + u"\" 含有字母、数字和 :_.- 以外的字符"_s);
    }
    return checkInterpreterSafe(u"任务名"_s, task);
}

QString listText(const QStringList& items)
{
    // For example, {"a", "b"} gives "[a, b]" and an empty list gives "[]".
    return u'[' + items.join(u", "_s) + u']';
}

} // namespace

// A refused address reaches only the callback, with no log cache. The target folder is created
// first because git is handed that folder.
QCoro::Task<ExecuteResult> CommandUtil::gitClone(QString targetFolder, QString gitUrl, OutputCallback callback)
{
    if (const Result<void> allowed = checkNotOptionLike(u"git 地址"_s, gitUrl); !allowed) {
        co_return refuse(allowed.error(), callback, nullptr);
    }
    qDebug().noquote() << u"clonePath->"_s + targetFolder;
    if (!QFileInfo(targetFolder).isDir()) {
        QDir().mkpath(targetFolder);
    }
    const QStringList arguments{u"clone"_s, gitUrl};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, targetFolder);
    const Report report = gitReport(u"git clone"_s);
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gitCheckout(QString folder, QString branch, OutputCallback callback)
{
    if (const Result<void> allowed = checkNotOptionLike(u"分支名"_s, branch); !allowed) {
        co_return refuse(allowed.error(), callback, nullptr);
    }
    const QStringList arguments{u"checkout"_s, branch};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = gitReport(u"git checkout"_s);
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gitFetch(QString folder, OutputCallback callback)
{
    const QStringList arguments{u"fetch"_s};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = gitReport(u"git fetch"_s);
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gitPull(QString folder, OutputCallback callback)
{
    const QStringList arguments{u"pull"_s};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = gitReport(u"git pull"_s);
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

// Every branch is checked before anything runs, so one refused name stops the whole merge. Each
// name gets an "origin/" prefix: {"dev", "feat"} runs "merge origin/dev origin/feat" with the
// header "git merge [dev, feat]". An empty list runs "merge" with no branch.
QCoro::Task<ExecuteResult> CommandUtil::mergeBranch(QString folder, QStringList branches, OutputCallback callback)
{
    QStringList arguments{u"merge"_s};
    for (const QString& branch : branches) {
        if (const Result<void> allowed = checkNotOptionLike(u"分支名"_s, branch); !allowed) {
            co_return refuse(allowed.error(), callback, nullptr);
        }
        arguments.append(u"origin/"_s + branch);
    }
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = gitReport(u"git merge "_s + listText(branches));
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gitBranchRemote(QString folder, OutputCallback callback)
{
    const Invocation invocation = CommandForms::gitBranchRemote(gitPath(), folder);
    const Report report = trimmedOutputReport;
    co_return co_await runCollected(invocation, callback, nullptr, report);
}

// No callback is given, so the subject is returned only in the result text.
QCoro::Task<ExecuteResult> CommandUtil::gitLog(QString folder)
{
    // The quotes of the format reach git through the argument quoting, so the subject comes back quoted.
    const QStringList arguments{u"log"_s, u"-1"_s, u"--pretty=format:\"%s\""_s};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = trimmedOutputReport;
    co_return co_await runCollected(invocation, OutputCallback(), nullptr, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gitCheckoutFile(QString folder, QString file, OutputCallback callback,
                                                        std::shared_ptr<TempLogCacheEntity> logCache)
{
    // The "--" makes git read the file as a path even when it starts with "-", which is why no
    // option check is done here.
    const QStringList arguments{u"checkout"_s, u"--"_s, file};
    const Invocation invocation = CommandForms::git(gitPath(), arguments, folder);
    const Report report = gitReport(u"git checkout -- "_s + file);
    co_return co_await runCollected(invocation, callback, logCache, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gradleAssembleTasks(QString folder, OutputCallback callback,
                                                            std::shared_ptr<TempLogCacheEntity> logCache)
{
    // The folder goes into the Gradle wrapper's command line, so it must pass the interpreter
    // check. A refusal also receives the log cache.
    if (const Result<void> allowed = checkInterpreterSafe(u"项目文件夹"_s, folder); !allowed) {
        co_return refuse(allowed.error(), callback, logCache);
    }
    const Invocation invocation = CommandForms::gradleAssembleTasks(folder);
    const Report report = plainOutputReport;
    co_return co_await runCollected(invocation, callback, logCache, report);
}

QCoro::Task<ExecuteResult> CommandUtil::gradleAssemble(OutputCallback callback, QString task, QString folder,
                                                       std::shared_ptr<TempLogCacheEntity> logCache)
{
    if (const Result<void> allowed = checkTask(task); !allowed) {
        co_return refuse(allowed.error(), callback, logCache);
    }
    if (const Result<void> allowed = checkInterpreterSafe(u"项目文件夹"_s, folder); !allowed) {
        co_return refuse(allowed.error(), callback, logCache);
    }
    const Invocation invocation = CommandForms::gradleAssemble(folder, task);
    // This list is only written to the debug log; what runs is the invocation built above.
    const QStringList arguments{u"clean"_s, task, u"--stacktrace"_s};
    qDebug().noquote() << listText(arguments);
    const Report report = gradleAssembleReport;
    co_return co_await runCollected(invocation, callback, logCache, report);
}

QCoro::Task<ExecuteResult> CommandUtil::aapt(QString apkPath)
{
    // The newest build-tools folder is searched for under the SDK root set in the store. Hidden
    // and system entries are listed as well, and files count as entries too.
    const QString sdkRoot = EnvConfigOperator::searchEnvValue(EnvKeys::envAndroidKey);
    qDebug().noquote() << u"androidSdkPath->"_s + sdkRoot;
    const QString buildTools = sdkRoot + u"/build-tools"_s;
    QFileInfoList entries =
        QDir(buildTools)
            .entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    // No process is started when the folder is missing or empty; the result carries -1 and the
    // reason.
    if (entries.isEmpty()) {
        co_return ExecuteResult{u"找不到 aapt2: 文件夹 "_s + buildTools + u" 不存在或为空"_s, -1, std::nullopt};
    }
    // Entries are ordered by versionLess on their names, and the stable sort keeps directory order
    // between equal names. The last entry is then taken as the newest.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return versionLess(a.fileName(), b.fileName()); });
    const QString newest = entries.last().filePath();
    qDebug().noquote() << u"last.path->"_s + newest;

    // Run to completion outside the registry: stopping all commands does not stop this one.
    const QString program = newest + u'/' + CommandForms::aapt2Name();
    // The custom deleter defers deletion until the process has finished if it is still running
    // when the last reference goes. This keeps QProcess's destructor from killing a running aapt2.
    auto process = std::shared_ptr<QProcess>(new QProcess, [](QProcess* p) {
        if (p->state() == QProcess::NotRunning) {
            p->deleteLater();
        } else {
            QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        }
    });
    process->setProgram(program);
    process->setArguments({u"dump"_s, u"badging"_s, apkPath});
    if (!co_await ProcessWait::start(process)) {
        co_return ExecuteResult{u"无法启动 aapt2 ("_s + program + u"): "_s + process->errorString(), -1, std::nullopt};
    }
    // Closing standard input means aapt2 is never left waiting for input.
    process->closeWriteChannel();
    co_await ProcessWait::finished(process);
    // Only standard output is read, decoded with the system encoding; standard error is not used.
    QStringDecoder decoder(QStringDecoder::System);
    const QString output = decoder.decode(process->readAllStandardOutput());
    // A crash or a non-zero exit yields an empty text and -1, and the collected output is
    // discarded.
    if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        qDebug().noquote() << u"Failed to get APK information using aapt2."_s;
        co_return ExecuteResult{QString(), -1, std::nullopt};
    }

    Aapt2Output parsed = _parseAapt2Output(output);
    if (!parsed.error.isEmpty()) {
        co_return ExecuteResult{parsed.error, -1, std::nullopt};
    }
    ApkParserResult info;
    // A missing key yields nullopt, so the field stays absent rather than empty. The package name
    // comes from the key "name".
    auto take = [&parsed](const QString& key) -> std::optional<QString> {
        const auto found = parsed.values.find(key);
        return found == parsed.values.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    info.appName = take(u"appName"_s);
    info.packageName = take(u"name"_s);
    info.versionCode = take(u"versionCode"_s);
    info.versionName = take(u"versionName"_s);
    qDebug().noquote() << u"app Name: "_s + info.appName.value_or(u"null"_s);
    qDebug().noquote() << u"Package Name: "_s + info.packageName.value_or(u"null"_s);
    qDebug().noquote() << u"Version Code: "_s + info.versionCode.value_or(u"null"_s);
    qDebug().noquote() << u"Version Name: "_s + info.versionName.value_or(u"null"_s);
    // On success the text is empty, the code is 0, and the parsed fields are attached.
    co_return ExecuteResult{QString(), 0, info};
}

} // namespace velmora
