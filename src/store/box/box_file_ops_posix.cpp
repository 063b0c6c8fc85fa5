// The box storage's file operations on Linux and macOS.
#include <QDir>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/box/box_file_ops.h"

namespace velmora::boxfile {

// Gives Locked on success and Busy only for EWOULDBLOCK. Any other errno becomes a Failure holding
// strerror's text.
Result<LockState> lockExclusive(QFile& file)
{
    // flock belongs to the open file description, so a second open in another process is refused.
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) == 0) {
        return LockState::Locked;
    }
    if (errno == EWOULDBLOCK) {
        return LockState::Busy;
    }
    return Failure(QString::fromLocal8Bit(std::strerror(errno)));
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
    // If stat of the path fails, for example because the file was deleted, the result is false.
    if (::fstat(file.handle(), &opened) != 0 || ::stat(QFile::encodeName(path).constData(), &named) != 0) {
        return false;
    }
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool syncFile(QFile& file)
{
    return ::fsync(file.handle()) == 0;
}

bool syncDirectory(const QString& path)
{
    // The descriptor is opened only to fsync the folder's entries and is closed again on both the
    // success and the failure path.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

Result<void> replaceFile(const QString& from, const QString& to)
{
    // A successful rename gives an empty Result, and a failed one gives its errno text.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) {
        return {};
    }
    return Failure(QString::fromLocal8Bit(std::strerror(errno)));
}

Result<void> makePrivateFolder(const QString& path)
{
    // Because of the ||, chmod runs only when mkpath succeeded, and it runs even when the folder
    // was already there.
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), S_IRWXU) != 0) {
        return Failure(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

bool makeOwnerOnly(QFileDevice& file)
{
    // Changes the mode through the open descriptor, without opening the file again by path.
    return ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace velmora::boxfile
