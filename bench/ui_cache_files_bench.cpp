// One batch of the cache-files page against a real web server:
//   ui_cache_files_bench <host> <path> <save folder>
// Shows the page offscreen, presses its main button and waits for the batch to end, then prints one
// line: files, bytes, wall-clock seconds, throughput, the peak memory growth of the process, and the
// longest gap between 5 ms ticks of the event loop (how long the page could not answer). Exits 1 when
// a file failed or its size differs from the server's. bench/cache_files_bench.sh starts the server
// and runs this next to `curl --parallel`.
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "models/cache_files/cache_files_vm.h"
#include "ui/cash_files/cache_files_page.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Resident and peak resident memory of this process in KiB, from /proc.
qint64 statusKiB(const char* field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: ui_cache_files_bench <host> <path> <save folder>\n");
        return 2;
    }
    // Never the user's preferences.
    QTemporaryDir preferences;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, preferences.path());
    qInstallMessageHandler(&quietMessages);

    velmora::CacheFilesVm vm;
    velmora::CacheFilesPage page(vm);
    page.resize(1280, 800);
    page.show();
    vm.hostController().setText(args.at(1));
    vm.pathController().setText(args.at(2));
    vm.saveFolderController().setText(args.at(3));
    QApplication::processEvents();

    QElapsedTimer tick;
    qint64 maxGapMs = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] { maxGapMs = std::max(maxGapMs, tick.restart() - 5); });

    const qint64 rssBefore = statusKiB("VmRSS:");
    QElapsedTimer wall;
    wall.start();
    tick.start();
    probe.start();
    page.mainButton()->click();
    bool started = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        started = started || vm.downloading();
        if ((started && !vm.downloading()) || (!vm.listing() && !vm.downloading() && wall.elapsed() > 10000)) {
            QApplication::quit();
        }
    });
    watch.start();
    QApplication::exec();
    const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    probe.stop();

    qint64 bytes = 0;
    int files = 0;
    QDirIterator it(args.at(3), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        bytes += QFileInfo(it.next()).size();
        ++files;
    }
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    std::printf("velmora: files=%d/%d failed=%d MiB=%.0f seconds=%.2f MiB/s=%.0f peak_rss_growth_MiB=%.1f "
                "max_event_loop_gap_ms=%lld\n",
                files, vm.totalCount(), vm.failedCount(), mib, seconds, mib / seconds,
                static_cast<double>(statusKiB("VmHWM:") - rssBefore) / 1024.0, static_cast<long long>(maxGapMs));
    return vm.totalCount() > 0 && vm.failedCount() == 0 && files == vm.totalCount() ? 0 : 1;
}
