/*
 * Checks whether processes listed in a pid file are still alive. pidsInFile reads the ids,
 * waitForPids polls the file on the event loop, and stillRunning filters the ids through
 * processRunning.
 */
#include "support/process_probe.h"

#include <QFile>
#include <QTest>

#ifndef Q_OS_WIN
#include <cerrno>

#include <signal.h>
#endif

namespace velmora::test {

bool processRunning(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false;
#else
    if (pid <= 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // "pid (name) S ...": the state follows the last ")".
        const QByteArray line = stat.readAll();
        // The state letter sits two characters after the last ")", because the name in parentheses
        // may itself hold spaces or ")". The states 'Z' (zombie) and 'X' (dead) count as ended.
        const qsizetype close = line.lastIndexOf(')');
        return close >= 0 && close + 2 < line.size() && line.at(close + 2) != 'Z' && line.at(close + 2) != 'X';
    }
    // Signal 0 only tests whether the process exists; EPERM means it exists but cannot be
    // signalled.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
#endif
}

QList<qint64> pidsInFile(const QString& path)
{
    QList<qint64> pids;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return pids;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        bool ok = false;
        const qint64 pid = line.trimmed().toLongLong(&ok);
        if (ok) {
            pids.append(pid);
        }
    }
    return pids;
}

QList<qint64> waitForPids(const QString& path, int count, int timeoutMs)
{
    (void)QTest::qWaitFor([&] { return pidsInFile(path).size() >= count; }, timeoutMs);
    return pidsInFile(path);
}

QList<qint64> stillRunning(const QList<qint64>& pids)
{
    QList<qint64> running;
    for (const qint64 pid : pids) {
        if (processRunning(pid)) {
            running.append(pid);
        }
    }
    return running;
}

} // namespace velmora::test
