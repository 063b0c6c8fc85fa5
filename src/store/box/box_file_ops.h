#pragma once

#include <QFile>
#include <QString>

// Platform file operations the box storage needs beyond QFile: an exclusive lock that another
// process sees, flushing to the disk, and replacing a file in one step.
namespace velmora::boxfile {

enum class LockResult
{
    Locked,
    Busy,   // another process holds it
    Failed, // the lock could not be taken for another reason (see error)
};

// Takes an exclusive, non-blocking lock on an open file.
LockResult lockExclusive(QFile& file, QString* error);
void unlock(QFile& file);
// True when the open file is still the one at path (a lock file deleted and re-created by another
// process in the meantime is not).
bool isSameFile(QFile& file, const QString& path);
// Flushes the file's data to the disk.
bool syncFile(QFile& file);
// Flushes a folder's entries (a rename inside it) to the disk; a no-op where that is not possible.
bool syncDirectory(const QString& path);
// Renames from onto to, replacing to in one step.
bool replaceFile(const QString& from, const QString& to, QString* error);
// Whether a lock file may be deleted while it is still open and locked.
constexpr bool kCanDeleteOpenFile =
#ifdef Q_OS_WIN
    false;
#else
    true;
#endif

} // namespace velmora::boxfile
