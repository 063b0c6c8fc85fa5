/*
 * Thin Win32 wrappers for the box storage: a non-blocking exclusive lock on byte 0 and its
 * release, a flush to disk, and a write-through rename over an existing file.
 */
#include "platform/win/win_box_file.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmora::win {

FileLock lockExclusive(void* file, unsigned long* error)
{
    OVERLAPPED overlapped{};
    // Offset 0, length 1; fail-immediately makes a held lock return at once instead of waiting.
    if (::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &overlapped)) {
        return FileLock::Locked;
    }
    const DWORD code = ::GetLastError();
    // A lock held elsewhere is Busy and leaves error untouched.
    if (code == ERROR_LOCK_VIOLATION) {
        return FileLock::Busy;
    }
    if (error != nullptr) {
        *error = code;
    }
    return FileLock::Failed;
}

void unlock(void* file)
{
    OVERLAPPED overlapped{};
    ::UnlockFileEx(file, 0, 1, 0, &overlapped);
}

bool flushFile(void* file)
{
    return ::FlushFileBuffers(file) != FALSE;
}

bool replaceFile(const std::wstring& from, const std::wstring& to, unsigned long* error)
{
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    if (error != nullptr) {
        *error = ::GetLastError();
    }
    return false;
}

} // namespace velmora::win
