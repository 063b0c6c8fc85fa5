#pragma once

#include <string>

// The file operations the box storage needs on Windows: an exclusive lock that other processes see,
// flushing to the disk, and replacing a file in one step. Plain C++ over the Win32 API, built for
// Windows only; files are passed as their Win32 HANDLE.
namespace velmora::win {

enum class FileLock
{
    Locked,
    Busy,   // another handle (in this or another process) holds it
    Failed, // see the error code
};

// On failure the thread's last error is left holding the cause (and error receives it when given).

// Takes an exclusive lock on the first byte without waiting. Windows releases it when the handle is
// closed, also when its process is killed.
FileLock lockExclusive(void* file, unsigned long* error = nullptr);
void unlock(void* file);
bool flushFile(void* file);

// Renames from onto to, replacing to in one step, and returns only once the rename is on the disk;
// a reader sees the old or the new file, never a part of one.
bool replaceFile(const std::wstring& from, const std::wstring& to, unsigned long* error = nullptr);

} // namespace velmora::win
