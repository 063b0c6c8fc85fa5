/*
 * Exercises the project store operator on top of the shared store fixture. A project is identified
 * by its git URL and branch, and the operator hands out the very objects it holds. Writes happen
 * only through insert, update, deleteRecord, setReadV2 and clear. The tests detect them through
 * the box's file size and, after restart(), through what is read back. History queries gather
 * entries across all projects and fill each entry with its project's URL, branch and name. They
 * log fixed lines that the tests compare through a log capture.
 */
#include <QFileInfo>

#include <gtest/gtest.h>

#include "store/records/log_capture.h"
#include "store/records/upload_platforms.h"
#include "store/store_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

using Projects = ProjectRecordOperator;

ProjectRecordEntityPtr project(const QString& name, const QString& branch = u"main"_s)
{
    return std::make_shared<ProjectRecordEntity>(name, u"git://127.0.0.1/"_s + name + u".git"_s, branch);
}

// Builds a successful history entry at the given build time; hasRead defaults to false, and
// passing std::nullopt leaves the read flag absent, which the unread queries below still count as
// unread.
JobHistoryEntityPtr entry(std::int64_t time, const QString& result = u"r"_s, std::optional<bool> hasRead = false)
{
    return std::make_shared<JobHistoryEntity>(true, result, time, hasRead);
}

class ProjectStore : public test::StoreFixture
{
protected:
    static Box& projects() { return box(Projects::kBoxName); }
    // Byte size of the box's stored file, used to tell whether a call wrote anything.
    static qint64 fileSize() { return fileBytes(Projects::kBoxName).size(); }
    // Project names in the order findAll() returns them, which the delete test shows is the stored
    // order.
    static QStringList names()
    {
        QStringList list;
        for (const auto& p : Projects::findAll()) {
            list.append(p->projectName);
        }
        return list;
    }
};

TEST_F(ProjectStore, OneProjectPerUrlAndBranch)
{
    ASSERT_TRUE(Projects::insert(project(u"a"_s)));
    auto sameIdentity = project(u"a"_s);
    sameIdentity->projectName = u"other name"_s;
    const qint64 before = fileSize();
    // Same URL and branch as the stored project, so the insert is refused even though the name
    // differs, and nothing is written.
    EXPECT_FALSE(Projects::insert(sameIdentity));
    EXPECT_EQ(fileSize(), before);
    // A different branch is a different project, so two projects named a now exist.
    EXPECT_TRUE(Projects::insert(project(u"a"_s, u"dev"_s)));
    EXPECT_EQ(names(), (QStringList{u"a"_s, u"a"_s}));

    EXPECT_EQ(Projects::find(u"git://127.0.0.1/a.git"_s, u"dev"_s)->branch, u"dev"_s);
    // No project has this branch, so find returns null rather than another branch of the same URL.
    EXPECT_EQ(Projects::find(u"git://127.0.0.1/a.git"_s, u"release"_s), nullptr);
}

TEST_F(ProjectStore, HandsOutTheVeryObjectsItHolds)
{
    auto stored = project(u"a"_s);
    ASSERT_TRUE(Projects::insert(stored));
    const auto found = Projects::find(stored->gitUrl, stored->branch);
    EXPECT_EQ(found, stored);
    EXPECT_EQ(Projects::findAll().front(), stored);

    // A change made in place but not yet written is what every listing shows.
    found->jobRunning = true;
    // The flag is optional, so it is compared against an engaged optional holding true.
    EXPECT_EQ(Projects::findAll().front()->jobRunning, std::optional<bool>(true));

    const qint64 before = fileSize();
    auto stranger = project(u"b"_s);
    // update only rewrites a project that is already held; an unknown URL and branch are rejected
    // without a write and without being added.
    EXPECT_FALSE(Projects::update(stranger));
    EXPECT_EQ(fileSize(), before);
    EXPECT_EQ(Projects::findAll().size(), 1);

    EXPECT_TRUE(Projects::update(found));
    EXPECT_GT(fileSize(), before);
    restart();
    EXPECT_EQ(Projects::findAll().front()->jobRunning, std::optional<bool>(true));
}

TEST_F(ProjectStore, DeleteMovesLaterProjectsUpAndReportsMissingOnes)
{
    for (const auto& name : {u"p0"_s, u"p1"_s, u"p2"_s, u"p3"_s}) {
        ASSERT_TRUE(Projects::insert(project(name)));
    }
    // Deletion matches by identity, so a fresh object with p2's URL and branch removes the stored
    // p2; p3 then moves to position 2 and p4 is appended after it.
    EXPECT_TRUE(Projects::deleteRecord(*project(u"p2"_s)).ok());
    EXPECT_EQ(names(), (QStringList{u"p0"_s, u"p1"_s, u"p3"_s}));
    ASSERT_TRUE(Projects::insert(project(u"p4"_s)));
    EXPECT_EQ(names(), (QStringList{u"p0"_s, u"p1"_s, u"p3"_s, u"p4"_s}));

    const Result<void> missing = Projects::deleteRecord(*project(u"p2"_s));
    EXPECT_FALSE(missing.ok());
    // A second delete of p2 finds nothing and returns this fixed error text, leaving the four
    // projects untouched.
    EXPECT_EQ(missing.error(), u"找不到该条记录，无法删除"_s);
    EXPECT_EQ(Projects::findAll().size(), 4);

    restart();
    EXPECT_EQ(names(), (QStringList{u"p0"_s, u"p1"_s, u"p3"_s, u"p4"_s}));
}

TEST_F(ProjectStore, ClearRemovesEverythingAndGivesTheCount)
{
    ASSERT_TRUE(Projects::insert(project(u"a"_s)));
    ASSERT_TRUE(Projects::insert(project(u"b"_s)));
    // clear yields the number of removed projects and leaves the file empty.
    EXPECT_EQ(QCoro::waitFor(Projects::clear()), std::optional<int>(2));
    EXPECT_TRUE(Projects::findAll().isEmpty());
    EXPECT_EQ(fileSize(), 0);
    ASSERT_TRUE(Projects::insert(project(u"c"_s)));
    // The first key after clearing is 0 again, so keys do not continue from the removed records.
    EXPECT_EQ(std::get<std::uint32_t>(projects().keyAt(0)), 0u);
    restart();
    EXPECT_EQ(names(), QStringList{u"c"_s});

    // With every box closed, clear fails: it yields no count and logs exactly one line with the
    // fixed problem prefix. openStores() then reopens the boxes closed here.
    BoxStorage::closeAll();
    test::LogCapture log;
    EXPECT_EQ(QCoro::waitFor(Projects::clear()), std::nullopt);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().startsWith(u"删除全部时出现问题:"_s));
    openStores();
}

TEST_F(ProjectStore, RecentHistoryIsNewestFirstAcrossProjects)
{
    auto first = project(u"a"_s);
    first->jobHistoryList = QList<JobHistoryEntityPtr>{entry(100), entry(300)};
    auto second = project(u"b"_s, u"dev"_s);
    second->jobHistoryList = QList<JobHistoryEntityPtr>{entry(200, u"r"_s, std::nullopt)};
    auto third = project(u"c"_s);
    ASSERT_TRUE(Projects::insert(first));
    ASSERT_TRUE(Projects::insert(second));
    ASSERT_TRUE(Projects::insert(third));
    restart();

    struct Row
    {
        int count;
        std::vector<std::int64_t> times;
    };
    // The count limits the newest-first list: -1 gives all three entries, 2 keeps 300 and 200, 5
    // is capped at the three that exist, and 0 gives none. The log line reports 3 in every row,
    // whatever the limit.
    for (const Row& row : {Row{-1, {300, 200, 100}}, Row{2, {300, 200}}, Row{5, {300, 200, 100}}, Row{0, {}}}) {
        SCOPED_TRACE(row.count);
        test::LogCapture log;
        const auto recent = Projects::getRecentJobHistoryList(row.count);
        EXPECT_EQ(log.lines(), QStringList{u"recent.length-> 3"_s});
        std::vector<std::int64_t> times;
        for (const auto& e : recent) {
            times.push_back(e->buildTime.value_or(-1));
            // Only the entry at 200 belongs to project b on dev; the others come from a on main,
            // which checks that each entry carries its own project's fields.
            const bool fromSecond = e->buildTime == 200;
            EXPECT_EQ(e->gitUrl, fromSecond ? u"git://127.0.0.1/b.git"_s : u"git://127.0.0.1/a.git"_s);
            EXPECT_EQ(e->branch, fromSecond ? u"dev"_s : u"main"_s);
            EXPECT_EQ(e->projectName, fromSecond ? u"b"_s : u"a"_s);
        }
        EXPECT_EQ(times, row.times);
    }

    // Entries handed out are the stored ones.
    const auto stored = Projects::find(u"git://127.0.0.1/a.git"_s, u"main"_s);
    // The newest entry, at 300, is the second entry of project a, and the very same pointer is
    // returned.
    EXPECT_EQ(Projects::getRecentJobHistoryList(1).front(), stored->jobHistoryList->at(1));
}

TEST_F(ProjectStore, UnreadEntriesAndSetReadV2)
{
    auto a = project(u"a"_s);
    a->jobHistoryList = QList<JobHistoryEntityPtr>{entry(1, u"x"_s, true), entry(2, u"y"_s, false)};
    auto b = project(u"b"_s);
    b->jobHistoryList = QList<JobHistoryEntityPtr>{entry(3, u"z"_s, std::nullopt)};
    ASSERT_TRUE(Projects::insert(a));
    ASSERT_TRUE(Projects::insert(b));
    restart();

    // Entry 1 is read, entry 2 is false and entry 3 has no flag; both unread cases are listed, in
    // project order, each filled with its project's URL.
    auto unread = Projects::findAllUnreadJobHistoryEntity();
    ASSERT_EQ(unread.size(), 2);
    EXPECT_EQ(unread.at(0)->buildTime, std::optional<std::int64_t>(2));
    EXPECT_EQ(unread.at(1)->gitUrl, u"git://127.0.0.1/b.git"_s);

    {
        // Marking the stored entry: written back, with the project's position and the listing.
        test::LogCapture log;
        const qint64 before = fileSize();
        Projects::setReadV2(unread.at(1));
        EXPECT_GT(fileSize(), before);
        ASSERT_GE(log.lines().size(), 3);
        // Index 1 is b's position among the stored projects.
        EXPECT_EQ(log.lines().at(0), u"setRead 1"_s);
        EXPECT_EQ(log.lines().at(1), u"============show start"_s);
    }
    {
        // A copy of an entry: the mark lands in the stored project too.
        auto copy = std::make_shared<JobHistoryEntity>(*unread.at(0));
        Projects::setReadV2(copy);
        // Both the copy and the stored entry it matches end up read, so the match does not depend
        // on pointer identity.
        EXPECT_TRUE(copy->isRead());
        EXPECT_TRUE(unread.at(0)->isRead());
    }
    {
        // Already read: nothing is written or printed.
        test::LogCapture log;
        const qint64 before = fileSize();
        Projects::setReadV2(unread.at(0));
        EXPECT_EQ(fileSize(), before);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        // An entry of a project that is not stored is only marked in memory.
        auto orphan = entry(9);
        orphan->gitUrl = u"git://127.0.0.1/none.git"_s;
        orphan->branch = u"main"_s;
        const qint64 before = fileSize();
        Projects::setReadV2(orphan);
        EXPECT_TRUE(orphan->isRead());
        EXPECT_EQ(fileSize(), before);
    }
    // No unread entries remain in memory or after restart, and b's unread count is 0, so the mark
    // on b's entry was written.
    EXPECT_TRUE(Projects::findAllUnreadJobHistoryEntity().isEmpty());
    restart();
    EXPECT_TRUE(Projects::findAllUnreadJobHistoryEntity().isEmpty());
    EXPECT_EQ(Projects::find(u"git://127.0.0.1/b.git"_s, u"main"_s)->getUnReadHisCount(), 0);
}

TEST_F(ProjectStore, DebugShowAllPrintsEveryProject)
{
    auto a = project(u"甲"_s);
    a->assembleOrdersStr = u"assembleDebug\nassembleRelease\n"_s;
    ASSERT_TRUE(Projects::insert(a));
    ASSERT_TRUE(Projects::insert(project(u"乙"_s)));
    test::LogCapture log;
    Projects::debugShowAll();
    // The second project has no assemble orders, so its line shows null; the first project's
    // orders text is printed as stored, newlines included.
    EXPECT_EQ(log.lines(), (QStringList{
                               u"============show start"_s,
                               u">>>index=0>>>>>>\n 甲 - assembleDebug\nassembleRelease    \n<<<<<<<<<"_s,
                               u">>>index=1>>>>>>\n 乙 - null    \n<<<<<<<<<"_s,
                               u"show end=============\n\n\n"_s,
                           }));
}

TEST_F(ProjectStore, RestartGivesBackEveryFieldAndUnsharesSettings)
{
    // Empty install name with a JDK path; the same install object is used by both settings below.
    auto jdk = std::make_shared<EnvCheckResultEntity>(u""_s, u"/opt/jdk/bin/java"_s);
    auto setting = std::make_shared<PackageSetting>(u"日志"_s, u"app/build"_s, u"assembleDevDebug"_s, tavikzorbe(),
                                                    QStringList{u"dev"_s}, jdk);
    auto stage = std::make_shared<StageRecordEntity>(u"打包"_s, 61, u"ok"_s, u"全量日志待定"_s, true);
    auto history = std::make_shared<JobHistoryEntity>(true, u"{}"_s, 1700000000000, false, setting,
                                                      QList<StageRecordEntityPtr>{stage}, u"打包"_s);
    auto p = project(u"app"_s);
    p->preCheckOk = true;
    p->projectDesc = u"描述"_s;
    p->reservedList = QStringList{u"keep"_s};
    p->jobResultList = QStringList{u"{}"_s};
    p->assembleOrdersStr = u"assembleDevDebug\n"_s;
    // Only the JDK is set here; every other setting field is absent.
    p->activeSetting =
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt, jdk);
    p->packageSetting = setting;
    p->jobHistoryList = QList<JobHistoryEntityPtr>{history};
    p->jobSetting = setting;
    p->fastUploadApkPath = u"/tmp/x.apk"_s;
    ASSERT_TRUE(Projects::insert(p));
    // In memory the settings record is one shared object.
    EXPECT_EQ(Projects::findAll().front()->packageSetting,
              Projects::findAll().front()->jobHistoryList->front()->jobSetting);

    restart();
    const auto back = Projects::find(p->gitUrl, p->branch);
    ASSERT_TRUE(back);
    EXPECT_NE(back, p);
    EXPECT_EQ(back->projectName, u"app"_s);
    EXPECT_TRUE(back->preCheckOk);
    EXPECT_EQ(back->projectDesc, p->projectDesc);
    EXPECT_EQ(back->reservedList, p->reservedList);
    EXPECT_EQ(back->jobResultList, p->jobResultList);
    EXPECT_EQ(back->assembleOrdersStr, p->assembleOrdersStr);
    // jobRunning was never set, so its default false comes back.
    EXPECT_EQ(back->jobRunning, std::optional<bool>(false));
    EXPECT_FALSE(back->fastUploadSetting);
    // jobSetting and fastUploadApkPath are in-memory fields that are not written, so they come
    // back empty, as does the fastUploadSetting that was never set.
    EXPECT_FALSE(back->jobSetting);
    EXPECT_FALSE(back->fastUploadApkPath);
    ASSERT_TRUE(back->activeSetting && back->activeSetting->jdk);
    EXPECT_EQ(back->activeSetting->jdk->envPath, u"/opt/jdk/bin/java"_s);

    ASSERT_TRUE(back->packageSetting && back->jobHistoryList && back->jobHistoryList->size() == 1);
    const auto h = back->jobHistoryList->front();
    ASSERT_TRUE(h->jobSetting);
    EXPECT_EQ(h->jobSetting->selectedOrder, std::optional<QString>(u"assembleDevDebug"_s));
    // Index 1 is the position of tavikzorbe() in uploadPlatforms(), the platform this setting was
    // given.
    EXPECT_EQ(back->packageSetting->selectedUploadPlatform->index, std::optional<std::int64_t>(1));
    EXPECT_EQ(back->packageSetting->mergedList(), u"dev"_s);
    EXPECT_EQ(h->buildTime, std::optional<std::int64_t>(1700000000000));
    EXPECT_EQ(h->jobType, std::optional<QString>(u"打包"_s));
    ASSERT_TRUE(h->stageRecordList && h->stageRecordList->size() == 1);
    EXPECT_EQ(h->stageRecordList->front()->costTime, std::optional<std::int64_t>(61));
    EXPECT_EQ(h->stageRecordList->front()->fullLog, std::optional<QString>(u"全量日志待定"_s));

    // Stored twice, read back as two records: changing one leaves the other.
    EXPECT_NE(back->packageSetting, h->jobSetting);
    // The shared setting was written twice, so after reading back the two copies change
    // independently, and the update stores only the package setting change.
    back->packageSetting->selectedOrder = u"assembleDevRelease"_s;
    EXPECT_EQ(h->jobSetting->selectedOrder, std::optional<QString>(u"assembleDevDebug"_s));
    ASSERT_TRUE(Projects::update(back));
    restart();
    const auto again = Projects::find(p->gitUrl, p->branch);
    EXPECT_EQ(again->packageSetting->selectedOrder, std::optional<QString>(u"assembleDevRelease"_s));
    EXPECT_EQ(again->jobHistoryList->front()->jobSetting->selectedOrder, std::optional<QString>(u"assembleDevDebug"_s));
}

} // namespace
} // namespace velmora
