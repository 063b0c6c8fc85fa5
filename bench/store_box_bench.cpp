// Opening and updating a box of records that each hold a list of 20 sub-records, the shape of a
// project record with its job history. Run: build/<dir>/bench/store_box_bench
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "box_records.h"

namespace {

using namespace velmora;
using namespace velmora::bench;

// A storage folder with a box of `count` records, written once per size.
QString boxWith(int count)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<QTemporaryDir>();
        BoxStorage::closeAll();
        BoxStorage::init(folder->path());
        Box* box = BoxStorage::openBox(QStringLiteral("projects")).box;
        for (int i = 0; i < count; ++i) {
            box->add(BoxRecordPtr(makeRecord(i)));
        }
        BoxStorage::closeAll();
    }
    return folder->path();
}

void openBox(benchmark::State& state)
{
    registerAdapters();
    const int count = static_cast<int>(state.range(0));
    const QString folder = boxWith(count);
    const qint64 fileSize = QFileInfo(folder + QStringLiteral("/projects.vbox")).size();
    BoxStorage::init(folder);
    for (auto _ : state) {
        BoxStorage::closeAll();
        const BoxOpenResult opened = BoxStorage::openBox(QStringLiteral("projects"));
        if (!opened.ok() || opened.box->length() != count) {
            state.SkipWithError("box did not open with every record");
            break;
        }
        benchmark::DoNotOptimize(opened.box);
    }
    BoxStorage::closeAll();
    state.SetComplexityN(count);
    state.SetBytesProcessed(state.iterations() * fileSize);
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["file_MB"] = static_cast<double>(fileSize) / 1e6;
}
BENCHMARK(openBox)->Arg(2500)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// 10,000 updates of records in place, as the workshop does after every job: change a field of the
// shared record, write it back at its position. Compactions triggered by the updates run too.
void update10000(benchmark::State& state)
{
    registerAdapters();
    const int count = 10000;
    BoxStorage::init(boxWith(count));
    BoxStorage::closeAll();
    Box* box = BoxStorage::openBox(QStringLiteral("projects")).box;
    if (box == nullptr) {
        state.SkipWithError("box did not open");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const BoxValue value = box->valueAt(i);
            auto* record = static_cast<ParentRecord*>(value.get<BoxRecordPtr>()->get());
            static_cast<EntryRecord*>(record->entries[0].get<BoxRecordPtr>()->get())->hasRead = (round % 2) == 0;
            box->putAt(i, value);
            if (i % 100 == 0) {
                QCoreApplication::processEvents(); // scheduled compactions
            }
        }
        QCoreApplication::processEvents();
        ++round;
    }
    state.counters["compacted_MB"] = static_cast<double>(QFileInfo(box->filePath()).size()) / 1e6;
    state.SetItemsProcessed(state.iterations() * count);
    BoxStorage::closeAll();
}
BENCHMARK(update10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
