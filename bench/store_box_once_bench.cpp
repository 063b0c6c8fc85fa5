// One measured step on a box of project records, for bench/run.sh to set next to SQLite doing the
// same: prints the milliseconds the step took inside this process (start-up excluded, as for the
// SQLite side).
// Run: store_box_once_bench make DIR COUNT   (a box of COUNT records, each with 20 history entries)
//      store_box_once_bench open DIR         (open the box: every record read into memory)
//      store_box_once_bench update DIR       (10,000 record updates written back, then closed)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include "box_records.h"

namespace {

using namespace velmora;
using namespace velmora::bench;

const QString kBoxName = QStringLiteral("projects");

int make(int count)
{
    Box* box = BoxStorage::openBox(kBoxName).box;
    if (box == nullptr) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        box->add(BoxRecordPtr(makeRecord(i)));
    }
    BoxStorage::closeAll();
    return 0;
}

int open()
{
    QElapsedTimer timer;
    timer.start();
    const BoxOpenResult opened = BoxStorage::openBox(kBoxName);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!opened.ok()) {
        return 1;
    }
    QTextStream(stdout) << ms << ' ' << opened.box->length() << '\n';
    BoxStorage::closeAll();
    return 0;
}

// As the workshop does after every job: change a field of the shared record and write it back at
// its position; the closing flushes what the writer still holds, so the figure covers the writes.
int update()
{
    Box* box = BoxStorage::openBox(kBoxName).box;
    if (box == nullptr) {
        return 1;
    }
    constexpr int kUpdates = 10000;
    QElapsedTimer timer;
    timer.start();
    const int count = box->length();
    for (int n = 0; n < kUpdates; ++n) {
        const int i = n % count;
        const BoxValue value = box->valueAt(i);
        auto* record = static_cast<ParentRecord*>(value.get<BoxRecordPtr>()->get());
        auto* entry = static_cast<EntryRecord*>(record->entries[0].get<BoxRecordPtr>()->get());
        entry->hasRead = !entry->hasRead;
        box->putAt(i, value);
        if (n % 100 == 0) {
            QCoreApplication::processEvents(); // scheduled compactions
        }
    }
    QCoreApplication::processEvents();
    BoxStorage::closeAll();
    QTextStream(stdout) << static_cast<double>(timer.nsecsElapsed()) / 1e6 << ' ' << kUpdates << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (args.size() < 3 || (mode == QLatin1String("make") && args.size() < 4)) {
        QTextStream(stderr) << "usage: " << args.value(0) << " make DIR COUNT | open DIR | update DIR\n";
        return 2;
    }
    registerAdapters();
    BoxStorage::init(args[2]);
    if (mode == QLatin1String("make")) {
        return make(args[3].toInt());
    }
    if (mode == QLatin1String("open")) {
        return open();
    }
    if (mode == QLatin1String("update")) {
        return update();
    }
    return 2;
}
