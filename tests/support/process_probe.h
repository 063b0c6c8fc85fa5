#pragma once

#include <QList>
#include <QString>

namespace velmora::test {

// True while the process exists and has not ended (a zombie waiting to be reaped counts as ended).
bool processRunning(qint64 pid);

// The process ids listed one per line in the file; empty when it cannot be read.
QList<qint64> pidsInFile(const QString& path);

// Waits until the file lists at least count process ids and gives them; fewer when the time ran out.
QList<qint64> waitForPids(const QString& path, int count, int timeoutMs);

// The ids of the processes that are still running.
QList<qint64> stillRunning(const QList<qint64>& pids);

} // namespace velmora::test
