#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/command_platform.h"
#include "core/execute_result.h"
#include "core/output_piece.h"
#include "core/process_tree.h"
#include "core/temp_log_cache_entity.h"

namespace velmora {

// Receives one piece of a program's output: decoded, trimmed, never empty. A receiver written for
// text (taking const QString&) fits too.
using OutputCallback = std::function<void(const OutputPiece&)>;

// A started program. Shared between the registry and the command that started it; the QProcess is
// deleted (later, on the event loop) once it has ended and nobody holds it any more.
using ProcessPtr = std::shared_ptr<QProcess>;

// A cancellable subscription to one output stream of a process.
class Subscription final
{
public:
    void add(QMetaObject::Connection connection) { m_connections.push_back(std::move(connection)); }
    // After cancel() no further output of that stream reaches any callback.
    void cancel();

private:
    std::vector<QMetaObject::Connection> m_connections;
};

// One registry entry: the process, the tree of everything it started, and the subscriptions to its
// standard output and error.
struct MyProcess
{
    ProcessPtr process;
    std::shared_ptr<ProcessTree> tree;
    Subscription stdoutSubscription;
    Subscription stderrSubscription;
};

// Decodes one output chunk on its own: strict UTF-8, else Latin-1; nothing when neither applies.
std::optional<QString> decodeOutputChunk(const QByteArray& chunk);
// The same into text, reusing its buffer when nobody else holds it; false (and text empty) when
// neither encoding applies.
bool decodeOutputChunkInto(QByteArrayView chunk, QString& text);
// Removes white space at both ends without giving up the buffer (as QString::trimmed would).
void trimInPlace(QString& text);

// The one place where the application starts external programs, and the registry of the programs
// it has started, so that a timed-out job can stop them all.
//
// Everything runs on the main thread's event loop; no operation blocks it. Commands may overlap.
// Every tool command below waits for its program to end, removes it from the registry and returns
// a result; none of them judges success (callers read exitCode). A program that cannot be started
// gives exitCode -1, and its report names the program, the folder and the cause. User-given values
// that a tool would misread (a branch, task or clone address starting with "-", a task with
// characters other than letters, digits and ":_.-", and on Windows a value passing through the
// command interpreter that holds one of & | < > ^ % ") are refused: nothing runs, exitCode is -1 and
// res names the value.
class CommandUtil final
{
public:
    // The single instance, created with an empty registry on first use.
    static CommandUtil& getInstance();

    // Starts binRoot + executable with the arguments in the working directory, with the parent's
    // environment and no shell. Every output chunk of either stream is decoded, trimmed and, when not
    // empty, passed to the callback. The process is registered and returned as soon as it has
    // started; the caller waits for its end and then calls _stopExec. Gives nothing (and registers
    // nothing) when the program cannot be started.
    QCoro::Task<ProcessPtr> execute(OutputCallback callback, QString executable, QStringList arguments,
                                    QString workingDirectory, QString binRoot = {});
    // The same for a prepared invocation (its output filter included).
    QCoro::Task<ProcessPtr> execute(OutputCallback callback, Invocation invocation);

    // Ends the process with every process it started (ProcessTree::end) and removes it from the
    // registry. Null, and a process no longer registered, are ignored.
    void _stopExec(const ProcessPtr& process);
    // Ends the tree of every registered process, cancels both of its output subscriptions and empties
    // the registry; a command that is starting meanwhile is ended as soon as it runs. Commands waiting
    // for those processes then finish with their codes.
    void stopAllExec();

    // The registry, oldest first.
    const std::vector<MyProcess>& allProcess() const { return _allProcess; }

    // What the command interpreter echoes for the text (%NAME% expanded when NAME is defined);
    // also passed to the callback. Trimmed.
    QCoro::Task<QString> echoCmd(OutputCallback callback, QString text);

    // git, with the path of setting "envGitKey" read at call time.
    // Clones into a new sub-folder of targetFolder (created with its parents when missing).
    QCoro::Task<ExecuteResult> gitClone(QString targetFolder, QString gitUrl, OutputCallback callback);
    QCoro::Task<ExecuteResult> gitCheckout(QString folder, QString branch, OutputCallback callback);
    QCoro::Task<ExecuteResult> gitFetch(QString folder, OutputCallback callback);
    QCoro::Task<ExecuteResult> gitPull(QString folder, OutputCallback callback);
    // One "git merge origin/<b1> origin/<b2> ..."; res begins "cmd: git merge [b1, b2]".
    QCoro::Task<ExecuteResult> mergeBranch(QString folder, QStringList branches, OutputCallback callback);
    QCoro::Task<ExecuteResult> gitBranchRemote(QString folder, OutputCallback callback);
    // res: the subject of the newest commit, in double quotes.
    QCoro::Task<ExecuteResult> gitLog(QString folder);
    // "git checkout -- file"; logCache (may be null) is emptied first and receives the output.
    QCoro::Task<ExecuteResult> gitCheckoutFile(QString folder, QString file, OutputCallback callback,
                                               std::shared_ptr<TempLogCacheEntity> logCache);

    // The project's Gradle wrapper in folder. res of gradleAssembleTasks: the task listing lines
    // that contain "assemble", each followed by a line break.
    QCoro::Task<ExecuteResult> gradleAssembleTasks(QString folder, OutputCallback callback,
                                                   std::shared_ptr<TempLogCacheEntity> logCache);
    // "gradlew clean <task> --stacktrace".
    QCoro::Task<ExecuteResult> gradleAssemble(OutputCallback callback, QString task, QString folder,
                                              std::shared_ptr<TempLogCacheEntity> logCache);

    // Reads name and versions of an APK with aapt2 of the newest build-tools of the SDK in setting
    // "envAndroidKey". Success: exitCode 0, data set. aapt2 ended non-zero: exitCode -1, res empty.
    // Anything else (no build-tools, aapt2 not startable, output not understood): exitCode -1 and
    // res says why. Not registered, so stopAllExec does not stop it.
    QCoro::Task<ExecuteResult> aapt(QString apkPath);

    // Every install of the named program on the search path, passed to the callback as output.
    QCoro::Task<> whereCmd(OutputCallback callback, QString name);
    // The output of "<tool> --version", untrimmed; empty when it cannot be started.
    QCoro::Task<QString> checkVersion(QString toolPath);
    // Sets a user environment variable for future processes.
    QCoro::Task<ExecuteResult> setSystemEnvVar(QString name, QString value);
    // Opens the system's editor of user environment variables; gives its output, trimmed.
    QCoro::Task<QString> openEnvSetting();

    // Builds a command's result from the exit code (nothing when the program did not start) and the
    // collected output.
    using Report = std::function<ExecuteResult(std::optional<qint64> exitCode, const QString& output)>;

    // The number at the front of a version part: "33" -> 33, "0-rc1" -> 0, "rc1" -> 0.
    static qint64 _parseVersionPart(const QString& part);
    // Orders build-tools folder names by version, lowest first (see _parseVersionPart).
    static bool versionLess(const QString& a, const QString& b);
    // The package line's key='value' pairs plus "appName", or an error text.
    struct Aapt2Output
    {
        std::map<QString, QString> values;
        QString error;
    };
    static Aapt2Output _parseAapt2Output(const QString& output);

private:
    // Note for coroutines here: g++ 12 destroys a temporary created inside a co_await expression twice
    // (a lambda converted to std::function, a QString built for a reference parameter). Such values
    // are given names before the co_await.
    CommandUtil() = default;
    // The program is quitting: whatever its commands started ends with it.
    ~CommandUtil();

    struct StartResult
    {
        ProcessPtr process; // null when the start failed
        QString error;      // then: the program, the folder and the cause
    };
    QCoro::Task<StartResult> startProcess(OutputCallback callback, Invocation invocation);

    // The common course of a command: empty the log cache, run, collect every output piece into a
    // buffer (and the callback and log cache when given), wait for the end, unregister, report.
    // A program that cannot be started adds the start error as an output piece.
    QCoro::Task<ExecuteResult> runCollected(Invocation invocation, OutputCallback callback,
                                            std::shared_ptr<TempLogCacheEntity> logCache, Report report);
    // A refused value: nothing runs; the message goes to the callback and log cache; exitCode -1.
    static ExecuteResult refuse(const QString& message, const OutputCallback& callback,
                                const std::shared_ptr<TempLogCacheEntity>& logCache);

    std::vector<MyProcess> _allProcess;
};

} // namespace velmora
