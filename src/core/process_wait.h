#pragma once

#include <QProcess>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

namespace velmora::ProcessWait {

// Starts the prepared process and completes once it runs (true) or has failed to start (false).
// Unlike a wait on QProcess::started alone, a failed start completes at once instead of after a time-out.
// onCreated runs synchronously as soon as the process exists (its id is known), before it is known
// whether its program runs, so that nothing can happen to it unseen in between.
QCoro::Task<bool> start(std::shared_ptr<QProcess> process, std::function<void()> onCreated = {});

// Completes once the process has ended and its final output and finished() have been delivered.
QCoro::Task<> finished(std::shared_ptr<QProcess> process);

} // namespace velmora::ProcessWait
