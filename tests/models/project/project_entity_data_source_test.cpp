/*
 * Exercises ProjectEntityDataSource, the table model of stored project records, and
 * ProjectPageProxy, which shows one page of it. Each fixture test starts stores in a fresh
 * temporary directory and inserts records through ProjectRecordOperator. It then builds the source
 * with a state callback and calls init; before init the table has no rows. The tests cover the
 * seven cells of a row and their roles, state and progress repaints, reset, delete and clear-all
 * written back to the store, and following records added or edited through the launch functions.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "models/project/job_launch.h"
#include "models/project/project_entity_data_source.h"
#include "models/project/project_page_proxy.h"
#include "services/debug_capture.h"
#include "store/box/box.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;
using Source = ProjectEntityDataSource;

// Fresh stores per test. The state callback reads a table the test controls, standing in for the
// workshop's running project and queue.
class DataSourceTest : public ::testing::Test
{
protected:
    // The stores open inside this fixture's own temporary directory, so each test starts with no
    // records.
    void SetUp() override { openStores(); }
    // Closing every box ends each test with no store open and lets openStores run again, as the
    // reset test does to read back what it stored.
    void TearDown() override { BoxStorage::closeAll(); }

    // An ASSERT inside this void helper only returns from the helper, so a failed start is
    // reported but the calling test carries on.
    void openStores()
    {
        const StoreStartupResult started = startStoresBlocking(m_dir.path());
        ASSERT_TRUE(started.ok()) << started.reason.toStdString();
    }

    // Inserts a record whose URL is built from its name, on branch main. activated sets
    // preCheckOk, and orders are only set when non-empty, otherwise assembleOrdersStr keeps its
    // default. The pointer handed to the store is the one returned.
    ProjectRecordEntityPtr stored(const QString& name, bool activated = false, const QString& orders = {})
    {
        auto record =
            std::make_shared<ProjectRecordEntity>(name, u"https://git.example.test/"_s + name + u".git"_s, u"main"_s);
        record->preCheckOk = activated;
        if (!orders.isEmpty()) {
            record->assembleOrdersStr = orders;
        }
        EXPECT_TRUE(ProjectRecordOperator::insert(record));
        return record;
    }

    ProjectTableCallbacks callbacks()
    {
        ProjectTableCallbacks calls;
        // m_running and m_waiting are read each time the callback runs, so a test that changes
        // them after init sees the change at the next state refresh.
        calls.statue = [this](const ProjectRecordEntity& record) {
            return projectRecordStatue(record.projectName == m_running, m_waiting.contains(record.projectName),
                                       record.preCheckOk);
        };
        return calls;
    }

    // Builds a successful history entry at the given time; read decides whether it counts toward
    // the unread count.
    static JobHistoryEntityPtr entry(std::int64_t time, bool read)
    {
        return std::make_shared<JobHistoryEntity>(true, u"result "_s + QString::number(time), time, read);
    }

    TempDir m_dir;
    QString m_running;
    QStringList m_waiting;
};

TEST_F(DataSourceTest, RowsHoldSevenCellsInColumnOrder)
{
    // fresh is inserted first and becomes row 0; active becomes row 1.
    const auto fresh = stored(u"fresh"_s);
    stored(u"active"_s, true, u"assembleDebug\nassembleRelease\n"_s);
    Source source(callbacks());
    EXPECT_EQ(source.rowCount(), 0) << "the table is empty until init";
    source.init();
    ASSERT_EQ(source.rowCount(), 2);
    ASSERT_EQ(source.columnCount(), 7);

    QStringList names;
    QStringList headers;
    for (int column = 0; column < source.columnCount(); ++column) {
        names.append(Source::columnName(column));
        headers.append(source.headerData(column, Qt::Horizontal).toString());
    }
    EXPECT_EQ(names, (QStringList{u"projectName"_s, u"gitUrl"_s, u"branch"_s, u"statue"_s, u"jobOperation"_s,
                                  u"assembleOrders"_s, u"recordOperation"_s}));
    EXPECT_EQ(headers, (QStringList{u"工程名称"_s, u"远程仓库"_s, u"分支名称"_s, u"状态"_s, u"作业功能"_s,
                                    u"可用变体"_s, u"项目操作"_s}));

    struct Row
    {
        const char* name;
        int row;
        int column;
        CellType type;
        QString text;
        bool recordSet;
    };
    // fresh is unactivated, so its state reads 未激活 and its job cell offers activation with the
    // text 马上激活. active was stored with preCheckOk, so its job cell is the packaging action with
    // no display text. Only job-operation cells carry a record.
    const Row rows[] = {
        {"name", 0, Source::ProjectNameColumn, CellType::text, u"fresh"_s, false},
        {"url", 0, Source::GitUrlColumn, CellType::text, fresh->gitUrl, false},
        {"branch", 0, Source::BranchColumn, CellType::text, u"main"_s, false},
        {"state", 0, Source::StatueColumn, CellType::statue, u"未激活"_s, false},
        {"activate", 0, Source::JobOperationColumn, CellType::goPreCheck, u"马上激活"_s, true},
        {"package", 1, Source::JobOperationColumn, CellType::goPackageAction, {}, true},
        {"orders", 1, Source::AssembleOrdersColumn, CellType::assembleOrders, {}, false},
        {"record", 1, Source::RecordOperationColumn, CellType::recordAction, {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CellValue cell = source.cell(row.row, row.column);
        EXPECT_EQ(cell.cellType, row.type);
        EXPECT_EQ(source.index(row.row, row.column).data(Source::CellTypeRole).toInt(), static_cast<int>(row.type));
        EXPECT_EQ(source.index(row.row, row.column).data().toString(), row.text);
        EXPECT_EQ(cell.record != nullptr, row.recordSet);
        if (row.recordSet) {
            EXPECT_EQ(cell.record, source.recordAt(row.row)) << "the store's own object";
        }
    }
    // recordAt returns the very pointer the store's find returns.
    EXPECT_EQ(source.recordAt(0), ProjectRecordOperator::find(fresh->gitUrl, u"main"_s));
    // The stored orders are split at each line break with the trailing empty piece dropped, which
    // gives two orders.
    EXPECT_EQ(source.index(1, Source::AssembleOrdersColumn).data(Source::AssembleOrdersRole).toStringList(),
              (QStringList{u"assembleDebug"_s, u"assembleRelease"_s}));
    // Every occurrence of assemble is dropped from the label, so assembleDevassembleDebug becomes
    // DevDebug.
    EXPECT_EQ(Source::assembleOrderLabel(u"assembleRelease"_s), u"Release"_s);
    EXPECT_EQ(Source::assembleOrderLabel(u"assembleDevassembleDebug"_s), u"DevDebug"_s);
    // A record stored without orders gives an empty list.
    EXPECT_TRUE(
        source.index(0, Source::AssembleOrdersColumn).data(Source::AssembleOrdersRole).toStringList().isEmpty());
}

TEST_F(DataSourceTest, ProgressRepaintsOnlyTheRunningRowsStateCell)
{
    for (const QString& name : {u"a"_s, u"b"_s, u"c"_s}) {
        stored(name);
    }
    Source source(callbacks());
    source.init();
    // The callback's table changes only after init, so the first refreshStatues finds b running
    // and c waiting, and a unchanged.
    m_running = u"b"_s;
    m_waiting = {u"c"_s};
    QSignalSpy changed(&source, &QAbstractItemModel::dataChanged);

    source.refreshStatues();
    ASSERT_EQ(changed.size(), 2) << "b started running and c waits; a did not change";
    source.refreshStatues();
    EXPECT_EQ(changed.size(), 2) << "nothing moved since";
    changed.clear();

    // Progress belongs to the running row, so the single signal covers just b's state cell, row 1,
    // as both ends of its range.
    source.setProgress(41.6);
    ASSERT_EQ(changed.size(), 1);
    const QModelIndex ring = source.index(1, Source::StatueColumn);
    EXPECT_EQ(changed.at(0).at(0).toModelIndex(), ring);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex(), ring);
    EXPECT_EQ(ring.data(Source::ProgressRole).toDouble(), 41.6);
    // The tooltips name the state the callback reports: 执行中 for running, 排队中 for waiting.
    EXPECT_EQ(ring.data(Qt::ToolTipRole).toString(), u"执行中"_s);
    EXPECT_EQ(source.index(2, Source::StatueColumn).data(Qt::ToolTipRole).toString(), u"排队中"_s);
    // A report that rounds to the shown value draws nothing new.
    source.setProgress(42.2);
    EXPECT_EQ(changed.size(), 1);
    // progress still holds the latest report even though no repaint followed it.
    EXPECT_EQ(source.progress(), 42.2);
}

TEST_F(DataSourceTest, ResetKeepsHistoryAndSettingsAndIsStored)
{
    const auto record = stored(u"demo"_s, true, u"assembleDebug\n"_s);
    record->projectDesc = u"描述"_s;
    record->jobResultList = QStringList{u"{}"_s};
    record->packageSetting =
        std::make_shared<PackageSetting>(u"log"_s, u"app/"_s, u"assembleDebug"_s, tavikzorbe(), QStringList{}, nullptr);
    // Two of the three history entries are unread; the reset must keep that count.
    record->jobHistoryList = QList<JobHistoryEntityPtr>{entry(100, false), entry(200, true), entry(300, false)};
    ASSERT_TRUE(ProjectRecordOperator::update(record));
    Source source(callbacks());
    source.init();
    // Before the reset, the activated record offers the packaging action.
    ASSERT_EQ(source.cell(0, Source::JobOperationColumn).cellType, CellType::goPackageAction);

    // The reset clears activation, orders and the job result list, while history, description and
    // package settings stay.
    source._resetProjectRecord(record);
    EXPECT_EQ(source.cell(0, Source::JobOperationColumn).cellType, CellType::goPreCheck);
    EXPECT_TRUE(
        source.index(0, Source::AssembleOrdersColumn).data(Source::AssembleOrdersRole).toStringList().isEmpty());
    EXPECT_EQ(source.index(0, Source::StatueColumn).data().toString(), u"未激活"_s);
    // The unread count is read from the job-operation cell and is still 2.
    EXPECT_EQ(source.index(0, Source::JobOperationColumn).data(Source::UnreadCountRole).toInt(), 2);

    // Closing and reopening the stores reads the record back from storage, so the checks below see
    // what the reset stored, not the object in memory.
    BoxStorage::closeAll();
    openStores();
    const auto back = ProjectRecordOperator::find(record->gitUrl, record->branch);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->preCheckOk);
    // The orders are unset, not just empty text.
    EXPECT_FALSE(back->assembleOrdersStr.has_value());
    EXPECT_EQ(back->jobResultList, QStringList());
    ASSERT_TRUE(back->jobHistoryList.has_value());
    EXPECT_EQ(back->jobHistoryList->size(), 3);
    EXPECT_EQ(back->getUnReadHisCount(), 2);
    EXPECT_EQ(back->projectDesc, u"描述"_s);
    ASSERT_TRUE(back->packageSetting);
    EXPECT_EQ(back->packageSetting->selectedOrder, u"assembleDebug"_s);
}

TEST_F(DataSourceTest, DeleteOfAProjectGoneMeanwhileChangesNothing)
{
    const auto first = stored(u"first"_s);
    const auto second = stored(u"second"_s);
    Source source(callbacks());
    source.init();
    QSignalSpy resets(&source, &QAbstractItemModel::modelReset);

    // The record is removed through the operator without going through the model, so the model
    // still lists it.
    ASSERT_TRUE(ProjectRecordOperator::deleteRecord(*first).ok());
    const Result<void> gone = source.deleteProjectRecord(first);
    EXPECT_EQ(gone.error(), u"找不到该条记录，无法删除"_s);
    EXPECT_EQ(resets.size(), 0) << "no reload after a failed delete";
    // The model was not reloaded, so it keeps both rows although the store now holds one.
    EXPECT_EQ(source.rowCount(), 2);

    // A successful delete reloads once, and the reload finds neither record.
    EXPECT_TRUE(source.deleteProjectRecord(second).ok());
    EXPECT_EQ(resets.size(), 1);
    EXPECT_EQ(source.rowCount(), 0);
}

TEST_F(DataSourceTest, ClearRemovesEveryProjectAndReloads)
{
    stored(u"a"_s);
    stored(u"b"_s);
    Source source(callbacks());
    source.init();
    // DebugCapture collects debug output while it lives, so the clear's log line can be checked
    // afterwards.
    DebugCapture debug;
    // The clear is held as a task. The wait runs the event loop for up to ten seconds until the
    // reloaded table is empty.
    auto task = source.clearAllProjectRecord();
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.rowCount() == 0; }, 10000));
    EXPECT_TRUE(debug.lines().contains(u"执行删除全部"_s)) << debug.text().toStdString();
    // The store itself is empty as well, not just the table.
    EXPECT_TRUE(ProjectRecordOperator::findAll().isEmpty());
}

TEST_F(DataSourceTest, FollowsProjectsCreatedAndEditedThroughTheLaunchModel)
{
    Source source(callbacks());
    source.init();
    // A record inserted through the launch function shows up as a row without another init.
    ASSERT_TRUE(insertProjectRecord(u"https://git.example.test/new.git"_s, u"dev"_s, u"新项目"_s, u"说明"_s));
    ASSERT_EQ(source.rowCount(), 1);
    const auto record = source.recordAt(0);
    // The record is edited in place through the pointer from recordAt and then saved, and the name
    // cell shows the new name.
    record->projectName = u"改名"_s;
    updateProjectRecord(record);
    EXPECT_EQ(source.index(0, Source::ProjectNameColumn).data().toString(), u"改名"_s);
}

TEST(ProjectPageProxyTest, PagesCountRowsAndForwardOnlyTheirOwnChanges)
{
    struct Case
    {
        int rows;
        int perPage;
        int pages;
    };
    // Zero rows still make one page; otherwise pages round up: 25 rows make 3 pages at 10 and 2 at
    // 15, and 2000 rows make 100 at 20.
    for (const Case& c : {Case{0, 10, 1}, Case{1, 10, 1}, Case{10, 10, 1}, Case{25, 10, 3}, Case{25, 20, 2},
                          Case{25, 15, 2}, Case{2000, 20, 100}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows at " + std::to_string(c.perPage));
        EXPECT_EQ(ProjectPageProxy::pageCountFor(c.rows, c.perPage), c.pages);
    }

    TempDir dir;
    ASSERT_TRUE(startStoresBlocking(dir.path()).ok());
    for (int i = 0; i < 25; ++i) {
        ASSERT_TRUE(ProjectRecordOperator::insert(std::make_shared<ProjectRecordEntity>(
            u"p%1"_s.arg(i), u"https://git.example.test/p%1.git"_s.arg(i), u"main"_s)));
    }
    ProjectTableCallbacks calls;
    // Every record reports unchecked; this test reads no states.
    calls.statue = [](const ProjectRecordEntity&) { return ProjectRecordStatue::unchecked; };
    Source source(calls);
    ProjectPageProxy proxy;
    proxy.setSourceModel(&source);
    // Before init the source is empty, yet pageCount reports one page.
    EXPECT_EQ(proxy.rowCount(), 0);
    EXPECT_EQ(proxy.pageCount(), 1);
    source.init();
    // After init, 25 rows at 10 per page give 3 pages, and page 0 shows 10 rows.
    EXPECT_EQ(proxy.pageCount(), 3);
    EXPECT_EQ(proxy.rowCount(), 10);

    // Pages count from zero, so page 2 holds source rows 20 to 24.
    proxy.setPage(2);
    ASSERT_EQ(proxy.rowCount(), 5);
    EXPECT_EQ(proxy.index(0, 0).data().toString(), u"p20"_s);
    // RowPositionRole gives the row's place in the source, 20, not its place on the page.
    EXPECT_EQ(proxy.index(0, 0).data(Source::RowPositionRole).toInt(), 20);
    EXPECT_EQ(proxy.headerData(0, Qt::Horizontal).toString(), u"工程名称"_s);

    QSignalSpy forwarded(&proxy, &QAbstractItemModel::dataChanged);
    Q_EMIT source.dataChanged(source.index(3, 3), source.index(3, 3));
    EXPECT_EQ(forwarded.size(), 0) << "row 3 is not on page 3";
    // Source row 21 lies on page 2 and comes through as proxy row 1, with column 3 unchanged.
    Q_EMIT source.dataChanged(source.index(21, 3), source.index(21, 3));
    ASSERT_EQ(forwarded.size(), 1);
    EXPECT_EQ(forwarded.at(0).at(0).toModelIndex(), proxy.index(1, 3));

    // At 20 rows per page only pages 0 and 1 exist, so page 2 is pulled back to 1, which holds
    // rows 20 to 24.
    proxy.setRowsPerPage(20);
    EXPECT_EQ(proxy.pageCount(), 2);
    EXPECT_EQ(proxy.page(), 1) << "clamped to the last page";
    EXPECT_EQ(proxy.rowCount(), 5);
    // A page past the end is clamped the same way.
    proxy.setPage(7);
    EXPECT_EQ(proxy.page(), 1);

    // Fewer records after a reload keep the page within the pages there are.
    for (int i = 0; i < 10; ++i) {
        // Each successful delete reloads the source, so row 0 is a different record each time.
        ASSERT_TRUE(source.deleteProjectRecord(source.recordAt(0)).ok());
    }
    // Fifteen rows fit on one page of 20, so the page drops to 0 and shows all 15.
    EXPECT_EQ(proxy.pageCount(), 1);
    EXPECT_EQ(proxy.page(), 0);
    EXPECT_EQ(proxy.rowCount(), 15);
    // This test is not in the fixture, so it closes the stores itself.
    BoxStorage::closeAll();
}

} // namespace
} // namespace velmora::test
