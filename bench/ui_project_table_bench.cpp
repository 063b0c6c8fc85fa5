// The project manager page with many projects: ui_project_table_bench [projects] [entries per project]
// (2000 and 50 by default). Fills a fresh store in a temporary folder, then prints how long the event
// loop is held by opening the page, by turning pages, by a progress report of the running job and by
// a redraw of the page (the workshop notifies for every log line), and what a progress report repaints.
// Debug output is dropped while measuring; its formatting still counts.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "core/command_util.h"
#include "core/timings.h"
#include "models/env/env_param_vm.h"
#include "models/project/project_entity_data_source.h"
#include "models/project/project_page_proxy.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/store_startup.h"
#include "ui/project_manager/project_cells.h"
#include "ui/project_manager/project_manager_page.h"
#include "ui/project_manager/project_table_view.h"
#include "ui/theme/app_theme.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the event loop until `done` holds or the time is up; a bounded wait.
template <class Predicate> bool waitFor(Predicate done, int timeoutMs)
{
    // `done` is checked before any events are processed, so a predicate that already holds returns
    // true at once; false means the limit passed while `done` was still false.
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        // Each round handles events for at most 20 ms and then sleeps 2 ms, so a predicate that
        // never holds just runs the loop for the whole limit without spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Debug and info text is swallowed; warnings, criticals and fatals still reach stderr, one message
// per line.
void dropDebug(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

// Durations of one measured action, in milliseconds, printed as run count, median and maximum.
struct Figures
{
    QList<double> ms;

    // nsecsElapsed / 1e6 keeps sub-millisecond precision: 1 234 567 ns is stored as 1.234567 ms.
    void add(const QElapsedTimer& timer) { ms.append(timer.nsecsElapsed() / 1e6); }
    void print(const char* what) const
    {
        // Sorts a copy so print stays const. The median is the element at size/2: for 5 runs the
        // third smallest, and for 40 runs index 20, the upper of the two middle values.
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        std::printf("%-34s runs %3lld  median %7.2f ms  max %7.2f ms\n", what, static_cast<long long>(sorted.size()),
                    sorted.at(sorted.size() / 2), sorted.last());
    }
};

// Counts paint events of the widgets it watches.
class PaintCounter final : public QObject
{
public:
    // Paint events that reached the table viewport.
    int viewportPaints = 0;
    // Paint events that reached any other watched object, here only the ring cell.
    int ringPaints = 0;
    // Union of every viewport paint rectangle, so the report gives the smallest box that holds all
    // repainted areas.
    QRect viewportPainted;
    // Must be set before the filter is installed, or viewport paints would be counted as ring
    // paints.
    QObject* viewport = nullptr;

protected:
    // Returns false for every event, so the watched widgets still receive and handle their paint
    // events.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == viewport) {
                ++viewportPaints;
                viewportPainted |= static_cast<QPaintEvent*>(event)->rect();
            } else {
                ++ringPaints;
            }
        }
        return false;
    }
};

// Writes one record per project through ProjectRecordOperator, each with `entries` history
// entries, so the fill time grows with projects × entries.
void fillStore(int projects, int entries)
{
    // Base timestamp in milliseconds. Entry e of project p gets start + p*1000 + e, so project 3,
    // entry 7 gets start + 3007; times stay distinct while entries stay below 1000.
    const std::int64_t start = 1'700'000'000'000;
    for (int p = 0; p < projects; ++p) {
        auto record = std::make_shared<velmora::ProjectRecordEntity>(
            u"project-%1"_s.arg(p), u"https://git.example.test/team/project-%1.git"_s.arg(p), u"main"_s);
        record->projectDesc = u"描述"_s;
        // Even-numbered projects are marked as passing the pre-check and get three assemble
        // orders; odd ones keep none.
        record->preCheckOk = p % 2 == 0;
        if (record->preCheckOk) {
            record->assembleOrdersStr = u"assembleDevDebug\nassembleDevRelease\nassembleProdRelease\n"_s;
        }
        QList<velmora::JobHistoryEntityPtr> history;
        for (int e = 0; e < entries; ++e) {
            history.append(std::make_shared<velmora::JobHistoryEntity>(
                true, u"{\"buildName\":\"demo\",\"buildVersion\":\"1.0.%1\"}"_s.arg(e), start + p * 1000 + e,
                e < entries - 1, nullptr, std::nullopt, u"打包"_s));
        }
        record->jobHistoryList = history;
        // One insert per project, with the whole history already attached.
        velmora::ProjectRecordOperator::insert(record);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Without a display the bench runs on the offscreen platform; a QT_QPA_PLATFORM already set
    // wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // toInt yields 0 for text that is not a number, so a bad argument gives zero projects, not the
    // default.
    const int projects = args.size() > 1 ? args.at(1).toInt() : 2000;
    const int entries = args.size() > 2 ? args.at(2).toInt() : 50;
    // Holds the stores, the git script and the workspace, and is removed when `dir` is destroyed
    // as main returns.
    QTemporaryDir dir;
    if (!velmora::startStoresBlocking(dir.path()).ok()) {
        std::fprintf(stderr, "cannot open the stores\n");
        return 1;
    }
    // Installed after the stores open, so messages from opening them still print in full.
    qInstallMessageHandler(dropDebug);
    QElapsedTimer filling;
    filling.start();
    fillStore(projects, entries);
    std::printf("%d projects x %d history entries stored in %.1f s\n", projects, entries, filling.nsecsElapsed() / 1e9);

    // A stand-in git that waits keeps the running job in its clone stage.
    const QString git = dir.filePath(u"git"_s);
    QFile script(git);
    if (!script.open(QIODevice::WriteOnly)) {
        return 1;
    }
    script.write("#!/bin/sh\nexec sleep 120\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    velmora::EnvConfigOperator::insertOrUpdate(velmora::EnvKeys::envGitKey, git);
    velmora::EnvConfigOperator::insertOrUpdate(velmora::EnvKeys::envWorkspaceRootKey, dir.filePath(u"ws"_s));
    // No retries, so the job's stage runs once.
    velmora::EnvConfigOperator::insertOrUpdate(velmora::EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
    // A short queue poll lets the workshop pick up the enqueued job soon after enqueue.
    velmora::timings().queuePollInterval = std::chrono::milliseconds(20);

    velmora::WorkShopVm workshop;
    velmora::EnvParamVm env;
    velmora::AppTheme theme;

    Figures opening;
    std::unique_ptr<velmora::ProjectManagerPage> page;
    // The previous page is destroyed before the timer starts, so destruction is not part of the
    // opening time.
    for (int run = 0; run < 5; ++run) {
        page.reset();
        QElapsedTimer timer;
        timer.start();
        page = std::make_unique<velmora::ProjectManagerPage>(workshop, env, theme);
        page->resize(1500, 900);
        page->show();
        // One pass of the event loop; the figure covers construction, resize, show and the events
        // they queued.
        QCoreApplication::processEvents();
        opening.add(timer);
        // Expects a full page of 10 rows, so the store must hold at least 10 projects.
        if (page->table()->model()->rowCount() != 10) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
    }

    Figures reload;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        page->dataSource().init();
        QCoreApplication::processEvents();
        reload.add(timer);
    }

    Figures paging;
    const int pages = page->pageProxy().pageCount();
    for (int step = 0; step < 40; ++step) {
        QElapsedTimer timer;
        timer.start();
        // (step*37) % pages jumps around instead of walking in order: with 200 pages the first
        // steps visit 0, 37, 74, 111 and 148.
        page->pageProxy().setPage((step * 37) % pages);
        QCoreApplication::processEvents();
        paging.add(timer);
    }

    Figures redraw;
    for (int run = 0; run < 20; ++run) {
        QElapsedTimer timer;
        timer.start();
        page->refresh();
        QCoreApplication::processEvents();
        redraw.add(timer);
    }

    // The running project is the first of the shown page.
    page->pageProxy().setPage(0);
    QCoreApplication::processEvents();
    // The same pointer is later compared with runningProject(), so the check needs the workshop to
    // run this very object.
    auto running = page->dataSource().recordAt(0);
    running->jobSetting = std::make_shared<velmora::PackageSetting>(
        std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
        std::make_shared<velmora::EnvCheckResultEntity>(u"jdk"_s, dir.filePath(u"java"_s)));
    running->preCheckOk = false;
    workshop.enqueue(running);
    // Up to 20 s for the workshop to take the job; from then on the waiting git keeps it running
    // while progress is reported.
    if (!waitFor([&] { return workshop.runningProject() == running; }, 20000)) {
        std::fprintf(stderr, "the job did not start\n");
        return 1;
    }
    // A predicate that never holds runs the loop for 200 ms, letting start-up repaints settle
    // before paints are counted.
    waitFor([] { return false; }, 200);
    // The status cell of row 0 is the ring of the running project; qobject_cast gives null if that
    // cell holds another widget type.
    auto* ring = qobject_cast<velmora::StatueCell*>(
        page->table()->cellWidget(0, velmora::ProjectEntityDataSource::StatueColumn));
    PaintCounter counter;
    counter.viewport = page->table()->viewport();
    // The filters go on after the settling wait, so only repaints caused by the progress reports
    // are counted.
    page->table()->viewport()->installEventFilter(&counter);
    ring->installEventFilter(&counter);
    Figures ticks;
    for (int progress = 1; progress <= 100; ++progress) {
        QElapsedTimer timer;
        timer.start();
        // Reports 1 to 100, each followed by one pass of the loop, so each timing covers the
        // report and the repaint it triggers.
        workshop.onProgress(progress);
        QCoreApplication::processEvents();
        ticks.add(timer);
    }
    // After the last report of 100 the ring is expected to read "100%".
    const bool ringShown = ring->ringText() == u"100%"_s;

    std::printf("\n");
    opening.print("open the page (first show + load)");
    reload.print("reload from the store (刷新)");
    paging.print("turn to another page");
    redraw.print("redraw after a workshop change");
    ticks.print("progress report");
    const QRect ringCell =
        page->table()->visualRect(page->table()->model()->index(0, velmora::ProjectEntityDataSource::StatueColumn));
    std::printf("during 100 progress reports: ring repainted %d times; table viewport %d times, all within %dx%d at "
                "%d,%d (the ring's cell: %dx%d at %d,%d; the viewport: %dx%d); ring shows %s\n",
                counter.ringPaints, counter.viewportPaints, counter.viewportPainted.width(),
                counter.viewportPainted.height(), counter.viewportPainted.x(), counter.viewportPainted.y(),
                ringCell.width(), ringCell.height(), ringCell.x(), ringCell.y(), page->table()->viewport()->width(),
                page->table()->viewport()->height(), ringShown ? "100%" : "something else");

    // The page goes first. stopAllExec is then called again on every round of the wait until the
    // workshop is idle, for at most 20 s; the result of that wait is ignored, so the bench returns
    // 0 either way.
    page.reset();
    velmora::CommandUtil::getInstance().stopAllExec();
    waitFor(
        [&] {
            velmora::CommandUtil::getInstance().stopAllExec();
            return workshop.isIdle();
        },
        20000);
    return 0;
}
