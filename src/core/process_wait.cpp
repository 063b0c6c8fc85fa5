/*
 * Turns QProcess state changes into awaitable coroutine steps for starting a process and waiting
 * for its end. StateAwaiter completes at once when its predicate already holds for the current
 * state. Otherwise it connects to stateChanged, disconnects at the first state that satisfies the
 * predicate, and resumes the coroutine from a zero-delay timer. start() records whether started()
 * fired, calls onCreated right after QProcess::start when a process id exists, and then waits for
 * the process to leave Starting. finished() waits for NotRunning.
 */
#include "core/process_wait.h"

#include <QTimer>
#include <coroutine>

namespace velmora::ProcessWait {

namespace {

// Suspends until the process's state satisfies the predicate. The coroutine resumes from a zero timer,
// after the emission that changed the state (and the signals that follow it, such as finished()) is over.
class StateAwaiter final
{
public:
    using Predicate = bool (*)(QProcess::ProcessState);

    StateAwaiter(QProcess* process, Predicate done) : m_process(process), m_done(done) {}

    bool await_ready() const noexcept { return m_done(m_process->state()); }

    void await_suspend(std::coroutine_handle<> waiting)
    {
        // The connection sits behind a shared pointer so the slot can disconnect itself; states
        // that fail the predicate are ignored, so the coroutine resumes once.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(m_process, &QProcess::stateChanged, m_process,
                                       [connection, waiting, done = m_done](QProcess::ProcessState state) {
                                           if (!done(state)) {
                                               return;
                                           }
                                           QObject::disconnect(*connection);
                                           QTimer::singleShot(0, [waiting] { waiting.resume(); });
                                       });
    }

    void await_resume() const noexcept {}

private:
    QProcess* m_process;
    Predicate m_done;
};

} // namespace

QCoro::Task<bool> start(std::shared_ptr<QProcess> process, std::function<void()> onCreated)
{
    // Shared with the slot; a process that goes from Starting straight to NotRunning never sets
    // it, so start() yields false.
    auto started = std::make_shared<bool>(false);
    const QMetaObject::Connection connection =
        QObject::connect(process.get(), &QProcess::started, process.get(), [started] { *started = true; });
    process->start(QIODevice::ReadWrite);
    if (onCreated && process->state() != QProcess::NotRunning && process->processId() > 0) {
        onCreated();
    }
    co_await StateAwaiter(process.get(), [](QProcess::ProcessState state) { return state != QProcess::Starting; });
    QObject::disconnect(connection);
    co_return *started;
}

QCoro::Task<> finished(std::shared_ptr<QProcess> process)
{
    co_await StateAwaiter(process.get(), [](QProcess::ProcessState state) { return state == QProcess::NotRunning; });
}

} // namespace velmora::ProcessWait
