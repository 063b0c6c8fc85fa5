#pragma once

#include <optional>
#include <string>

// Processes started as a tree that can be ended whole: a Job Object holds the started process and,
// since children join their parent's job, everything it starts. Terminating the job, or closing its
// last handle (also when this program ends), ends them all. Plain C++ over the Win32 API, built for
// Windows only; handles are passed as void*.
namespace velmora::win {

class ProcessJob final
{
public:
    // A new job that kills its processes when its last handle closes; nothing when the system refuses.
    static std::optional<ProcessJob> create(unsigned long* error = nullptr);

    ProcessJob(ProcessJob&& other) noexcept;
    ProcessJob& operator=(ProcessJob&& other) noexcept;
    ProcessJob(const ProcessJob&) = delete;
    ProcessJob& operator=(const ProcessJob&) = delete;
    // Closing the job's handle ends whatever is still in it.
    ~ProcessJob();

    // Puts a process into the job. Give it a process started suspended, so that nothing it starts
    // escapes the job before it is in.
    bool adopt(void* process);
    bool adoptProcessId(unsigned long processId);
    // Ends every process in the job.
    bool endAll();
    // The processes in the job that have not ended; -1 when the job cannot be asked.
    int activeProcessCount() const;

private:
    explicit ProcessJob(void* job) : m_job(job) {}
    void* m_job = nullptr;
};

// Lets a process that was started suspended run: resumes each of its threads (only the main one
// exists then). For processes whose thread handle is not at hand, as with QProcess.
void resumeThreads(unsigned long processId);

struct StartRequest
{
    std::wstring commandLine;      // the whole line, executable first; a .bat or .cmd runs through cmd
    std::wstring workingDirectory; // empty: this process's
    // Inheritable handles for the child's standard streams; all null: the child inherits this
    // process's streams.
    void* standardInput = nullptr;
    void* standardOutput = nullptr;
    void* standardError = nullptr;
};

// A process started with CreateProcessW in a job of its own, and the tree it starts.
class JobProcess final
{
public:
    // Starts the process suspended, puts it into its job and lets it run. Nothing when it could not be
    // started or no job could be made for it (then it is killed before it runs).
    static std::optional<JobProcess> start(const StartRequest& request, unsigned long* error = nullptr);

    JobProcess(JobProcess&& other) noexcept;
    JobProcess& operator=(JobProcess&& other) noexcept;
    JobProcess(const JobProcess&) = delete;
    JobProcess& operator=(const JobProcess&) = delete;
    ~JobProcess();

    unsigned long processId() const { return m_processId; }
    void* processHandle() const { return m_process; }
    // True when the started process ended within the time (it may have left children running).
    bool waitFor(unsigned long milliseconds) const;
    // The exit code once the started process has ended.
    std::optional<unsigned long> exitCode() const;
    // Ends the started process and everything it started.
    bool endTree() { return m_job.endAll(); }
    int activeProcessCount() const { return m_job.activeProcessCount(); }

private:
    JobProcess(ProcessJob job, void* process, unsigned long processId);
    ProcessJob m_job;
    void* m_process = nullptr;
    unsigned long m_processId = 0;
};

} // namespace velmora::win
