// Process trees on Linux and macOS: every command leads a session of its own, so its process group
// holds the command and everything it starts (unless one of them makes a session of its own).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <initializer_list>

#include <signal.h>
#include <unistd.h>

#include "core/process_tree.h"
#include "core/timings.h"

namespace velmora {

namespace {

// The groups that may still hold processes, in fixed lock-free slots (0: free), so that the signal
// handler can read them.
constexpr std::size_t kSlots = 256;
std::array<std::atomic<pid_t>, kSlots> g_groups{};

int claimSlot(pid_t group)
{
    for (std::size_t i = 0; i < kSlots; ++i) {
        pid_t free = 0;
        if (g_groups[i].compare_exchange_strong(free, group)) {
            return static_cast<int>(i);
        }
    }
    // More than kSlots live trees: the tree is still ended by end(), only not by a signal.
    return -1;
}

void releaseSlot(int slot, pid_t group)
{
    if (slot >= 0) {
        pid_t expected = group;
        g_groups[static_cast<std::size_t>(slot)].compare_exchange_strong(expected, 0);
    }
}

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

extern "C" void endTreesAndDie(int signo)
{
    for (std::atomic<pid_t>& slot : g_groups) {
        const pid_t group = slot.load();
        if (group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
    ::signal(signo, SIG_DFL);
    ::raise(signo);
}

// Commands no longer share the terminal's process group, so Ctrl-C, a closed terminal or a terminate
// signal would end this program and leave its commands running. Signals with a handler of the
// program's own (or ignored ones) are left alone.
void installSignalHandlers()
{
    static const bool installed = [] {
        for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction current = {};
            if (::sigaction(signo, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
                current.sa_handler != SIG_DFL) {
                continue;
            }
            struct sigaction handler = {};
            handler.sa_handler = endTreesAndDie;
            sigemptyset(&handler.sa_mask);
            ::sigaction(signo, &handler, nullptr);
        }
        return true;
    }();
    (void)installed;
}

} // namespace

struct ProcessTree::Native
{
    pid_t leader = 0; // also the id of its process group
    int slot = -1;
    bool ended = false;
};

void ProcessTree::prepare(QProcess& process, const Invocation& invocation)
{
    process.setArguments(invocation.arguments);
    // In the child between fork and exec. Without a controlling terminal a tool that would ask on the
    // terminal (git for a password) fails at once instead of stopping in the background.
    process.setChildProcessModifier([] { ::setsid(); });
}

std::shared_ptr<ProcessTree> ProcessTree::adopt(QProcess& process)
{
    installSignalHandlers();
    auto native = std::make_unique<Native>();
    native->leader = static_cast<pid_t>(process.processId());
    // Taken as soon as the process exists; its setsid() may still be to come, see end().
    native->slot = native->leader > 0 ? claimSlot(native->leader) : -1;
    return std::shared_ptr<ProcessTree>(new ProcessTree(std::move(native)));
}

ProcessTree::ProcessTree(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

ProcessTree::~ProcessTree()
{
    end();
}

void ProcessTree::end()
{
    Native& n = *m_native;
    if (n.ended) {
        return;
    }
    n.ended = true;
    const pid_t leader = n.leader;
    const int slot = n.slot;
    if (leader <= 0) {
        return;
    }
    // A process stopped right after its fork may not lead its group yet; then it is signalled alone
    // (before its program runs, the terminate signal ends it).
    const bool group = ::kill(-leader, SIGTERM) == 0;
    if (!group && ::kill(leader, SIGTERM) != 0) {
        releaseSlot(slot, leader);
        return;
    }
    const auto killRest = [leader, slot] {
        ::kill(-leader, SIGKILL);
        releaseSlot(slot, leader);
    };
    if (QCoreApplication::instance() == nullptr) {
        killRest();
        return;
    }
    // A process that ignores the terminate signal, or takes too long over it, is killed.
    QTimer::singleShot(timings().processStopGrace, QCoreApplication::instance(), killRest);
}

void ProcessTree::endAllNow()
{
    for (std::atomic<pid_t>& slot : g_groups) {
        if (const pid_t group = slot.load(); group > 0) {
            ::kill(-group, SIGTERM);
        }
    }
    const auto anyAlive = [] {
        for (std::atomic<pid_t>& slot : g_groups) {
            if (const pid_t group = slot.load(); group > 0 && groupAlive(group)) {
                return true;
            }
        }
        return false;
    };
    QElapsedTimer waited;
    waited.start();
    while (anyAlive() && waited.elapsed() < timings().processStopGrace.count()) {
        ::usleep(10000);
    }
    for (std::atomic<pid_t>& slot : g_groups) {
        if (const pid_t group = slot.exchange(0); group > 0) {
            ::kill(-group, SIGKILL);
        }
    }
}

int ProcessTree::liveCount()
{
    int count = 0;
    for (const std::atomic<pid_t>& slot : g_groups) {
        count += slot.load() > 0 ? 1 : 0;
    }
    return count;
}

} // namespace velmora
