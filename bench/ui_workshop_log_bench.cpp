// The workshop page while a job prints a million lines (about 100 MB):
//   ui_workshop_log_bench [lines] [--job-only]
// Runs the job through the stage runner and the command runner with the page shown, and side by side
// the same output through a pipe into `wc -l`. Prints the longest gap between 10 ms ticks of the event
// loop, the memory growth against the log's bytes, the pace of the view against `wc -l`, and then how
// long scrolling to points of the finished log and searching it take (left out with --job-only, for
// profiling the job alone). Searches run in slices: each prints the time until its result and the
// longest gap between 10 ms ticks meanwhile.
//   ui_workshop_log_bench --print-lines N   (the job's program: N lines of 100 bytes on stdout)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>

#include <sys/resource.h>

#include "core/command_util.h"
#include "core/process_wait.h"
#include "models/env/env_param_vm.h"
#include "models/workshop/exec_log_model.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/store_startup.h"
#include "ui/theme/app_theme.h"
#include "ui/work_shop/exec_log_view.h"
#include "ui/work_shop/work_shop_page.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Bytes per line, newline included. The format in printLines gives exactly this (7 digits + 92
// characters + newline), and logBytes in main relies on it.
constexpr int kLineBytes = 100;

int printLines(long count)
{
    // 100 bytes per line, written in large blocks like a chatty build.
    std::string block;
    // Twice the line length, so snprintf never truncates a line.
    char line[2 * kLineBytes];
    for (long i = 0; i < count; ++i) {
        std::snprintf(
            line, sizeof line,
            "%07ld > Task :app:compileReleaseJavaWithJavac Note: Some input files use unchecked or unsafe ops.\n",
            i % 10000000);
        block += line;
        // Writes whenever at least 64 KiB (1 << 16) has collected; the partial block left at the
        // end is written after the loop.
        if (block.size() >= 1 << 16) {
            std::fwrite(block.data(), 1, block.size(), stdout);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), stdout);
    // Exit status 0 only if the final flush of stdout succeeds.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Resident and peak resident memory of this process, in bytes.
struct Memory
{
    qint64 rss = 0;
    qint64 peak = 0;
};
// Reads VmRSS and VmHWM from the Linux /proc/self/status. The values there are in kB, hence ×
// 1024; if the file cannot be opened both stay 0.
Memory memory()
{
    QFile status(u"/proc/self/status"_s);
    Memory out;
    if (!status.open(QIODevice::ReadOnly)) {
        return out;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        // simplified() turns "VmRSS:     5120 kB" into "VmRSS: 5120 kB", so field 1 is "5120",
        // giving 5 242 880 bytes. A line with no second field yields empty text, which converts to
        // 0.
        const auto value = [&] { return line.simplified().split(' ').value(1).toLongLong() * 1024; };
        if (line.startsWith("VmRSS:")) {
            out.rss = value();
        } else if (line.startsWith("VmHWM:")) {
            out.peak = value();
        }
    }
    return out;
}

// CPU seconds this process has used; on a busy machine the wall clock says more about the others.
double cpuSeconds()
{
    // User plus system time of this process only; the printer and the wc pipeline are child
    // processes and are not counted.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One-minute load average, or -1 when getloadavg cannot give it.
double loadAverage()
{
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Stage body: runs this executable in --print-lines mode through CommandUtil, sends every output
// piece to the workshop's log, and stores the clock reading once the program has ended.
QCoro::Task<velmora::OrderExecuteResult> printingStage(velmora::WorkShopVm* vm, QString program, long lines,
                                                       qint64* outputDone, const QElapsedTimer* clock)
{
    velmora::CommandUtil& util = velmora::CommandUtil::getInstance();
    const velmora::OutputCallback sink = [vm](const velmora::OutputPiece& piece) { vm->addOutputLine(piece); };
    const QStringList arguments{u"--print-lines"_s, QString::number(lines)};
    const QString folder = QDir::tempPath();
    // Runs in the system temp folder. A null process means it did not start, and the stage then
    // fails.
    velmora::ProcessPtr process = co_await util.execute(sink, program, arguments, folder);
    if (!process) {
        co_return velmora::OrderExecuteResult::failure(u"cannot start the printer"_s);
    }
    co_await velmora::ProcessWait::finished(process);
    // outputDone is written only after the process has ended and been handed back to the runner;
    // main reads a non-negative outputDone as "all output produced".
    util._stopExec(process);
    *outputDone = clock->elapsed();
    co_return velmora::OrderExecuteResult::success(u"printed"_s);
}

void waitUntil(const std::function<bool()>& done)
{
    // Sleeps until something happens, as an application's loop does (spinning would take the CPU
    // from the job's program); the timer makes sure something does.
    QTimer wake;
    wake.start(20);
    // `done` is tested before any waiting, so a condition that already holds returns at once.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
}

struct SearchTime
{
    // Milliseconds from starting the step until its result has been painted.
    double wall = 0;
    // CPU milliseconds this process used over the same span.
    double cpu = 0;
    // Longest gap between 10 ms loop ticks during the step, in ms.
    qint64 gap = 0;
};

struct Spread
{
    // Sum of each jump's time divided by the jump count, so it needs no division at the end.
    double mean = 0;
    double max = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // The same binary is the job's program: with --print-lines it prints and exits before any Qt
    // object exists.
    if (argc >= 3 && qstrcmp(argv[1], "--print-lines") == 0) {
        return printLines(std::atol(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // atol yields 0 for text that is not a number.
    const long lines = argc >= 2 ? std::atol(argv[1]) : 1000000;
    const QString self = QCoreApplication::applicationFilePath();

    QTemporaryDir storeDir;
    if (!velmora::startStoresBlocking(storeDir.path()).ok()) {
        std::fprintf(stderr, "cannot open the stores\n");
        return 1;
    }
    using velmora::EnvConfigOperator;
    namespace Keys = velmora::EnvKeys;
    EnvConfigOperator::insertOrUpdate(Keys::envWorkspaceRootKey, storeDir.filePath(u"workspace"_s));
    EnvConfigOperator::insertOrUpdate(Keys::envAndroidKey, storeDir.filePath(u"sdk"_s));
    EnvConfigOperator::insertOrUpdate(Keys::pgyApiKey, u"bench"_s);
    EnvConfigOperator::insertOrUpdate(Keys::stageTaskExecuteMaxPeriod, u"60"_s);
    // No retries, so a failed stage is not run again.
    EnvConfigOperator::insertOrUpdate(Keys::stageTaskExecuteMaxRetryTimes, u"0"_s);

    velmora::WorkShopVm vm;
    velmora::EnvParamVm env;
    velmora::AppTheme theme;
    velmora::WorkShopPage page(vm, env, theme);
    page.resize(1400, 900);
    page.show();
    // The window must exist and be exposed before measuring, so the view paints during the job.
    waitUntil([&] { return page.windowHandle() != nullptr && page.windowHandle()->isExposed(); });
    if (page.gateShown()) {
        std::fprintf(stderr, "the page is not shown\n");
        return 1;
    }
    velmora::ExecLogView& view = *page.logView();
    const velmora::ExecLogModel& model = view.model();
    QCoreApplication::processEvents();
    // Baseline taken after the page's first paint, so later growth is charged to the job.
    const Memory before = memory();

    QElapsedTimer clock;
    // -1 means "not yet"; each is set once to a reading of `clock`, in ms.
    qint64 outputDone = -1;
    qint64 viewDone = -1;
    qint64 wcDone = -1;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer ticks;
    ticks.setInterval(10);
    // Each 10 ms tick stores the time since the previous one. The largest value is the longest
    // time the loop was held; a free loop stays near 10.
    QObject::connect(&ticks, &QTimer::timeout, &ticks, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    vm.setTaskStageList({std::make_shared<velmora::TaskStage>(
        u"打印日志"_s, [&] { return printingStage(&vm, self, lines, &outputDone, &clock); })});
    QProcess wc;
    QObject::connect(&wc, &QProcess::finished, &wc, [&] { wcDone = clock.elapsed(); });

    const double cpuBefore = cpuSeconds();
    const double loadBefore = loadAverage();
    clock.start();
    sinceTick.start();
    ticks.start();
    // The shell pipes this same binary into wc -l, started with the job so both produce the same
    // output at the same time. The path is single-quoted for the shell.
    wc.start(u"sh"_s, {u"-c"_s, u"'%1' --print-lines %2 | wc -l"_s.arg(self).arg(lines)});
    bool runEnded = false;
    // The coroutine lambda is called at once. `run` must outlive the schedule, and the wait below
    // does not return before runEnded is set.
    auto run = [](velmora::WorkShopVm* workshop, bool* ended) -> QCoro::Task<> {
        co_await workshop->startSchedule();
        *ended = true;
    }(&vm, &runEnded);
    waitUntil([&] {
        // The view counts as done at the first check where the program has ended and the model has
        // no pending lines left.
        if (outputDone >= 0 && viewDone < 0 && !model.hasPending()) {
            viewDone = clock.elapsed();
        }
        return viewDone >= 0 && wcDone >= 0 && runEnded;
    });
    ticks.stop();
    // CPU time covers the whole job up to the point where all three conditions held.
    const double cpuUsed = cpuSeconds() - cpuBefore;
    QCoreApplication::processEvents();
    const Memory after = memory();

    // 1 000 000 lines × 100 bytes = 100 MB.
    const qint64 logBytes = static_cast<qint64>(lines) * kLineBytes;
    // Size of the text the workshop keeps in its log, to compare with the total memory growth.
    const qint64 heldBytes = vm.execLog().bytes().size();
    const QByteArray counted = wc.readAllStandardOutput().trimmed();
    std::printf("job of %ld lines (%.1f MB) with the page shown\n", lines, logBytes / 1e6);
    std::printf("  rows in the view                     %d (log entries %lld)\n", model.rowCount(),
                static_cast<long long>(vm.execLog().size()));
    std::printf("  longest gap between 10 ms ticks      %lld ms\n", static_cast<long long>(longestGap));
    // Lines per second from the view time: 1 000 000 lines in 4 s gives 250 000 lines/s.
    std::printf("  output into the view                 %.2f s (%.0f lines/s)\n", viewDone / 1000.0,
                lines / (viewDone / 1000.0));
    std::printf("  same output into wc -l (%s lines)   %.2f s (%.0f lines/s)\n", counted.constData(), wcDone / 1000.0,
                lines / (wcDone / 1000.0));
    // Above 1 the view kept pace better than wc; wc at 2 s and the view at 4 s gives 0.50.
    std::printf("  pace of the view against wc -l       %.2f x\n", static_cast<double>(wcDone) / viewDone);
    std::printf("  CPU time of this process for the job %.2f s (load average %.1f at the start, 2 cores)\n", cpuUsed,
                loadBefore);
    std::printf("  memory growth (resident)             %.1f MB = %.2f x the log's bytes\n",
                (after.rss - before.rss) / 1e6, static_cast<double>(after.rss - before.rss) / logBytes);
    // Peak minus the starting resident size, so a transient spike during the job shows even if
    // memory was released later.
    std::printf("  memory growth (peak resident)        %.1f MB = %.2f x the log's bytes\n",
                (after.peak - before.rss) / 1e6, static_cast<double>(after.peak - before.rss) / logBytes);
    std::printf("  of which the workshop's own log text %.1f MB (UTF-8)\n", heldBytes / 1e6);

    // Recognised only as the second argument, so a line count must come before it.
    if (argc >= 3 && qstrcmp(argv[2], "--job-only") == 0) {
        return 0;
    }
    // Reading the finished log.
    QTableView* list = view.list();
    QScrollBar* bar = list->verticalScrollBar();
    // Fixed seed, so every run jumps to the same sequence of targets.
    QRandomGenerator random(7);
    Spread scroll;
    constexpr int kJumps = 50;
    for (int i = 0; i < kJumps; ++i) {
        // bounded(maximum + 1) draws from 0 to maximum inclusive.
        const int target = static_cast<int>(random.bounded(bar->maximum() + 1));
        QElapsedTimer t;
        t.start();
        bar->setValue(target);
        // A direct repaint paints at once, so the timing includes the paint of the new rows.
        list->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        scroll.mean += ms / kJumps;
        scroll.max = std::max(scroll.max, ms);
    }
    std::printf("reading the finished log\n");
    std::printf("  scroll to a random point and paint   mean %.2f ms, max %.2f ms (%d jumps)\n", scroll.mean,
                scroll.max, kJumps);

    struct Search
    {
        const char* what;
        QString needle;
    };
    // The first needle is the line number lines − 2 padded to seven digits: for a million lines
    // that is "0999998 > task". Lines say "Task", so it matches only when case is ignored.
    const Search searches[] = {
        {"a line near the end, from the top", u"%1 > task"_s.arg(lines - 2, 7, 10, QChar(u'0'))},
        {"absent text, case ignored", u"no such text"_s},
        {"absent text, exact case", u"No Such Text"_s},
        {"a common word", u"unchecked"_s},
        {"absent text with a letter beyond ASCII", u"no such école"_s},
    };
    QElapsedTimer sinceSearchTick;
    qint64 searchGap = 0;
    QTimer searchTicks;
    searchTicks.setInterval(10);
    QObject::connect(&searchTicks, &QTimer::timeout, &searchTicks,
                     [&] { searchGap = std::max(searchGap, sinceSearchTick.restart()); });
    // Runs one search step, then the event loop until its result; the time to the result and the
    // longest stall of the loop meanwhile.
    const auto timed = [&](const std::function<void()>& start) {
        // Gap and tick timer restart for each step, so one step's stalls are not charged to the
        // next.
        searchGap = 0;
        sinceSearchTick.start();
        searchTicks.start();
        QElapsedTimer t;
        t.start();
        const double cpuStart = cpuSeconds();
        start();
        // Waits for the view to leave its searching state, however many slices the search takes.
        waitUntil([&] { return !view.searching(); });
        list->viewport()->repaint();
        const double ms = t.nsecsElapsed() / 1e6;
        const double cpuMs = (cpuSeconds() - cpuStart) * 1000;
        searchTicks.stop();
        // The time since the last tick is taken too, so a stall at the end that no tick
        // interrupted is still counted.
        return SearchTime{ms, cpuMs, std::max(searchGap, sinceSearchTick.elapsed())};
    };
    std::printf("  search (time to the result, CPU time of it; longest loop gap meanwhile)\n");
    for (const Search& search : searches) {
        // Each search starts from the top with an empty box, so earlier results do not shorten it.
        bar->setValue(0);
        view.searchBox()->clear();
        QCoreApplication::processEvents();
        const auto typed = timed([&] { view.searchBox()->setText(search.needle); });
        // findNext is timed separately, starting after the typed search has finished.
        const auto next = timed([&] { view.findNext(); });
        std::printf("  %-38s %6.1f ms (CPU %5.1f, gap %3lld ms), next %6.1f ms (CPU %5.1f, gap %3lld ms) (%s)\n",
                    search.what, typed.wall, typed.cpu, static_cast<long long>(typed.gap), next.wall, next.cpu,
                    static_cast<long long>(next.gap), view.currentMatch() ? "found" : "none");
    }
    return 0;
}
