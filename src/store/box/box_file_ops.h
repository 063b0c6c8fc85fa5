#pragma once

#include <QFile>
#include <QString>

#include "store/result.h"

// Platform file operations the box storage needs beyond QFile: an exclusive lock that another
// process sees, flushing to the disk, and replacing a file in one step.
namespace velmora::boxfile {

enum class LockState
{
    Locked,
    Busy, // another process holds it
};

// Takes an exclusive, non-blocking lock on an open file; fails with the system's reason when the lock
// could not be taken for another cause than its holder.
Result<LockState> lockExclusive(QFile& file);
void unlock(QFile& file);
// True when the open file is still the one at path (a lock file deleted and re-created by another
// process in the meantime is not).
bool isSameFile(QFile& file, const QString& path);
// Flushes the file's data to the disk.
bool syncFile(QFile& file);
// Flushes a folder's entries (a rename inside it) to the disk; a no-op where that is not possible.
bool syncDirectory(const QString& path);
// Renames from onto to, replacing to in one step; fails with the system's reason.
Result<void> replaceFile(const QString& from, const QString& to);
// The stores hold every project, download address and the object-storage key, so on Linux and macOS
// only the owner may read them, whatever the umask (on Windows the per-user cache folder is private).
// Creates the folder (with its parents) and gives the folder itself mode 0700, also when it existed.
Result<void> makePrivateFolder(const QString& path);
// Gives an open file mode 0600.
bool makeOwnerOnly(QFileDevice& file);
// Whether a lock file may be deleted while it is still open and locked.
constexpr bool kCanDeleteOpenFile =
#ifdef Q_OS_WIN
    false;
#else
    true;
#endif

} // namespace velmora::boxfile
