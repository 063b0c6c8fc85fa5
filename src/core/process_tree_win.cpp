// Process trees on Windows: every command is started suspended, put into a Job Object of its own
// (platform/win/win_process_job) and only then let run, so that nothing it starts can escape the job.
// Terminating the job ends them all; closing its last handle (also when this program ends) does the
// same.
#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "core/process_tree.h"
#include "platform/win/win_process_job.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmora {

namespace {

std::atomic<int> g_liveJobs{0};

} // namespace

struct ProcessTree::Native
{
    std::optional<win::ProcessJob> job;
    QPointer<QProcess> alone; // stopped by itself when no job could be made
    bool ended = false;
};

void ProcessTree::prepare(QProcess& process, const Invocation& invocation)
{
    // The executable text goes to the front of the command line unchanged; Qt's own quoting would
    // quote a path that is already quoted. Suspended, so that it starts nothing before it is in its job.
    // CreateProcessW takes the line as a writable buffer, which must outlive the start.
    auto commandLine = std::make_shared<std::wstring>(
        QString::fromStdString(CommandForms::windowsCommandLine(invocation)).toStdWString());
    process.setCreateProcessArgumentsModifier([commandLine](QProcess::CreateProcessArguments* args) {
        args->arguments = commandLine->data();
        args->flags |= CREATE_SUSPENDED;
    });
}

std::shared_ptr<ProcessTree> ProcessTree::adopt(QProcess& process)
{
    auto native = std::make_unique<Native>();
    const auto processId = static_cast<unsigned long>(process.processId());
    native->job = win::ProcessJob::create();
    if (native->job && !native->job->adoptProcessId(processId)) {
        native->job.reset();
    }
    native->alone = &process;
    if (native->job) {
        ++g_liveJobs;
    }
    // Runs whether or not the job could be made; without one it is stopped alone.
    win::resumeThreads(processId);
    return std::shared_ptr<ProcessTree>(new ProcessTree(std::move(native)));
}

ProcessTree::ProcessTree(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

ProcessTree::~ProcessTree()
{
    end();
    if (m_native->job) {
        // Closing the handle ends whatever the job still holds.
        m_native->job.reset();
        --g_liveJobs;
    }
}

void ProcessTree::end()
{
    Native& n = *m_native;
    if (n.ended) {
        return;
    }
    n.ended = true;
    if (n.job) {
        n.job->endAll();
    } else if (n.alone && n.alone->state() != QProcess::NotRunning) {
        // A console program ignores the window-close request that terminate() sends on Windows.
        n.alone->kill();
    }
}

void ProcessTree::endAllNow()
{
    // Each job ends with its last handle, which closes when the registry goes or this program ends.
}

int ProcessTree::liveCount()
{
    return g_liveJobs.load();
}

} // namespace velmora
