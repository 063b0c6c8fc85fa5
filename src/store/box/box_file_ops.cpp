/*
 * Carries out the storage's platform file steps, with the Windows or the POSIX version picked at
 * compile time: a non-blocking exclusive lock and its release, a check that an open file is still
 * the one at a path, flushing a file or a folder to the disk, replacing a file by renaming over
 * it, and owner-only permissions. Failures give the system's reason, either through the optional
 * error pointer or as a Failure. The Windows version passes the Win32 handle behind QFile's
 * descriptor to the win:: helpers and turns some steps into no-ops that report success.
 */
#include "store/box/box_file_ops.h"

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>

#include "platform/win/win_box_file.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QDir>

namespace velmora::boxfile {

#ifdef Q_OS_WIN

namespace {
// Turns QFile's C runtime descriptor into the Win32 handle the win:: helpers take, so the QFile
// must already be open.
HANDLE osHandle(QFile& file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}
// Reads the thread's last Win32 error, so it must run right after the failing call, before any
// other API call can overwrite it.
QString lastErrorText()
{
    return QStringLiteral("Windows error %1").arg(GetLastError());
}
} // namespace

LockResult lockExclusive(QFile& file, QString* error)
{
    // The unit's last call is the failed one, so the thread's last error is still its cause.
    switch (win::lockExclusive(osHandle(file))) {
    case win::FileLock::Locked:
        return LockResult::Locked;
    case win::FileLock::Busy:
        return LockResult::Busy;
    case win::FileLock::Failed:
        break;
    }
    // The error pointer is optional; a caller passing null only learns that the result is Failed.
    if (error != nullptr) {
        *error = lastErrorText();
    }
    return LockResult::Failed;
}

void unlock(QFile& file)
{
    win::unlock(osHandle(file));
}

bool isSameFile(QFile&, const QString&)
{
    return true;
} // an open file cannot be deleted there

bool syncFile(QFile& file)
{
    return win::flushFile(osHandle(file));
}

bool syncDirectory(const QString&)
{
    return true;
} // MOVEFILE_WRITE_THROUGH covers the rename

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    // Both paths get native separators and become wide strings, and on failure the last error is
    // read at once.
    if (win::replaceFile(QDir::toNativeSeparators(from).toStdWString(), QDir::toNativeSeparators(to).toStdWString())) {
        return true;
    }
    if (error != nullptr) {
        *error = lastErrorText();
    }
    return false;
}

// On Windows this only creates the folder and its parents, and mkpath also succeeds when the
// folder already exists.
Result<void> makePrivateFolder(const QString& path)
{
    if (QDir().mkpath(path)) {
        return {};
    }
    return Failure(lastErrorText());
}

bool makeOwnerOnly(QFileDevice&)
{
    return true;
}

#else

LockResult lockExclusive(QFile& file, QString* error)
{
    // flock belongs to the open file description, so a second open in another process is refused.
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) == 0) {
        return LockResult::Locked;
    }
    // A non-blocking flock sets EWOULDBLOCK only when the lock is held elsewhere, so that case
    // alone is Busy and any other errno is Failed.
    if (errno == EWOULDBLOCK) {
        return LockResult::Busy;
    }
    if (error != nullptr) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return LockResult::Failed;
}

void unlock(QFile& file)
{
    ::flock(file.handle(), LOCK_UN);
}

bool isSameFile(QFile& file, const QString& path)
{
    struct stat opened
    {};
    struct stat named
    {};
    // A missing path makes stat fail, so the answer is false rather than an error.
    if (::fstat(file.handle(), &opened) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0) {
        return false;
    }
    // A lock file that was deleted and re-created has a new inode, so st_ino differs even though
    // the path is the same.
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool syncFile(QFile& file)
{
    return ::fsync(file.handle()) == 0;
}

bool syncDirectory(const QString& path)
{
    // fsync on a read-only O_DIRECTORY descriptor persists entry changes such as a rename.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool replaceFile(const QString& from, const QString& to, QString* error)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return true;
    }
    if (error != nullptr) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

Result<void> makePrivateFolder(const QString& path)
{
    // chmod is skipped when mkpath fails, and the message is strerror of errno from whichever step
    // failed last.
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
        return Failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

bool makeOwnerOnly(QFileDevice& file)
{
    // fchmod acts on the open descriptor, so it changes exactly the file that was opened, not
    // whatever the path names now.
    return ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
}

#endif

} // namespace velmora::boxfile
