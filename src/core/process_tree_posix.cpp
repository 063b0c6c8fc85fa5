// Process trees on Linux and macOS: every command leads a session of its own, so its process group
// holds the command and everything it starts. A process that makes a session of its own (a Gradle
// daemon) leaves the group; on Linux it is still found by a marker in its environment, which every
// descendant inherits. macOS has no /proc to find it by, so there only the group is ended.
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

#ifdef Q_OS_LINUX
#include <QProcessEnvironment>
#include <cstdlib>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/gradle_daemon_choice.h"
#endif

namespace velmora {

namespace {

#ifdef F_SETPIPE_SZ
constexpr int kOutputPipeBytes = 256 * 1024;
#endif

// The groups that may still hold processes, in fixed lock-free slots (0: free), so that the signal
// handler can read them.
constexpr std::size_t kSlots = 256;
std::array<std::atomic<pid_t>, kSlots> g_groups{};

#ifdef Q_OS_LINUX
// Beside each slot: the serial of its tree's marker and whether a Gradle daemon of it is spared, for
// endAllNow(). Written before the slot's group is.
std::array<std::atomic<quint64>, kSlots> g_serials{};
std::array<std::atomic<bool>, kSlots> g_keepDaemon{};
#endif

int claimSlot(pid_t group, quint64 serial, bool keepDaemon)
{
    for (std::size_t i = 0; i < kSlots; ++i) {
        pid_t free = 0;
        if (g_groups[i].load() != 0) {
            continue;
        }
#ifdef Q_OS_LINUX
        g_serials[i].store(serial);
        g_keepDaemon[i].store(keepDaemon);
#else
        (void)serial;
        (void)keepDaemon;
#endif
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

#ifdef Q_OS_LINUX
// Every command gets VELMORA_TREE=<our pid>-<serial>; the serial tells the trees of this program apart,
// the pid those of other instances.
constexpr char kMarkerName[] = "VELMORA_TREE";
// Bounds of a scan of /proc: entries looked at, and bytes read of one environment or command line.
constexpr int kMaxProcEntries = 1 << 17;
constexpr qsizetype kMaxProcFileBytes = 1 << 20;

quint64 nextSerial()
{
    static quint64 serial = 0;
    return ++serial;
}

QByteArray markerValue(quint64 serial)
{
    return QByteArray::number(static_cast<qint64>(::getpid())) + '-' + QByteArray::number(serial);
}

struct Mark
{
    QByteArray entry; // "VELMORA_TREE=<value>", as it stands in /proc/<pid>/environ
    bool keepDaemon = false;
};

Mark markOf(quint64 serial, bool keepDaemon)
{
    return {QByteArray(kMarkerName) + '=' + markerValue(serial), keepDaemon};
}

QByteArray readProcFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    QByteArray data;
    std::array<char, 8192> buffer{};
    while (data.size() < kMaxProcFileBytes) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got <= 0) {
            break;
        }
        data.append(buffer.data(), got);
    }
    ::close(fd);
    return data;
}

// Whether the NUL-separated block holds exactly this entry.
bool holdsEntry(const QByteArray& block, const QByteArray& entry)
{
    qsizetype begin = 0;
    while (begin < block.size()) {
        qsizetype end = block.indexOf('\0', begin);
        if (end < 0) {
            end = block.size();
        }
        if (QByteArrayView(block).sliced(begin, end - begin) == entry) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

// Signals every process of this user, other than this one, that carries one of the marks; a Gradle
// daemon is spared where its mark says so. Processes that end meanwhile are skipped. Gives how many
// were signalled.
int signalMarked(const std::vector<Mark>& marks, int signo)
{
    if (marks.empty()) {
        return 0;
    }
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    const uid_t user = ::geteuid();
    const pid_t self = ::getpid();
    int signalled = 0;
    for (int seen = 0; seen < kMaxProcEntries; ++seen) {
        const dirent* item = ::readdir(proc);
        if (item == nullptr) {
            break;
        }
        char* rest = nullptr;
        const long pid = std::strtol(item->d_name, &rest, 10);
        if (pid <= 0 || *rest != '\0' || pid == self) {
            continue;
        }
        const QByteArray base = "/proc/" + QByteArray(item->d_name);
        struct stat owner = {};
        if (::stat(base.constData(), &owner) != 0 || owner.st_uid != user) {
            continue;
        }
        const QByteArray environment = readProcFile(base + "/environ");
        for (const Mark& mark : marks) {
            if (!holdsEntry(environment, mark.entry)) {
                continue;
            }
            if (!(mark.keepDaemon && readProcFile(base + "/cmdline").contains(kGradleDaemonClass)) &&
                ::kill(static_cast<pid_t>(pid), signo) == 0) {
                ++signalled;
            }
            break;
        }
    }
    ::closedir(proc);
    return signalled;
}

// The marks of the trees in the slots.
std::vector<Mark> liveMarks()
{
    std::vector<Mark> marks;
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (g_groups[i].load() > 0 && g_serials[i].load() != 0) {
            marks.push_back(markOf(g_serials[i].load(), g_keepDaemon[i].load()));
        }
    }
    return marks;
}
#endif

bool groupAlive(pid_t group)
{
    return ::kill(-group, 0) == 0 || errno == EPERM;
}

// Only the groups: reading /proc is no work for a signal handler, so a detached process (a Gradle
// daemon) outlives a death by signal.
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
    quint64 serial = 0;      // of the marker in its environment; 0 without one
    bool keepDaemon = false; // a Gradle daemon it starts outlives it
};

namespace {

// Signals the processes that left the tree's group; none where there is no /proc.
int signalDetached(const ProcessTree::Native& tree, int signo)
{
#ifdef Q_OS_LINUX
    return tree.serial != 0 ? signalMarked({markOf(tree.serial, tree.keepDaemon)}, signo) : 0;
#else
    (void)tree;
    (void)signo;
    return 0;
#endif
}

} // namespace

void ProcessTree::prepare(QProcess& process, const Invocation& invocation)
{
    process.setArguments(invocation.arguments);
    // In the child between fork and exec. Without a controlling terminal a tool that would ask on the
    // terminal (git for a password) fails at once instead of stopping in the background.
    process.setChildProcessModifier([] {
        ::setsid();
#ifdef F_SETPIPE_SZ
        // Output pipes of 256 KiB instead of 64: a chatty build then fills the pipe in a quarter of
        // the wake-ups, which on a busy machine cost more than reading the bytes. Where the limit
        // forbids it, or an output is no pipe, the call fails and nothing changes.
        for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            ::fcntl(fd, F_SETPIPE_SZ, kOutputPipeBytes);
        }
#endif
    });
#ifdef Q_OS_LINUX
    QProcessEnvironment environment = process.processEnvironment();
    if (environment.isEmpty()) {
        environment = QProcessEnvironment::systemEnvironment();
    }
    environment.insert(QString::fromLatin1(kMarkerName), QString::fromLatin1(markerValue(nextSerial())));
    process.setProcessEnvironment(environment);
#endif
}

std::shared_ptr<ProcessTree> ProcessTree::adopt(QProcess& process)
{
    installSignalHandlers();
    auto native = std::make_unique<Native>();
    native->leader = static_cast<pid_t>(process.processId());
#ifdef Q_OS_LINUX
    const QProcessEnvironment environment = process.processEnvironment();
    const QString marker = environment.value(QString::fromLatin1(kMarkerName));
    if (marker.section(u'-', 0, 0).toLongLong() == ::getpid()) {
        native->serial = marker.section(u'-', 1).toULongLong();
    }
    // The working folder is the project's for a Gradle build.
    native->keepDaemon = native->serial != 0 && userKeepsGradleDaemon(process.workingDirectory(), environment);
#endif
    // Taken as soon as the process exists; its setsid() may still be to come, see end().
    native->slot = native->leader > 0 ? claimSlot(native->leader, native->serial, native->keepDaemon) : -1;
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
    const bool alone = !group && ::kill(leader, SIGTERM) == 0;
    // Also after the command itself has ended: what it started in a session of its own may live on.
    const int detached = signalDetached(n, SIGTERM);
    if (!group && !alone && detached == 0) {
        releaseSlot(slot, leader);
        return;
    }
    const auto killRest = [leader, slot, tree = n] {
        ::kill(-leader, SIGKILL);
        signalDetached(tree, SIGKILL);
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
#ifdef Q_OS_LINUX
    const std::vector<Mark> marks = liveMarks();
    signalMarked(marks, SIGTERM);
#endif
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
#ifdef Q_OS_LINUX
    signalMarked(marks, SIGKILL);
#endif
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
