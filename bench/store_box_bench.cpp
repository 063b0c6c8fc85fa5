// Opening and updating a box of records that each hold a list of 20 sub-records, the shape of a
// project record with its job history. Run: build/<dir>/bench/store_box_bench
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "store/box/box.h"
#include "store/box/box_codec.h"

namespace {

using namespace velmora;

struct EntryRecord final : BoxRecord
{
    bool success = true;
    QString result;
    std::int64_t buildTime = 0;
    bool hasRead = false;
    QString jobType;
};

struct ParentRecord final : BoxRecord
{
    QString name;
    QString gitUrl;
    QString branch;
    bool checked = true;
    std::vector<BoxValue> entries; // EntryRecord each
};

// Reads field-number/value pairs the way the application's adapters do.
template <typename Apply> bool readFields(BoxReader& reader, Apply apply)
{
    const int count = reader.readByte();
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const int number = reader.readByte();
        apply(number, reader.read());
    }
    return !reader.failed();
}

class EntryAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 101; }
    std::type_index recordType() const override { return typeid(EntryRecord); }
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<EntryRecord>();
        const bool ok = readFields(reader, [&](int number, const BoxValue& value) {
            switch (number) {
            case 1:
                record->success = value.is<bool>() && *value.get<bool>();
                break;
            case 2:
                record->result = value.is<QString>() ? *value.get<QString>() : QString();
                break;
            case 3:
                record->buildTime = value.is<std::int64_t>() ? *value.get<std::int64_t>() : 0;
                break;
            case 4:
                record->hasRead = value.is<bool>() && *value.get<bool>();
                break;
            case 5:
                record->jobType = value.is<QString>() ? *value.get<QString>() : QString();
                break;
            default:
                break;
            }
        });
        return ok ? record : nullptr;
    }
    void write(BoxWriter& writer, const BoxRecord& base) const override
    {
        const auto& record = static_cast<const EntryRecord&>(base);
        writer.writeByte(5);
        writer.writeByte(1);
        writer.write(record.success);
        writer.writeByte(3);
        writer.write(record.buildTime);
        writer.writeByte(2);
        writer.write(record.result);
        writer.writeByte(4);
        writer.write(record.hasRead);
        writer.writeByte(5);
        writer.write(record.jobType);
    }
};

class ParentAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 100; }
    std::type_index recordType() const override { return typeid(ParentRecord); }
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<ParentRecord>();
        const bool ok = readFields(reader, [&](int number, const BoxValue& value) {
            if (number == 1 && value.is<QString>()) {
                record->name = *value.get<QString>();
            } else if (number == 2 && value.is<QString>()) {
                record->gitUrl = *value.get<QString>();
            } else if (number == 3 && value.is<QString>()) {
                record->branch = *value.get<QString>();
            } else if (number == 4 && value.is<bool>()) {
                record->checked = *value.get<bool>();
            } else if (number == 5 && value.is<std::vector<BoxValue>>()) {
                record->entries = *value.get<std::vector<BoxValue>>();
            }
        });
        return ok ? record : nullptr;
    }
    void write(BoxWriter& writer, const BoxRecord& base) const override
    {
        const auto& record = static_cast<const ParentRecord&>(base);
        writer.writeByte(5);
        writer.writeByte(1);
        writer.write(record.name);
        writer.writeByte(2);
        writer.write(record.gitUrl);
        writer.writeByte(3);
        writer.write(record.branch);
        writer.writeByte(4);
        writer.write(record.checked);
        writer.writeByte(5);
        writer.write(record.entries);
    }
};

std::shared_ptr<ParentRecord> makeRecord(int index)
{
    auto record = std::make_shared<ParentRecord>();
    record->name = QStringLiteral("project %1").arg(index);
    record->gitUrl = QStringLiteral("git://127.0.0.1/group/project-%1.git").arg(index);
    record->branch = QStringLiteral("feature/branch-%1").arg(index);
    for (int i = 0; i < 20; ++i) {
        auto entry = std::make_shared<EntryRecord>();
        entry->buildTime = 1700000000000 + index * 100 + i;
        entry->result =
            QStringLiteral(R"({"appName":"demo","version":"1.0.%1","downloadUrl":"https://127.0.0.1/d/%2"})")
                .arg(i)
                .arg(index);
        entry->jobType = QStringLiteral("打包");
        record->entries.push_back(BoxRecordPtr(entry));
    }
    return record;
}

void registerAdapters()
{
    BoxRegistry::registerAdapter(std::make_shared<EntryAdapter>());
    BoxRegistry::registerAdapter(std::make_shared<ParentAdapter>());
}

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
