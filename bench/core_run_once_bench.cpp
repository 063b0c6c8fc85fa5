// A chatty command's output through the command runner, for bench/run.sh to time next to
// `cat FILE | wc -l`: runs `cat FILE` with execute(), counts the bytes the callback receives as
// UTF-8, as the workshop log and the collected output of a command take them (each piece comes
// trimmed, so lines cannot be counted exactly), and prints the count and the longest gap between
// 10 ms ticks of the event loop meanwhile.
// Run: core_run_once_bench FILE
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <memory>

#include <QCoro/QCoroTask>

#include "core/command_util.h"
#include "core/process_wait.h"

namespace {

using namespace velmora;

QCoro::Task<> run(OutputCallback callback, QString file)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString program = QStringLiteral("cat");
    const QString workDir = QStringLiteral("/");
    const QStringList arguments{file};
    ProcessPtr process = co_await util.execute(callback, program, arguments, workDir);
    if (process) {
        co_await ProcessWait::finished(process);
    }
    util._stopExec(process);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        QTextStream(stderr) << "usage: " << app.arguments().value(0) << " FILE\n";
        return 2;
    }
    auto bytes = std::make_shared<qint64>(0);
    const OutputCallback count = [bytes](const OutputPiece& piece) { *bytes += piece.utf8().size(); };

    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &tick, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    tick.start();

    QCoro::waitFor(run(count, app.arguments()[1]));
    QTextStream(stdout) << *bytes << ' ' << longestGap << '\n';
    return 0;
}
