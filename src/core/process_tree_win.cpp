// Process trees on Windows: every command is started suspended, put into a Job Object of its own and
// only then let run, so that nothing it starts can escape the job. Terminating the job ends them all;
// closing its last handle (also when this program ends) does the same.
#include <QPointer>
#include <atomic>

#include "core/process_tree.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace velmora {

namespace {

std::atomic<int> g_liveJobs{0};

// Resumes every thread of a process started with CREATE_SUSPENDED (only its main thread exists then).
void resumeThreads(DWORD processId)
{
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        if (const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ::ResumeThread(thread);
            ::CloseHandle(thread);
        }
    }
    ::CloseHandle(snapshot);
}

// A job whose processes all end when it is terminated or its last handle is closed.
HANDLE jobHolding(DWORD processId)
{
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        return nullptr;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    const bool held =
        process != nullptr &&
        ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)) != FALSE &&
        ::AssignProcessToJobObject(job, process) != FALSE;
    if (process != nullptr) {
        ::CloseHandle(process);
    }
    if (!held) {
        ::CloseHandle(job);
        return nullptr;
    }
    return job;
}

} // namespace

struct ProcessTree::Native
{
    HANDLE job = nullptr;
    QPointer<QProcess> alone; // stopped by itself when no job could be made
    bool ended = false;
};

void ProcessTree::prepare(QProcess& process, const Invocation& invocation)
{
    // The executable text goes to the front of the command line unchanged; Qt's own quoting would
    // quote a path that is already quoted. Suspended, so that it starts nothing before it is in its job.
    const QString commandLine = QString::fromStdString(CommandForms::windowsCommandLine(invocation));
    process.setCreateProcessArgumentsModifier([commandLine](QProcess::CreateProcessArguments* args) {
        args->arguments = commandLine;
        args->flags |= CREATE_SUSPENDED;
    });
}

std::shared_ptr<ProcessTree> ProcessTree::adopt(QProcess& process)
{
    auto native = std::make_unique<Native>();
    const auto processId = static_cast<DWORD>(process.processId());
    native->job = jobHolding(processId);
    native->alone = &process;
    if (native->job != nullptr) {
        ++g_liveJobs;
    }
    // Runs whether or not the job could be made; without one it is stopped alone.
    resumeThreads(processId);
    return std::shared_ptr<ProcessTree>(new ProcessTree(std::move(native)));
}

ProcessTree::ProcessTree(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

ProcessTree::~ProcessTree()
{
    end();
    if (m_native->job != nullptr) {
        ::CloseHandle(m_native->job);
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
    if (n.job != nullptr) {
        ::TerminateJobObject(n.job, 1);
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
