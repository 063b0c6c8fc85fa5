#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/win_process_job.h"

// Helpers shared by the Windows tests: the test executable's own path, temporary folders, and child
// processes whose output is read through a pipe with a time limit.
namespace velmora::wintest {

// This executable's full path, and the same in double quotes for the front of a command line.
std::wstring selfPath();
std::string quotedSelfUtf8();
// The command line that runs this executable in a child mode.
std::string childCommandLine(const std::string& mode, const std::vector<std::string>& arguments);

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder final
{
public:
    explicit TempFolder(const std::wstring& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string readFileBytes(const std::filesystem::path& path);
bool writeFileBytes(const std::filesystem::path& path, const std::string& bytes);

// A process started in a job with standard output and error into one pipe and standard input from
// the null device.
class ChildProcess final
{
public:
    static std::optional<ChildProcess> start(const std::string& commandLine, const std::wstring& workingDirectory = {});
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&&) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The next line of output without its line break; nothing when none came within the time.
    std::optional<std::string> readLine(unsigned long milliseconds);
    // The rest of the output up to the end of the stream; when that does not come within the time the
    // tree is ended and timedOut() is true.
    std::string readAll(unsigned long milliseconds);
    bool timedOut() const { return m_timedOut; }
    win::JobProcess& process() { return m_process; }

private:
    ChildProcess(win::JobProcess process, void* output);
    // Moves what the pipe holds into m_buffer; false at the end of the stream.
    bool pump();
    win::JobProcess m_process;
    void* m_output = nullptr;
    std::string m_buffer;
    bool m_ended = false;
    bool m_timedOut = false;
};

struct Finished
{
    bool started = false;
    bool timedOut = false;
    unsigned long exitCode = 0;
    std::string output;
};

// Runs a command line to its end (at most the given time) and gives its output and exit code.
Finished runToEnd(const std::string& commandLine, const std::wstring& workingDirectory = {},
                  unsigned long milliseconds = 60000);

// The lines of a text, split at "\r\n" or "\n", without trailing blanks; empty lines dropped.
std::vector<std::string> nonEmptyLines(const std::string& text);

} // namespace velmora::wintest
