/*
 * Builds the Invocation of each external tool in two shapes: for the Windows command interpreter,
 * with quoted paths and some arguments folded into the executable text, and for Linux and macOS,
 * run without a shell. Every builder takes the platform as a parameter, so either shape can be
 * built on any host. windowsCommandLine and checkInterpreterSafe hand the quoting and the check
 * for text the interpreter would change to windows_command_line. PosixEquivalents stands in for
 * where, the %NAME% expansion of echo and setx by working inside the process on PATH, the
 * environment and a user environment file.
 */
#include "core/command_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <vector>

#include "core/windows_command_line.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace CommandForms {

QString rootFolder(Platform platform)
{
    return platform == Platform::Windows ? u"C:\\"_s : u"/"_s;
}

Invocation git(const QString& gitPath, const QStringList& arguments, const QString& folder, Platform platform)
{
    if (platform == Platform::Windows) {
        // Quoted, so a path with blanks stays one token of the command line.
        return {u"\""_s + gitPath + u"\""_s, arguments, folder, {}, {}};
    }
    return {gitPath, arguments, folder, {}, {}};
}

Invocation gitBranchRemote(const QString& gitPath, const QString& folder, Platform platform)
{
    if (platform == Platform::Windows) {
        // Nothing goes in arguments here, so the finished line is the quoted path followed by "
        // branch -r" exactly as written.
        return {u"\""_s + gitPath + u"\" branch -r"_s, {}, folder, {}, {}};
    }
    return {gitPath, {u"branch"_s, u"-r"_s}, folder, {}, {}};
}

QString gradleWrapperName(Platform platform)
{
    return platform == Platform::Windows ? u"gradlew.bat"_s : u"gradlew"_s;
}

Invocation gradle(const QString& folder, const QStringList& arguments, Platform platform)
{
    if (platform == Platform::Windows) {
        // Quoted like git's path; the interpreter keeps the quotes of an existing program path.
        return {u"\""_s + folder + u"\\gradlew.bat\""_s, arguments, folder, {}, {}};
    }
    const QString script = folder + u"/gradlew"_s;
    const QFileInfo info(script);
    // Only a wrapper that exists without its execute bit takes this path; a missing wrapper falls
    // through to the direct form and fails when the process starts.
    if (info.isFile() && !info.isExecutable()) {
        // A wrapper checked out without its execute bit still runs through the shell.
        return {u"sh"_s, QStringList{script} + arguments, folder, {}, {}};
    }
    // startProcess joins binRoot and executable without a separator, so folder "/w/app" gives the
    // program "/w/app/gradlew", while executable alone keeps the short name.
    return {u"gradlew"_s, arguments, folder, folder + u"/"_s, {}};
}

Invocation gradleAssembleTasks(const QString& folder, Platform platform)
{
    if (platform == Platform::Windows) {
        // gradlew.bat runs in the command interpreter, which takes "|" as a pipe into findstr.
        return gradle(folder, {u"app:tasks"_s, u"--all"_s, u"|"_s, u"findstr"_s, u"assemble"_s}, platform);
    }
    Invocation invocation = gradle(folder, {u"app:tasks"_s, u"--all"_s}, platform);
    // OutputRouter splits the output into whole lines and passes on only those containing these
    // bytes, which stands in for the findstr pipe.
    invocation.lineFilter = QByteArrayLiteral("assemble");
    return invocation;
}

Invocation gradleAssemble(const QString& folder, const QString& task, Platform platform)
{
    // "clean" runs before the task, so every build starts from nothing; --stacktrace adds a stack
    // trace to a failure's output.
    return gradle(folder, {u"clean"_s, task, u"--stacktrace"_s}, platform);
}

Invocation checkVersion(const QString& toolPath, Platform platform)
{
    if (platform == Platform::Windows) {
        // As with gitBranchRemote, the whole command is in the executable text and the argument
        // list stays empty.
        return {u"\""_s + toolPath + u"\" --version"_s, {}, rootFolder(platform), {}, {}};
    }
    return {toolPath, {u"--version"_s}, rootFolder(platform), {}, {}};
}

Invocation where(const QString& name)
{
    return {u"where"_s, {name}, rootFolder(Platform::Windows), {}, {}};
}

Invocation setx(const QString& name, const QString& value)
{
    return {u"setx"_s, {name, value}, rootFolder(Platform::Windows), {}, {}};
}

Invocation echo(const QString& text)
{
    return {u"cmd"_s, {u"/c"_s, u"echo"_s, text}, rootFolder(Platform::Windows), {}, {}};
}

Invocation openEnvSetting(Platform platform)
{
    if (platform == Platform::Windows) {
        return {
            u"cmd"_s, {u"/c"_s, u"rundll32"_s, u"sysdm.cpl,EditEnvironmentVariables"_s}, rootFolder(platform), {}, {}};
    }
#ifdef Q_OS_MACOS
    const QString opener = u"open"_s;
#else
    const QString opener = u"xdg-open"_s;
#endif
    return {opener, {PosixEquivalents::userEnvironmentFile()}, rootFolder(platform), {}, {}};
}

QString aapt2Name(Platform platform)
{
    return platform == Platform::Windows ? u"aapt2.exe"_s : u"aapt2"_s;
}

std::string windowsCommandLine(const Invocation& invocation)
{
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(invocation.arguments.size()));
    for (const QString& argument : invocation.arguments) {
        arguments.push_back(argument.toStdString());
    }
    // binRoot is put in front the same way startProcess does it; each argument goes in as UTF-8
    // bytes for the quoting rules.
    return buildWindowsCommandLine((invocation.binRoot + invocation.executable).toStdString(), arguments);
}

Result<void> checkInterpreterSafe(const QString& what, const QString& value, Platform platform,
                                  const EnvironmentLookup& isDefined)
{
    // Other hosts start programs without an interpreter, so there is nothing to refuse.
    if (platform != Platform::Windows) {
        return {};
    }
    const std::optional<std::string> hazard = windowsInterpreterHazard(value.toStdString(), isDefined);
    if (!hazard) {
        return {};
    }
    return Failure(u"拒绝执行："_s + what + u" \""_s + value + u"\" 含有命令解释器会改动的 "_s +
                   QString::fromStdString(*hazard) + u"（不允许 & | < > ^ \" 和已定义变量的 %名称%）"_s);
}

} // namespace CommandForms

EnvironmentLookup processEnvironmentLookup()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The lambda captures the environment as it was when processEnvironmentLookup was called;
    // variables set later are not seen.
    return [environment](const std::string& name) {
        const QString wanted = QString::fromStdString(name);
        // The exact match is tried first; only on a miss are all keys scanned without regard to
        // case.
        if (environment.contains(wanted)) {
            return true;
        }
        // The interpreter matches names without regard to case, whatever the host does.
        const QStringList keys = environment.keys();
        return std::any_of(keys.cbegin(), keys.cend(),
                           [&wanted](const QString& key) { return key.compare(wanted, Qt::CaseInsensitive) == 0; });
    };
}

namespace PosixEquivalents {

QStringList where(const QString& name)
{
    QStringList found;
    QSet<QString> seen;
    // SkipEmptyParts drops the empty entry of "a::b", so the current folder is never searched for
    // it.
    const QStringList folders = qEnvironmentVariable("PATH").split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString& folder : folders) {
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (!candidate.isFile() || !candidate.isExecutable()) {
            continue;
        }
        // /bin and /usr/bin are often the same folder; list such an install once.
        const QString canonical = candidate.canonicalFilePath();
        if (seen.contains(canonical)) {
            continue;
        }
        seen.insert(canonical);
        found.append(candidate.filePath());
    }
    return found;
}

QString expandPercentVariables(const QString& text)
{
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        // Trace: with A undefined and B=x, "%A%%B%" keeps "%A", restarts at the second "%", keeps
        // "%", then gives "%A%x".
        const qsizetype open = text.indexOf(u'%', pos);
        if (open < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, open - pos);
        const qsizetype close = text.indexOf(u'%', open + 1);
        if (close < 0) {
            // A lone "%" with no partner keeps the rest of the text unchanged.
            result += text.mid(open);
            break;
        }
        const QString name = text.mid(open + 1, close - open - 1);
        // An empty name, as in "%%", is handled like an undefined one, so "%%" stays as it is.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.toLocal8Bit().constData())) {
            result += qEnvironmentVariable(name.toLocal8Bit().constData());
            pos = close + 1;
        } else {
            // Undefined: the text stays, and the closing "%" may open the next name.
            result += text.mid(open, close - open);
            pos = close;
        }
    }
    return result;
}

QString userEnvironmentFile()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An empty XDG_CONFIG_HOME counts as unset.
    if (configHome.isEmpty()) {
        configHome = QDir::homePath() + u"/.config"_s;
    }
    return configHome + u"/environment.d/velmora.conf"_s;
}

QString setUserEnvironmentVariable(const QString& name, const QString& value)
{
    const QString path = userEnvironmentFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return u"无法创建文件夹 "_s + QFileInfo(path).absolutePath();
    }
    QStringList lines;
    QFile existing(path);
    // A missing file starts from no lines and gets created with the one new line.
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly)) {
            return u"无法读取 "_s + path + u": "_s + existing.errorString();
        }
        lines = QString::fromUtf8(existing.readAll()).split(u'\n');
        existing.close();
        // Text ending in "\n" splits into a last empty element; without dropping it, every rewrite
        // would add another blank line.
        if (!lines.isEmpty() && lines.last().isEmpty()) {
            lines.removeLast();
        }
    }
    const QString prefix = name + u'=';
    const QString newLine = prefix + value;
    bool replaced = false;
    for (QString& line : lines) {
        // The "=" in the prefix keeps FOO from matching FOOBAR=...; only the first matching line
        // is replaced, and later lines of the same name stay.
        if (line.startsWith(prefix)) {
            line = newLine;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        lines.append(newLine);
    }
    // QSaveFile writes to a temporary file and replaces the real one only on commit, so a failed
    // write leaves the previous file as it was.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly)) {
        return u"无法写入 "_s + path + u": "_s + output.errorString();
    }
    // The file always ends with exactly one line break.
    output.write((lines.join(u'\n') + u'\n').toUtf8());
    if (!output.commit()) {
        return u"无法写入 "_s + path + u": "_s + output.errorString();
    }
    return {};
}

} // namespace PosixEquivalents

} // namespace velmora
