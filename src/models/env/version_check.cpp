#include "models/env/version_check.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <memory>

#include "core/command_platform.h"
#include "core/command_util.h"
#include "core/process_tree.h"
#include "core/timings.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

struct CheckRun
{
    QPointer<QObject> context;
    std::function<void(VersionCheckResult)> done;
    bool answered = false;
    // Set once the process exists; ending it ends whatever the tool started too.
    std::shared_ptr<ProcessTree> tree;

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

    void stop()
    {
        if (tree) {
            tree->end();
        }
    }
};

} // namespace

void startVersionCheck(const QString& toolPath, QObject* context, std::function<void(VersionCheckResult)> done)
{
    auto run = std::make_shared<CheckRun>(CheckRun{context, std::move(done), false, nullptr});
    const Invocation invocation = CommandForms::checkVersion(toolPath);

    auto* process = new QProcess();
    process->setProgram(invocation.executable);
    ProcessTree::prepare(*process, invocation);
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
        run->stop();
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
        // What the tool left running in its tree goes with it.
        run->stop();
        process->deleteLater();
    });
    // A check still waiting when the application ends must not outlive it.
    if (QCoreApplication::instance() != nullptr) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, process, [process, run] {
            if (process->state() != QProcess::NotRunning) {
                run->stop();
            }
        });
    }
    process->start(QIODevice::ReadOnly);
    // Taken at once (on Windows this also lets the suspended process run), so that the limit and
    // quitting reach the processes it starts.
    if (process->state() != QProcess::NotRunning && process->processId() > 0) {
        run->tree = ProcessTree::adopt(*process);
    }
    limit->start(timings().versionCheckLimit);
}

} // namespace velmora
