/*
 * Runs a child inside a Job Object so its whole tree can be ended together. ProcessJob owns a job
 * handle set to kill its processes on close. JobProcess::start makes a job, launches the command
 * suspended, adopts it, and only then resumes its main thread, so nothing it starts escapes the
 * job. JobProcess owns that job and the process handle; both types are move-only.
 */
#include "platform/win/win_process_job.h"

#include <utility>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

namespace velmora::win {

namespace {

void setError(unsigned long* error)
{
    if (error != nullptr) {
        *error = ::GetLastError();
    }
}

} // namespace

std::optional<ProcessJob> ProcessJob::create(unsigned long* error)
{
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) {
        setError(error);
        return std::nullopt;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // With this limit, closing the last job handle, by the destructor or at program exit,
    // terminates every process still in the job.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        setError(error);
        ::CloseHandle(job);
        return std::nullopt;
    }
    return ProcessJob(job);
}

// The moved-from object keeps a null handle, so its destructor closes nothing.
ProcessJob::ProcessJob(ProcessJob&& other) noexcept : m_job(std::exchange(other.m_job, nullptr)) {}

ProcessJob& ProcessJob::operator=(ProcessJob&& other) noexcept
{
    if (this != &other) {
        // The current job is closed before taking the other's, which ends its processes if this
        // was the last handle.
        if (m_job != nullptr) {
            ::CloseHandle(m_job);
        }
        m_job = std::exchange(other.m_job, nullptr);
    }
    return *this;
}

ProcessJob::~ProcessJob()
{
    if (m_job != nullptr) {
        ::CloseHandle(m_job);
    }
}

bool ProcessJob::adopt(void* process)
{
    return ::AssignProcessToJobObject(m_job, process) != FALSE;
}

bool ProcessJob::adoptProcessId(unsigned long processId)
{
    // Only the quota and terminate rights are requested, the ones AssignProcessToJobObject needs.
    const HANDLE process = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, processId);
    if (process == nullptr) {
        return false;
    }
    const bool adopted = adopt(process);
    ::CloseHandle(process);
    return adopted;
}

bool ProcessJob::endAll()
{
    return ::TerminateJobObject(m_job, 1) != FALSE;
}

int ProcessJob::activeProcessCount() const
{
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!::QueryInformationJobObject(m_job, JobObjectBasicAccountingInformation, &accounting, sizeof(accounting),
                                     nullptr)) {
        // -1 tells a failed query apart from a job with no live processes.
        return -1;
    }
    return static_cast<int>(accounting.ActiveProcesses);
}

void resumeThreads(unsigned long processId)
{
    // A thread snapshot lists threads of every process and ignores the process id argument, so the
    // loop filters by owner.
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != processId) {
            continue;
        }
        // Threads that cannot be opened are skipped; each opened one is resumed once.
        if (const HANDLE thread = ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            ::ResumeThread(thread);
            ::CloseHandle(thread);
        }
    }
    ::CloseHandle(snapshot);
}

std::optional<JobProcess> JobProcess::start(const StartRequest& request, unsigned long* error)
{
    std::optional<ProcessJob> job = ProcessJob::create(error);
    if (!job) {
        return std::nullopt;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // Handles are passed only when at least one stream is given; the unset ones stay null.
    const bool redirected =
        request.standardInput != nullptr || request.standardOutput != nullptr || request.standardError != nullptr;
    if (redirected) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = request.standardInput;
        startup.hStdOutput = request.standardOutput;
        startup.hStdError = request.standardError;
    }
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(request.commandLine.begin(), request.commandLine.end());
    // CreateProcessW needs a writable, null-terminated buffer, so the copy gets a terminator.
    line.push_back(L'\0');
    PROCESS_INFORMATION info{};
    // Handle inheritance is on only with redirected streams; CREATE_SUSPENDED keeps the main
    // thread stopped until the job holds the process.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, redirected ? TRUE : FALSE,
                          CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, nullptr,
                          request.workingDirectory.empty() ? nullptr : request.workingDirectory.c_str(), &startup,
                          &info)) {
        setError(error);
        return std::nullopt;
    }
    // If the job refuses the process, it is killed while still suspended and never runs.
    if (!job->adopt(info.hProcess)) {
        setError(error);
        ::TerminateProcess(info.hProcess, 1);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
        return std::nullopt;
    }
    ::ResumeThread(info.hThread);
    ::CloseHandle(info.hThread);
    // The thread handle is already closed; the process handle and the job move into the result.
    return JobProcess(std::move(*job), info.hProcess, info.dwProcessId);
}

JobProcess::JobProcess(ProcessJob job, void* process, unsigned long processId)
    : m_job(std::move(job)), m_process(process), m_processId(processId)
{}

JobProcess::JobProcess(JobProcess&& other) noexcept
    : m_job(std::move(other.m_job)), m_process(std::exchange(other.m_process, nullptr)),
      m_processId(std::exchange(other.m_processId, 0))
{}

JobProcess& JobProcess::operator=(JobProcess&& other) noexcept
{
    if (this != &other) {
        if (m_process != nullptr) {
            ::CloseHandle(m_process);
        }
        m_job = std::move(other.m_job);
        m_process = std::exchange(other.m_process, nullptr);
        m_processId = std::exchange(other.m_processId, 0);
    }
    return *this;
}

JobProcess::~JobProcess()
{
    if (m_process != nullptr) {
        ::CloseHandle(m_process);
    }
}

bool JobProcess::waitFor(unsigned long milliseconds) const
{
    return ::WaitForSingleObject(m_process, milliseconds) == WAIT_OBJECT_0;
}

std::optional<unsigned long> JobProcess::exitCode() const
{
    DWORD code = 0;
    // waitFor(0) requires the process to have ended, so a live one yields nothing instead of
    // STILL_ACTIVE.
    if (!waitFor(0) || !::GetExitCodeProcess(m_process, &code)) {
        return std::nullopt;
    }
    return code;
}

} // namespace velmora::win
