// The box storage's file operations on Windows.
#include <QDir>

#include "store/box/box_file_ops.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>

#include "platform/win/win_box_file.h"

namespace velmora::boxfile {

namespace {
HANDLE osHandle(QFile& file)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()));
}
QString lastErrorText()
{
    return QStringLiteral("Windows error %1").arg(GetLastError());
}
} // namespace

Result<LockState> lockExclusive(QFile& file)
{
    // The unit's last call is the failed one, so the thread's last error is still its cause.
    switch (win::lockExclusive(osHandle(file))) {
    case win::FileLock::Locked:
        return LockState::Locked;
    case win::FileLock::Busy:
        return LockState::Busy;
    case win::FileLock::Failed:
        break;
    }
    return Failure(lastErrorText());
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

Result<void> replaceFile(const QString& from, const QString& to)
{
    if (win::replaceFile(QDir::toNativeSeparators(from).toStdWString(), QDir::toNativeSeparators(to).toStdWString())) {
        return {};
    }
    return Failure(lastErrorText());
}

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

} // namespace velmora::boxfile
