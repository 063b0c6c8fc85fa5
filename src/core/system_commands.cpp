// The common course of the tool commands, the system-program commands and the aapt2 output parsers.
// Nothing here reads the settings store.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/command_util.h"
#include "core/process_wait.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

// Runs the invocation and passes each output piece to the callback and the log cache while
// buffering it. The exit code (absent when no process started) and the whole output then go to
// report, whose result is returned.
QCoro::Task<ExecuteResult> CommandUtil::runCollected(Invocation invocation, OutputCallback callback,
                                                     std::shared_ptr<TempLogCacheEntity> logCache, Report report)
{
    // The cache holds only this run's output.
    if (logCache) {
        logCache->clear();
    }
    // Kept as UTF-8 and decoded once at the end: a chatty build's output would take twice the
    // memory as text, and plain ASCII pieces are never decoded on the way.
    auto buffer = std::make_shared<QByteArray>();
    auto handler = [buffer, callback, logCache](const OutputPiece& piece) {
        if (callback) {
            callback(piece);
        }
        buffer->append(piece.utf8());
        buffer->append('\n');
        if (logCache) {
            logCache->append(piece.utf8());
        }
    };
    const StartResult started = co_await startProcess(handler, std::move(invocation));
    std::optional<qint64> exitCode;
    if (started.process) {
        co_await ProcessWait::finished(started.process);
        exitCode = started.process->exitCode();
    } else {
        // A failed start's error text goes through the same handler, so the callback, the cache
        // and the report all see it as output.
        handler(started.error);
    }
    // Reached on both paths, also when there is no process.
    _stopExec(started.process);
    co_return report(exitCode, QString::fromUtf8(*buffer));
}

// Gives a refused command's result without running anything. The message is logged, passed to the
// callback, and replaces the cache contents; the exit code is -1.
ExecuteResult CommandUtil::refuse(const QString& message, const OutputCallback& callback,
                                  const std::shared_ptr<TempLogCacheEntity>& logCache)
{
    qDebug().noquote() << message;
    if (callback) {
        callback(message);
    }
    if (logCache) {
        logCache->clear();
        logCache->append(message);
    }
    return ExecuteResult{message, -1, std::nullopt};
}

QCoro::Task<> CommandUtil::whereCmd(OutputCallback callback, QString name)
{
    // On Windows the where program prints its own answer through the callback. Elsewhere PATH is
    // searched in-process, and the hits, joined by line breaks, or a not-found message are
    // delivered as one piece.
    if constexpr (kHostPlatform == Platform::Windows) {
        Invocation invocation = CommandForms::where(name);
        const StartResult started = co_await startProcess(callback, std::move(invocation));
        if (started.process) {
            co_await ProcessWait::finished(started.process);
        }
        _stopExec(started.process);
    } else {
        const QStringList found = PosixEquivalents::where(name);
        if (!callback) {
            co_return;
        }
        // Like the Windows program, say so when nothing is found, so a waiting view stops waiting.
        callback(found.isEmpty() ? u"信息: 在 PATH 的文件夹中找不到 "_s + name : found.join(u'\n'));
    }
}

QCoro::Task<QString> CommandUtil::checkVersion(QString toolPath)
{
    Invocation invocation = CommandForms::checkVersion(toolPath);
    // Named, not a temporary of the awaited call: the compiler destroys such temporaries twice.
    const Report report = [](std::optional<qint64> exitCode, const QString& output) {
        // Any exit code, zero or not, keeps the output; only a process that never started gives an
        // empty text.
        return ExecuteResult{exitCode ? output : QString(), exitCode.value_or(-1), std::nullopt};
    };
    const ExecuteResult result = co_await runCollected(std::move(invocation), nullptr, nullptr, report);
    co_return result.res;
}

namespace {

// "    cmd: <name>\n    \n    exitCode : <code>\n    \n    <output>\n    "
QString indentedReport(const QString& name, std::optional<qint64> exitCode, const QString& output)
{
    // For "setx", exit code 0 and output "ok" this gives "    cmd: setx\n    \n    exitCode : 0\n
    // \n    ok\n    "; an absent code prints "null".
    return u"    cmd: "_s + name + u"\n    \n    exitCode : "_s + (exitCode ? QString::number(*exitCode) : u"null"_s) +
           u"\n    \n    "_s + output + u"\n    "_s;
}

bool isEnvironmentName(const QString& name)
{
    // Accepts PATH or _x1, rejects 1X, MY-VAR and the empty name.
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return kName.match(name).hasMatch();
}

} // namespace

QCoro::Task<ExecuteResult> CommandUtil::setSystemEnvVar(QString name, QString value)
{
    ExecuteResult result;
    if constexpr (kHostPlatform == Platform::Windows) {
        Invocation invocation = CommandForms::setx(name, value);
        const Report report = [](std::optional<qint64> exitCode, const QString& output) {
            return ExecuteResult{indentedReport(u"setx"_s, exitCode, output), exitCode.value_or(-1), std::nullopt};
        };
        result = co_await runCollected(std::move(invocation), nullptr, nullptr, report);
    } else {
        // One NAME=VALUE line per variable: a line break in the value would add another variable.
        if (!isEnvironmentName(name)) {
            co_return refuse(u"拒绝执行：环境变量名 \""_s + name + u"\" 只能含有字母、数字和下划线，且不以数字开头"_s,
                             nullptr, nullptr);
        }
        if (value.contains(u'\n') || value.contains(u'\r') || value.contains(QChar(0))) {
            co_return refuse(u"拒绝执行：环境变量 "_s + name + u" 的值 \""_s + value + u"\" 含有换行符"_s, nullptr,
                             nullptr);
        }
        const QString error = PosixEquivalents::setUserEnvironmentVariable(name, value);
        // The exit code only mirrors whether the writer returned an error text: 0 for none, 1
        // otherwise.
        const qint64 exitCode = error.isEmpty() ? 0 : 1;
        const QString output =
            error.isEmpty() ? u"已写入 "_s + PosixEquivalents::userEnvironmentFile() + u": "_s + name + u'=' + value
                            : error;
        result = ExecuteResult{indentedReport(u"setx"_s, exitCode, output), exitCode, std::nullopt};
    }
    // Both platforms share this log line and the returned result.
    qDebug().noquote() << u"res---->"_s + result.toString();
    co_return result;
}

QCoro::Task<QString> CommandUtil::openEnvSetting()
{
    if constexpr (kHostPlatform != Platform::Windows) {
        // The opener needs an existing file to show.
        const QString path = PosixEquivalents::userEnvironmentFile();
        if (!QFileInfo::exists(path)) {
            // The parent folder is created first, because the file cannot be opened in a folder
            // that does not exist.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.close();
            }
        }
    }
    auto buffer = std::make_shared<QString>();
    Invocation invocation = CommandForms::openEnvSetting();
    const OutputCallback collect = [buffer](const QString& piece) { *buffer += piece + u'\n'; };
    const StartResult started = co_await startProcess(collect, std::move(invocation));
    // An empty text means the opener could not be started.
    if (!started.process) {
        co_return QString();
    }
    co_await ProcessWait::finished(started.process);
    qDebug().noquote() << u"pid : "_s + QString::number(started.process->processId());
    _stopExec(started.process);
    // Each piece was stored with a trailing line break; trimming drops the last one and any outer
    // blanks.
    co_return buffer->trimmed();
}

// Reads only the leading digits: "12rc3" gives 12. "rc1" leaves an empty prefix, which fails to
// convert and gives 0, as does a digit run too long for qint64.
qint64 CommandUtil::_parseVersionPart(const QString& part)
{
    qsizetype digits = 0;
    while (digits < part.size() && part.at(digits) >= u'0' && part.at(digits) <= u'9') {
        ++digits;
    }
    bool ok = false;
    const qint64 value = part.left(digits).toLongLong(&ok);
    return ok ? value : 0;
}

// Compares numerically part by part: "1.2.10" is not less than "1.2.9", because 10 > 9. When all
// shared parts are equal, the text with fewer parts is less, so "1.2" < "1.2.0".
bool CommandUtil::versionLess(const QString& a, const QString& b)
{
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype shared = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < shared; ++i) {
        const qint64 l = _parseVersionPart(left.at(i));
        const qint64 r = _parseVersionPart(right.at(i));
        if (l != r) {
            return l < r;
        }
    }
    return left.size() < right.size();
}

namespace {

// Reads key='value' pairs separated by blanks; a quoted value may hold blanks. Gives false when a
// piece has no "=".
bool parsePairs(const QString& text, std::map<QString, QString>& pairs)
{
    // Trace of "name='a b' code=3": the key "name" is read up to "=", the quoted value "a b" runs
    // to the closing quote, then "code" gets 3. Empty text gives true with no pairs; a repeated
    // key keeps its last value.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && text.at(i) == u' ') {
            ++i;
        }
        if (i >= n) {
            break;
        }
        const qsizetype keyStart = i;
        while (i < n && text.at(i) != u'=' && text.at(i) != u' ') {
            ++i;
        }
        if (i >= n || text.at(i) != u'=') {
            // A piece such as "flag", or a text that ends in the middle of a key, fails the whole
            // parse.
            return false;
        }
        QString key = text.mid(keyStart, i - keyStart);
        ++i;
        QString value;
        if (i < n && text.at(i) == u'\'') {
            const qsizetype close = text.indexOf(u'\'', i + 1);
            const qsizetype end = close < 0 ? n : close;
            value = text.mid(i + 1, end - i - 1);
            // With no closing quote the value runs to the end of the text and i becomes n + 1,
            // which ends both loops.
            i = end + 1;
            // Anything glued to the closing quote belongs to the value, as a plain split would keep it.
            while (i < n && text.at(i) != u' ') {
                // For "a='b c'd" the value becomes "b cd".
                value += text.at(i);
                ++i;
            }
        } else {
            const qsizetype valueStart = i;
            while (i < n && text.at(i) != u' ') {
                ++i;
            }
            value = text.mid(valueStart, i - valueStart);
        }
        // Quotes are removed anywhere in the key and value, not only at their ends.
        pairs[key.remove(u'\'').trimmed()] = value.remove(u'\'').trimmed();
    }
    return true;
}

} // namespace

// Only the first line containing "package:" is parsed. If it is missing or malformed, values are
// cleared and an error text is set. appName comes from the first application-label line if there
// is one, otherwise from the label pair of the application line, and otherwise it is set empty.
CommandUtil::Aapt2Output CommandUtil::_parseAapt2Output(const QString& output)
{
    static const QString kPackage = u"package:"_s;
    static const QString kLabel = u"application-label:"_s;
    static const QString kApplication = u"application:"_s;

    Aapt2Output parsed;
    const QStringList lines = output.split(u'\n');
    const auto packageLine =
        std::find_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains(kPackage); });
    if (packageLine == lines.end()) {
        parsed.error = u"aapt2 的输出中没有 package: 行"_s;
        return parsed;
    }
    // Everything after the marker, so any prefix before "package:" on that line is ignored.
    const QString packageText = packageLine->mid(packageLine->indexOf(kPackage) + kPackage.size()).trimmed();
    if (!parsePairs(packageText, parsed.values)) {
        parsed.values.clear();
        parsed.error = u"无法解析 aapt2 的 package 行: "_s + packageText;
        return parsed;
    }

    const auto labelLine =
        std::find_if(lines.begin(), lines.end(), [](const QString& line) { return line.contains(kLabel); });
    if (labelLine != lines.end()) {
        parsed.values[u"appName"_s] =
            labelLine->mid(labelLine->indexOf(kLabel) + kLabel.size()).trimmed().remove(u'\'');
        return parsed;
    }
    // Without a resource table aapt2 prints no application-label line; the application line may still
    // carry the label.
    QString appName;
    const auto applicationLine = std::find_if(
        lines.begin(), lines.end(), [](const QString& line) { return line.trimmed().startsWith(kApplication); });
    if (applicationLine != lines.end()) {
        std::map<QString, QString> application;
        const QString text = applicationLine->trimmed().mid(kApplication.size()).trimmed();
        // An application line that fails to parse leaves appName empty rather than setting an
        // error.
        if (parsePairs(text, application)) {
            appName = application[u"label"_s];
        }
    }
    parsed.values[u"appName"_s] = appName;
    return parsed;
}

} // namespace velmora
