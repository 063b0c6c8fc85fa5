/*
 * Finds the devices adb reports as ready, installs an APK on one of them, and works out which APK
 * a job history entry built. runAdb starts the adb of the environment settings as a coroutine with
 * both output streams merged. listDevices and install resolve that adb through defaultAdb, run it,
 * and turn a failed start, a non-zero exit or an empty result into a Failure text. builtApk takes
 * a path from the entry's result text or its settings and keeps it only when builtBy finds the
 * file on disk and not newer than the job. newestBuiltApk asks builtApk for each entry, starting
 * from the end of the history.
 */
#include "models/device/device_install.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include "core/command_util.h"
#include "core/file_operation.h"
#include "core/process_wait.h"
#include "models/app_info/my_app_info.h"
#include "store/env_config/env_config_operator.h"

namespace velmora {

using namespace Qt::StringLiterals;

QString AdbDevice::label() const
{
    return model.isEmpty() ? serial : model + u" ("_s + serial + u')';
}

namespace DeviceInstall {

namespace {

struct AdbRun
{
    bool started = false;
    int exitCode = -1;
    QString output;
};

// Runs adb to its end with both streams collected in one text.
QCoro::Task<AdbRun> runAdb(QString adbPath, QStringList arguments)
{
    // The deleter frees the process through the event loop; when the coroutine lets go while adb
    // still runs, deletion waits for finished() instead of destroying a running QProcess.
    auto process = std::shared_ptr<QProcess>(new QProcess, [](QProcess* p) {
        if (p->state() == QProcess::NotRunning) {
            p->deleteLater();
        } else {
            QObject::connect(p, &QProcess::finished, p, &QObject::deleteLater);
        }
    });
    process->setProgram(adbPath);
    process->setArguments(arguments);
    process->setWorkingDirectory(QDir::rootPath());
    process->setProcessChannelMode(QProcess::MergedChannels);
    AdbRun run;
    if (!co_await ProcessWait::start(process)) {
        run.output = u"无法启动 adb ("_s + adbPath + u"): "_s + process->errorString();
        co_return run;
    }
    run.started = true;
    // adb gets no input, so its standard input is closed at once.
    process->closeWriteChannel();
    co_await ProcessWait::finished(process);
    // Output that cannot be decoded becomes empty text rather than an error.
    run.output = decodeOutputChunk(process->readAll()).value_or(QString()).trimmed();
    // A crash is reported as exit code -1, which both callers treat as a failure like any other
    // non-zero code.
    run.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return run;
}

Result<QString> defaultAdb()
{
    const QString path = EnvConfigOperator::searchEnvValue(EnvKeys::envAdbKey).trimmed();
    if (path.isEmpty()) {
        return Failure(u"未设置adb，请先在环境配置中选择默认的adb"_s);
    }
    return path;
}

// The clone of the project as the workshop lays it out: <workspace>/<name>/<branch, %-encoded>/<name>/.
QString projectWorkDir(const ProjectRecordEntity& record)
{
    const QString sep = QString(QDir::separator());
    const qsizetype start = record.gitUrl.lastIndexOf(u'/') + 1;
    const qsizetype end = record.gitUrl.size() - 4;
    const QString name = end > start ? record.gitUrl.mid(start, end - start) : QString();
    // A branch such as "feature/x" becomes "feature%2Fx", so it stays a single folder; the
    // characters !*'() are kept as they are.
    const QString branch = QString::fromUtf8(QUrl::toPercentEncoding(record.branch, "!*'()"));
    return EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey) + sep + name + sep + branch + sep + name +
           sep;
}

// The text between the first "[" and the first "]" after it.
std::optional<QString> bracketedPath(const QString& text)
{
    const qsizetype open = text.indexOf(u'[');
    // The closing bracket is looked for only after the opening one: "Failure [C:\out\app.apk] x"
    // gives "C:\out\app.apk", while a text with no "[" or no later "]" gives nothing.
    const qsizetype close = open < 0 ? -1 : text.indexOf(u']', open + 1);
    if (close < 0) {
        return std::nullopt;
    }
    return text.mid(open + 1, close - open - 1);
}

// A file built by the entry's job, not by a later one that wrote the same path: the job ends after
// its APK is written, so a newer file belongs to another build. Two seconds spare coarse file times.
bool builtBy(const QString& path, const JobHistoryEntity& entry)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile()) {
        return false;
    }
    // An entry without a build time accepts any existing file; with a build time of 1000 ms a file
    // modified at 3000 ms still counts and one at 3001 ms does not.
    return !entry.buildTime || file.lastModified().toMSecsSinceEpoch() <= *entry.buildTime + 2000;
}

} // namespace

QList<AdbDevice> parseDevices(const QString& output)
{
    static const QRegularExpression kBlanks(u"\\s+"_s);
    QList<AdbDevice> devices;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        // The heading, and the daemon's "* daemon started" notes.
        if (line.isEmpty() || line.startsWith(u"List of devices"_s) || line.startsWith(u'*')) {
            continue;
        }
        const QStringList fields = line.split(kBlanks);
        // The second column is the state; only "device" means ready, so "unauthorized" and
        // "offline" lines are dropped.
        if (fields.size() < 2 || fields.at(1) != u"device") {
            continue;
        }
        AdbDevice device{fields.at(0), {}};
        for (const QString& field : fields.mid(2)) {
            if (field.startsWith(u"model:"_s)) {
                // "model:Pixel_7" becomes "Pixel 7"; when a line has several such fields, the last
                // one wins.
                device.model = field.mid(6).replace(u'_', u' ');
            }
        }
        devices.append(device);
    }
    return devices;
}

QCoro::Task<Result<QList<AdbDevice>>> listDevices()
{
    const Result<QString> adb = defaultAdb();
    if (!adb) {
        co_return Failure(adb.error());
    }
    // Named before the co_await: g++ 12 cannot keep an initializer list alive across it.
    const QStringList arguments{u"devices"_s, u"-l"_s};
    const AdbRun run = co_await runAdb(*adb, arguments);
    if (!run.started) {
        co_return Failure(run.output);
    }
    if (run.exitCode != 0) {
        co_return Failure(u"adb 执行失败: "_s + run.output);
    }
    const QList<AdbDevice> devices = parseDevices(run.output);
    if (devices.isEmpty()) {
        // Output in which no device is ready fails with the shared kNoDevice text, so callers can
        // recognize that case.
        co_return Failure(kNoDevice);
    }
    co_return devices;
}

QCoro::Task<Result<QString>> install(AdbDevice device, QString apkPath)
{
    const Result<QString> adb = defaultAdb();
    if (!adb) {
        co_return Failure(adb.error());
    }
    // The -s serial sends the install to that one device even when several are connected; -r
    // replaces an app that is already installed.
    const QStringList arguments{u"-s"_s, device.serial, u"install"_s, u"-r"_s, apkPath};
    const AdbRun run = co_await runAdb(*adb, arguments);
    if (!run.started) {
        co_return Failure(run.output);
    }
    if (run.exitCode != 0 || run.output.contains(u"Failure ["_s)) {
        co_return Failure(u"安装到 "_s + device.label() + u" 失败: "_s + run.output);
    }
    co_return u"已安装到 "_s + device.label() + u": "_s + QFileInfo(apkPath).fileName();
}

std::optional<QString> builtApk(const ProjectRecordEntity& record, const JobHistoryEntity& entry)
{
    const QString type = entry.jobType.value_or(QString());
    // Only packaging and upload jobs produce an APK; every other type gives nothing.
    if (type != u"打包" && type != u"上传") {
        return std::nullopt;
    }
    const QString result = entry.jobResult.value_or(QString());
    const Result<MyAppInfo> info = MyAppInfo::fromJsonString(result);
    if (!entry.success.value_or(false)) {
        // The failure text is the errMessage of the result's JSON when the result parses as app
        // info, and otherwise the raw result text; the path inside its brackets must still pass
        // builtBy.
        const std::optional<QString> named = bracketedPath(info ? info->errMessage.value_or(QString()) : result);
        return named && builtBy(*named, entry) ? named : std::nullopt;
    }
    const QString location =
        entry.jobSetting && entry.jobSetting->apkLocation ? *entry.jobSetting->apkLocation : QString();
    // A fast upload keeps the APK's own path; a packaging job the folder inside the clone.
    if (QFileInfo(location).isAbsolute() && QFileInfo(location).isFile()) {
        return builtBy(location, entry) ? std::optional<QString>(location) : std::nullopt;
    }
    // A relative location is looked up inside the project's clone; zero or several APKs there
    // leave no single answer, so nothing is returned.
    const QStringList found = findApkFiles(projectWorkDir(record) + location);
    if (found.size() != 1 || !builtBy(found.first(), entry)) {
        return std::nullopt;
    }
    return found.first();
}

std::optional<QString> newestBuiltApk(const ProjectRecordEntity& record)
{
    const QList<JobHistoryEntityPtr> entries = record.jobHistoryList.value_or(QList<JobHistoryEntityPtr>());
    // Walks from the last entry toward the first and returns the first APK found; null entries are
    // skipped.
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (*entry) {
            if (std::optional<QString> apk = builtApk(record, **entry)) {
                return apk;
            }
        }
    }
    return std::nullopt;
}

} // namespace DeviceInstall

} // namespace velmora
