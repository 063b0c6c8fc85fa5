#include "models/env/version_check.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "core/command_platform.h"
#include "core/command_util.h"
#include "core/timings.h"

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

struct CheckRun
{
    QPointer<QObject> context;
    std::function<void(VersionCheckResult)> done;
    bool answered = false;

    void answer(VersionCheckResult result)
    {
        if (answered) {
            return;
        }
        answered = true;
        if (context != nullptr && done) {
            done(std::move(result));
        }
    }
};

void stopWithChildren(QProcess& process)
{
#ifdef Q_OS_UNIX
    const qint64 pid = process.processId();
    if (pid > 0) {
        // The whole group: a script's own children would otherwise go on running.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
#endif
    process.kill();
}

} // namespace

void startVersionCheck(const QString& toolPath, QObject* context, std::function<void(VersionCheckResult)> done)
{
    auto run = std::make_shared<CheckRun>(CheckRun{context, std::move(done), false});
    const Invocation invocation = CommandForms::checkVersion(toolPath);

    auto* process = new QProcess();
    process->setProgram(invocation.executable);
#ifdef Q_OS_WIN
    const QString commandLine = QString::fromStdString(CommandForms::windowsCommandLine(invocation));
    process->setCreateProcessArgumentsModifier(
        [commandLine](QProcess::CreateProcessArguments* args) { args->arguments = commandLine; });
#else
    process->setArguments(invocation.arguments);
    process->setChildProcessModifier([] { ::setsid(); });
#endif
    process->setWorkingDirectory(invocation.workingDirectory);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());

    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process, [process, run] {
        if (process->state() == QProcess::NotRunning) {
            return;
        }
        qDebug().noquote() << u"版本检查超时，已停止: "_s + process->program();
        stopWithChildren(*process);
        run->answer({VersionCheckResult::Kind::NoAnswer, kNoAnswerText});
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, run](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        run->answer({VersionCheckResult::Kind::NotStarted,
                     u"无法启动程序 "_s + process->program() + u": "_s + process->errorString()});
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process, [process, run] {
        const std::optional<QString> text = decodeOutputChunk(process->readAll());
        run->answer({VersionCheckResult::Kind::Answered, text.value_or(QString()).trimmed()});
        process->deleteLater();
    });
    // A check still waiting when the application ends must not outlive it.
    if (QCoreApplication::instance() != nullptr) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                stopWithChildren(*process);
            }
        });
    }
    process->start(QIODevice::ReadOnly);
    limit->start(timings().versionCheckLimit);
}

} // namespace velmora
