// Output streaming of the command runner: a chatty build prints hundreds of megabytes, and the window
// must stay responsive meanwhile. Reports the throughput of execute() into a collecting callback next
// to cat of the same bytes to /dev/null, and the longest gap between 10 ms timer ticks while it runs.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include <benchmark/benchmark.h>

#include "core/command_util.h"
#include "core/process_wait.h"

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kBytes = 200LL * 1024 * 1024;

// 200 MiB of lines like those of a Gradle build, written once.
const QString& outputFile()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(u"build-output.txt"_s);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            qFatal("cannot write the benchmark input");
        }
        QByteArray block;
        for (int i = 0; block.size() < 1024 * 1024; ++i) {
            block += "> Task :app:compileDebugJavaWithJavac UP-TO-DATE (line " + QByteArray::number(i) +
                     ") Note: Some input files use unchecked or unsafe operations.\n";
        }
        block.truncate(1024 * 1024);
        for (qint64 written = 0; written < kBytes; written += block.size()) {
            out.write(block);
        }
        return file;
    }();
    return path;
}

// Counts the 10 ms ticks of the event loop and keeps the longest gap between two of them.
class TickWatch final
{
public:
    TickWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer,
                         [this] { m_longest = std::max(m_longest, m_sinceLast.restart()); });
        m_sinceLast.start();
        m_timer.start();
    }
    qint64 longestGapMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

void catToDevNull(benchmark::State& state)
{
    const QString input = outputFile();
    for (auto _ : state) {
        QProcess cat;
        cat.setStandardOutputFile(u"/dev/null"_s);
        cat.start(u"cat"_s, {input});
        cat.waitForFinished(-1);
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(kBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(catToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void executeIntoCallback(benchmark::State& state)
{
    const QString input = outputFile();
    qint64 longestGap = 0;
    qint64 collected = 0;
    qint64 largestPiece = 0;
    for (auto _ : state) {
        auto chars = std::make_shared<qint64>(0);
        auto largest = std::make_shared<qint64>(0);
        auto pieces = std::make_shared<QStringList>();
        auto collect = [chars, largest, pieces](const QString& piece) {
            *chars += piece.size();
            *largest = std::max<qint64>(*largest, piece.size());
            pieces->append(piece);
            if (pieces->size() > 4096) {
                pieces->clear(); // keep memory bounded; a log view keeps its own window
            }
        };
        QEventLoop loop;
        TickWatch ticks;
        auto run = [](velmora::OutputCallback callback, QString file, QEventLoop* done) -> QCoro::Task<> {
            velmora::CommandUtil& util = velmora::CommandUtil::getInstance();
            const QStringList arguments{file};
            velmora::ProcessPtr process = co_await util.execute(callback, u"cat"_s, arguments, u"/"_s);
            if (process) {
                co_await velmora::ProcessWait::finished(process);
            }
            util._stopExec(process);
            done->quit();
        };
        auto task = run(collect, input, &loop);
        loop.exec();
        longestGap = std::max(longestGap, ticks.longestGapMs());
        collected = *chars;
        largestPiece = std::max(largestPiece, *largest);
    }
    state.counters["MB/s"] =
        benchmark::Counter(static_cast<double>(kBytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longest_tick_gap_ms"] = static_cast<double>(longestGap);
    state.counters["largest_piece_KiB"] = static_cast<double>(largestPiece) / 1024.0;
    state.counters["chars_collected_M"] = static_cast<double>(collected) / 1e6;
}
BENCHMARK(executeIntoCallback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
