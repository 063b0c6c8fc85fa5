#pragma once

#include <QProcess>
#include <memory>

#include <QCoro/QCoroTask>

namespace velmora::ProcessWait {

// Starts the prepared process and completes once it runs (true) or has failed to start (false).
// Unlike a wait on QProcess::started alone, a failed start completes at once instead of after a time-out.
QCoro::Task<bool> start(std::shared_ptr<QProcess> process);

// Completes once the process has ended and its final output and finished() have been delivered.
QCoro::Task<> finished(std::shared_ptr<QProcess> process);

} // namespace velmora::ProcessWait
