// The box file's lock and atomic replacement between real processes.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win/win_box_file.h"
#include "platform/win/win_text.h"
#include "win_check.h"
#include "win_test_support.h"

using namespace velmora;
using namespace velmora::wintest;

namespace {

// Exit codes of the try-lock child.
constexpr int kLocked = 0;
constexpr int kBusy = 10;
constexpr int kLockFailed = 20;
constexpr int kOpenFailed = 30;

HANDLE openShared(const std::wstring& path)
{
    // Shared as the box opens it: the lock, not the sharing mode, keeps a second writer out.
    return ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A complete generation of the replaced file: a header naming the generation and its length, then
// bytes that follow from the generation. Large, so that a kill often lands during the write.
std::string payload(unsigned generation)
{
    constexpr std::size_t kBodySize = 256 * 1024;
    std::string bytes = "generation " + std::to_string(generation) + " length " + std::to_string(kBodySize) + "\n";
    bytes.reserve(bytes.size() + kBodySize);
    for (std::size_t i = 0; i < kBodySize; ++i) {
        bytes.push_back(static_cast<char>((generation * 131 + i * 7) & 0xff));
    }
    return bytes;
}

// The generation the bytes are a complete copy of, or nothing for a torn or mixed file.
std::optional<unsigned> completeGeneration(const std::string& bytes)
{
    unsigned generation = 0;
    if (std::sscanf(bytes.c_str(), "generation %u", &generation) != 1 || bytes != payload(generation)) {
        return std::nullopt;
    }
    return generation;
}

int tryLockInChild(const std::filesystem::path& path)
{
    const Finished run = runToEnd(childCommandLine("try_lock", {win::utf8FromWide(path.wstring())}), {}, 30000);
    return run.started && !run.timedOut ? static_cast<int>(run.exitCode) : -1;
}

} // namespace

WIN_CHILD(try_lock)
{
    const HANDLE file = openShared(arguments.at(0));
    if (file == INVALID_HANDLE_VALUE) {
        return kOpenFailed;
    }
    const win::FileLock lock = win::lockExclusive(file);
    ::CloseHandle(file);
    return lock == win::FileLock::Locked ? kLocked : lock == win::FileLock::Busy ? kBusy : kLockFailed;
}

WIN_CHILD(hold_lock)
{
    const HANDLE file = openShared(arguments.at(0));
    if (file == INVALID_HANDLE_VALUE || win::lockExclusive(file) != win::FileLock::Locked) {
        return kLockFailed;
    }
    std::printf("locked\n");
    std::fflush(stdout);
    ::Sleep(60000);
    return 0;
}

// Writes generation after generation beside the target and moves each over it, as the box does.
WIN_CHILD(replace_writer)
{
    const std::wstring target = arguments.at(0);
    const std::wstring temporary = target + L".tmp";
    const unsigned first = static_cast<unsigned>(std::stoul(arguments.at(1)));
    for (unsigned generation = first; generation < first + 100000; ++generation) {
        const HANDLE file =
            ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return 1;
        }
        const std::string bytes = payload(generation);
        // Written in pieces, so that the process can die with the file half written.
        for (std::size_t offset = 0; offset < bytes.size(); offset += 4096) {
            DWORD written = 0;
            const auto piece = static_cast<DWORD>(std::min<std::size_t>(4096, bytes.size() - offset));
            if (!::WriteFile(file, bytes.data() + offset, piece, &written, nullptr) || written != piece) {
                ::CloseHandle(file);
                return 2;
            }
        }
        const bool flushed = win::flushFile(file);
        ::CloseHandle(file);
        if (!flushed || !win::replaceFile(temporary, target)) {
            return 3;
        }
        if (generation == first) {
            std::printf("writing\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

WIN_TEST(BoxFile, LockIsRefusedToASecondProcessWhileHeld)
{
    const TempFolder temp(L"velmora lock");
    const std::filesystem::path path = temp.path() / L"projects.box.lock";
    const HANDLE file = openShared(path.wstring());
    ASSERT_TRUE(file != INVALID_HANDLE_VALUE, "cannot open the lock file");
    unsigned long error = 0;
    ASSERT_TRUE(win::lockExclusive(file, &error) == win::FileLock::Locked, "error " + std::to_string(error));
    EXPECT_TRUE(tryLockInChild(path) == kBusy, "a second process got the lock while it was held");
    win::unlock(file);
    EXPECT_TRUE(tryLockInChild(path) == kLocked, "the lock was still refused after unlocking");
    ASSERT_TRUE(win::lockExclusive(file) == win::FileLock::Locked, "cannot lock again");
    ::CloseHandle(file);
    EXPECT_TRUE(tryLockInChild(path) == kLocked, "the lock outlived its closed handle");

    // A holder that is killed does not leave the file locked.
    std::optional<ChildProcess> holder =
        ChildProcess::start(childCommandLine("hold_lock", {win::utf8FromWide(path.wstring())}));
    ASSERT_TRUE(holder.has_value(), "cannot start the holder");
    ASSERT_TRUE(holder->readLine(30000) == std::optional<std::string>("locked"), "the holder did not lock");
    EXPECT_TRUE(tryLockInChild(path) == kBusy, "the lock of another process was not seen");
    holder->process().endTree();
    EXPECT_TRUE(holder->process().waitFor(10000), "the holder did not end");
    EXPECT_TRUE(tryLockInChild(path) == kLocked, "the lock outlived its killed holder");
}

WIN_TEST(BoxFile, ReplacementLeavesOldOrNewBytesWhenTheWriterIsKilled)
{
    const TempFolder temp(L"velmora replace");
    const std::filesystem::path target = temp.path() / L"projects.box";
    ASSERT_TRUE(writeFileBytes(target, payload(0)), "cannot write the first generation");
    unsigned last = 0;
    for (int run = 0; run < 20; ++run) {
        std::optional<ChildProcess> writer = ChildProcess::start(
            childCommandLine("replace_writer", {win::utf8FromWide(target.wstring()), std::to_string(last + 1)}));
        ASSERT_TRUE(writer.has_value(), "cannot start the writer");
        ASSERT_TRUE(writer->readLine(30000) == std::optional<std::string>("writing"), "the writer did not start");
        // A different moment in the write-flush-rename cycle each time.
        ::Sleep(static_cast<DWORD>((run * 7) % 23));
        writer->process().endTree();
        ASSERT_TRUE(writer->process().waitFor(10000), "the writer did not end");
        const std::optional<unsigned> generation = completeGeneration(readFileBytes(target));
        ASSERT_TRUE(generation.has_value(), "run " + std::to_string(run) + " left a torn file");
        // Each writer had replaced the file at least once before it was killed.
        ASSERT_TRUE(*generation > last, "run " + std::to_string(run) + " left an older generation");
        last = *generation;
    }
}

WIN_TEST(BoxFile, ReplaceOverwritesTheTargetAndReportsAMissingSource)
{
    const TempFolder temp(L"velmora replace once");
    const std::filesystem::path target = temp.path() / L"records.box";
    const std::filesystem::path source = temp.path() / L"records.box.tmp";
    ASSERT_TRUE(writeFileBytes(target, "old") && writeFileBytes(source, "new"), "cannot write the files");
    unsigned long error = 0;
    EXPECT_TRUE(win::replaceFile(source.wstring(), target.wstring(), &error), "error " + std::to_string(error));
    EXPECT_TRUE(readFileBytes(target) == "new", "the target was not replaced");
    EXPECT_TRUE(!std::filesystem::exists(source), "the source is still there");
    error = 0;
    EXPECT_TRUE(!win::replaceFile(source.wstring(), target.wstring(), &error), "a missing source was moved");
    EXPECT_TRUE(error == ERROR_FILE_NOT_FOUND, "error " + std::to_string(error));
    EXPECT_TRUE(readFileBytes(target) == "new", "a failed replace changed the target");
}
