/*
 * Builds command lines that run this executable again in a child mode, makes and removes scratch
 * folders, and starts child processes in a job with standard output and error going into one pipe.
 * ChildProcess::start hands the pipe's write end and the null device to the child and keeps only
 * the read end. pump moves whatever the pipe holds into a buffer without blocking. readLine and
 * readAll call pump in a loop with short sleeps until they get a line, the end of the stream or a
 * deadline. runToEnd chains start, readAll and a wait for the exit code.
 */
#include "win_test_support.h"

#include <fstream>
#include <iterator>
#include <utility>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/windows_command_line.h"
#include "platform/win/win_text.h"

namespace velmora::wintest {

// GetModuleFileNameW returns the full buffer size when the path was cut off, so a result below the
// size means the path fit. Otherwise the buffer doubles, from MAX_PATH up to 128 × MAX_PATH over
// the 8 attempts, and an empty path comes back if it never fits.
std::wstring selfPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD size = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (size < path.size()) {
            path.resize(size);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::string quotedSelfUtf8()
{
    return "\"" + win::utf8FromWide(selfPath()) + "\"";
}

std::string childCommandLine(const std::string& mode, const std::vector<std::string>& arguments)
{
    // The mode goes right after "--child", where wmain looks for it; for example, mode "tree" with
    // no arguments gives the quoted path followed by --child tree.
    std::vector<std::string> all{"--child", mode};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return buildWindowsCommandLine(quotedSelfUtf8(), all);
}

TempFolder::TempFolder(const std::wstring& name)
{
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Each name is made from the process id and the attempt number. create_directories returns
    // false when the folder already exists, so a leftover folder moves on to the next number. If
    // all 100 names are taken, m_path stays empty and the destructor removes nothing.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / (name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(attempt));
        if (std::filesystem::create_directories(candidate)) {
            m_path = candidate;
            return;
        }
    }
}

TempFolder::~TempFolder()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    if (!m_path.empty()) {
        std::filesystem::remove_all(m_path, ignored);
    }
}

std::string readFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's state after the flush shows whether the open, the write and the flush all
    // succeeded.
    return static_cast<bool>(out.flush());
}

std::optional<ChildProcess> ChildProcess::start(const std::string& commandLine, const std::wstring& workingDirectory)
{
    // Inheritable, so the child gets the write end and the null device. The read end is then made
    // non-inheritable so the child does not also hold it.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return std::nullopt;
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // With the null device as standard input, a child that reads input gets end of input at once.
    // If the device cannot be opened, the request carries null instead.
    const HANDLE nothing = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                         OPEN_EXISTING, 0, nullptr);
    win::StartRequest request;
    request.commandLine = win::wideFromUtf8(commandLine);
    request.workingDirectory = workingDirectory;
    request.standardInput = nothing == INVALID_HANDLE_VALUE ? nullptr : nothing;
    request.standardOutput = writeEnd;
    request.standardError = writeEnd;
    std::optional<win::JobProcess> process = win::JobProcess::start(request);
    // Only the child keeps the write end, so the stream ends when the child's tree has ended.
    ::CloseHandle(writeEnd);
    if (nothing != INVALID_HANDLE_VALUE) {
        ::CloseHandle(nothing);
    }
    if (!process) {
        ::CloseHandle(readEnd);
        return std::nullopt;
    }
    return ChildProcess(std::move(*process), readEnd);
}

// Takes over the read end; the destructor closes it.
ChildProcess::ChildProcess(win::JobProcess process, void* output) : m_process(std::move(process)), m_output(output) {}

// The moved-from object's handle is set to null, so its destructor neither ends the tree nor
// closes the handle.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_process(std::move(other.m_process)), m_output(std::exchange(other.m_output, nullptr)),
      m_buffer(std::move(other.m_buffer)), m_ended(other.m_ended), m_timedOut(other.m_timedOut)
{}

ChildProcess::~ChildProcess()
{
    // A moved-from object skips this. Otherwise the tree is ended before the read end is closed,
    // so no process is left running after the test.
    if (m_output != nullptr) {
        m_process.endTree();
        ::CloseHandle(m_output);
    }
}

bool ChildProcess::pump()
{
    if (m_ended) {
        return false;
    }
    DWORD available = 0;
    if (!::PeekNamedPipe(m_output, nullptr, 0, nullptr, &available, nullptr)) {
        m_ended = true; // every write end is closed
        return false;
    }
    // PeekNamedPipe returns at once, and exactly the bytes it reported are read, so pump never
    // waits on a quiet pipe.
    if (available > 0) {
        std::string chunk(available, '\0');
        DWORD got = 0;
        if (!::ReadFile(m_output, chunk.data(), available, &got, nullptr)) {
            m_ended = true;
            return false;
        }
        m_buffer.append(chunk.data(), got);
    }
    return true;
}

std::optional<std::string> ChildProcess::readLine(unsigned long milliseconds)
{
    // For example, readLine(30000) gives the child 30 seconds from now to finish a line.
    const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
    for (;;) {
        const std::size_t end = m_buffer.find('\n');
        if (end != std::string::npos) {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            // Drops the carriage return of a "\r\n" ending, so "tree 12 34\r\n" gives "tree 12
            // 34".
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        // The buffer is checked first, so a complete line is returned even after the stream ended
        // or the deadline passed. A last line without a line break is never returned here.
        if (!pump() || ::GetTickCount64() >= deadline) {
            return std::nullopt;
        }
        ::Sleep(5);
    }
}

std::string ChildProcess::readAll(unsigned long milliseconds)
{
    const ULONGLONG deadline = ::GetTickCount64() + milliseconds;
    // Reads until the stream ends. At the deadline the tree is ended and what arrived so far is
    // returned.
    while (pump()) {
        if (::GetTickCount64() >= deadline) {
            m_timedOut = true;
            m_process.endTree();
            break;
        }
        ::Sleep(5);
    }
    // exchange empties the buffer, so a later call returns only output that is new.
    return std::exchange(m_buffer, {});
}

Finished runToEnd(const std::string& commandLine, const std::wstring& workingDirectory, unsigned long milliseconds)
{
    Finished finished;
    std::optional<ChildProcess> child = ChildProcess::start(commandLine, workingDirectory);
    if (!child) {
        return finished;
    }
    finished.started = true;
    finished.output = child->readAll(milliseconds);
    // The stream can end before the process exits, so there is an extra wait of up to 10 s; a
    // failed wait also counts as timed out.
    finished.timedOut = child->timedOut() || !child->process().waitFor(10000);
    // ~0UL stands for an exit code that could not be obtained.
    finished.exitCode = child->process().exitCode().value_or(~0UL);
    return finished;
}

std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The <= lets text without a final line break still yield its last line. For example,
    // "a\r\n\nb " gives {"a", "b"}: the empty middle line is dropped and start reaches 7, past the
    // size of 6.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
        start = end + 1;
    }
    return lines;
}

} // namespace velmora::wintest
