// Process trees in a Job Object: a child and the grandchild it starts are both gone once the tree is
// ended, whether through the started process's job or a job adopted by process id (as the Qt side
// does for a process that QProcess started suspended).
#include <cstdio>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/windows_command_line.h"
#include "platform/win/win_process_job.h"
#include "platform/win/win_text.h"
#include "win_check.h"
#include "win_test_support.h"

using namespace velmora;
using namespace velmora::wintest;

namespace {

struct Tree
{
    DWORD child = 0;
    DWORD grandchild = 0;
};

std::optional<Tree> parseTree(const std::optional<std::string>& line)
{
    Tree tree;
    if (!line || std::sscanf(line->c_str(), "tree %lu %lu", &tree.child, &tree.grandchild) != 2) {
        return std::nullopt;
    }
    return tree;
}

// A handle that tells when the process has ended; null when it is already gone.
HANDLE watch(DWORD processId)
{
    return ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
}

bool running(HANDLE process)
{
    return process != nullptr && ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool endsWithin(HANDLE process, DWORD milliseconds)
{
    return process == nullptr || ::WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0;
}

} // namespace

WIN_CHILD(sleep)
{
    ::Sleep(60000);
    return 0;
}

// Starts a grandchild with a plain CreateProcessW, which puts it into this process's job, and reports
// both process ids.
WIN_CHILD(tree)
{
    std::wstring line = win::wideFromUtf8(childCommandLine("sleep", {}));
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return 1;
    }
    std::printf("tree %lu %lu\n", ::GetCurrentProcessId(), info.dwProcessId);
    std::fflush(stdout);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    ::Sleep(60000);
    return 0;
}

WIN_TEST(ProcessJob, EndingTheTreeEndsChildAndGrandchild)
{
    std::optional<ChildProcess> started = ChildProcess::start(childCommandLine("tree", {}));
    ASSERT_TRUE(started.has_value(), "cannot start the child");
    const std::optional<Tree> tree = parseTree(started->readLine(30000));
    ASSERT_TRUE(tree.has_value(), "the child did not report its tree");
    const HANDLE child = watch(tree->child);
    const HANDLE grandchild = watch(tree->grandchild);
    EXPECT_TRUE(running(child) && running(grandchild), "the tree was not running");
    EXPECT_TRUE(started->process().activeProcessCount() == 2,
                "the job holds " + std::to_string(started->process().activeProcessCount()) + " processes");
    EXPECT_TRUE(started->process().endTree(), "TerminateJobObject failed");
    EXPECT_TRUE(endsWithin(child, 10000), "the child outlived the tree");
    EXPECT_TRUE(endsWithin(grandchild, 10000), "the grandchild outlived the tree");
    EXPECT_TRUE(started->process().activeProcessCount() == 0, "the job still holds processes");
    ::CloseHandle(child);
    ::CloseHandle(grandchild);
}

WIN_TEST(ProcessJob, ClosingAnAdoptedJobEndsTheTree)
{
    // Started suspended by someone else, adopted by id, then let run: the path of a QProcess.
    std::wstring line = win::wideFromUtf8(childCommandLine("tree", {}));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, &inheritable, 0), "cannot make a pipe");
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    const bool created = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                          nullptr, &startup, &info) != FALSE;
    ::CloseHandle(writeEnd);
    ASSERT_TRUE(created, "cannot start the child");
    ::CloseHandle(info.hThread);
    HANDLE grandchild = nullptr;
    {
        std::optional<win::ProcessJob> job = win::ProcessJob::create();
        ASSERT_TRUE(job.has_value(), "cannot make a job");
        EXPECT_TRUE(job->adoptProcessId(info.dwProcessId), "cannot adopt the child");
        win::resumeThreads(info.dwProcessId);
        // The child's report, read with a bounded wait.
        std::string report;
        for (int wait = 0; wait < 3000 && report.find('\n') == std::string::npos; ++wait) {
            DWORD available = 0;
            if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
                break;
            }
            if (available == 0) {
                ::Sleep(10);
                continue;
            }
            std::string chunk(available, '\0');
            DWORD got = 0;
            ::ReadFile(readEnd, chunk.data(), available, &got, nullptr);
            report.append(chunk.data(), got);
        }
        const std::optional<Tree> tree = parseTree(report.substr(0, report.find('\n')));
        EXPECT_TRUE(tree.has_value(), "the child did not report its tree: " + printable(report));
        if (tree) {
            grandchild = watch(tree->grandchild);
            EXPECT_TRUE(running(grandchild), "the grandchild is not running");
        }
        EXPECT_TRUE(job->activeProcessCount() == 2,
                    "the job holds " + std::to_string(job->activeProcessCount()) + " processes");
    } // the job's last handle closes here
    EXPECT_TRUE(endsWithin(info.hProcess, 10000), "the child outlived its job");
    EXPECT_TRUE(grandchild != nullptr && endsWithin(grandchild, 10000), "the grandchild outlived its job");
    ::CloseHandle(info.hProcess);
    if (grandchild != nullptr) {
        ::CloseHandle(grandchild);
    }
    ::CloseHandle(readEnd);
}
