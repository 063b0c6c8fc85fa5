/*
 * Tests the values and derived results of the record types without any storage. They cover how a
 * project's assemble orders text is split and filtered, identity and hashing of projects and
 * installs, and fixed text forms. They also cover unread counts, merged branch lists, the upload
 * platform table and the project status function. Filtering logs three lines that are compared
 * through a log capture.
 */
#include <QSet>

#include <gtest/gtest.h>

#include "store/records/env_group_entity.h"
#include "store/records/log_capture.h"
#include "store/records/project_record_entity.h"
#include "store/records/project_record_statue.h"
#include "store/records/upload_platforms.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Makes a minimal project with only the orders text set, since assembleOrderList and strArrToList
// read that field.
ProjectRecordEntity projectWithOrders(std::optional<QString> orders)
{
    ProjectRecordEntity project(u"p"_s, u"u"_s, u"b"_s);
    project.assembleOrdersStr = std::move(orders);
    return project;
}

TEST(AssembleOrderList, KeepsTheMostSpecificTasksUnlessThatDropsMoreThanHalf)
{
    struct Row
    {
        const char* name;
        std::optional<QString> orders;
        QStringList expected;
        QStringList log;
    };
    // Each line is trimmed, and the tasks with the most capital letters are kept only if at least
    // half of the lines survive. E.g. with four tasks, assembleDevDebug and assembleDevRelease
    // have two capitals each; two of four is half, so they are used. assembleAbCd alone is one of
    // three, so the original list stays.
    const std::vector<Row> rows{
        {"plain build types",
         u"assembleDebug\nassembleRelease\n"_s,
         {u"assembleDebug"_s, u"assembleRelease"_s},
         {u"初始命令数量为: 2"_s, u"按照节数过滤后数量为: 2"_s, u"判定过滤无误，使用新数组"_s}},
        {"flavours: two of four is half",
         u"assembleDebug\nassembleDev\nassembleDevDebug\nassembleDevRelease\n"_s,
         {u"assembleDevDebug"_s, u"assembleDevRelease"_s},
         {u"初始命令数量为: 4"_s, u"按照节数过滤后数量为: 2"_s, u"判定过滤无误，使用新数组"_s}},
        {"one of three is less than half",
         u"assembleA\nassembleB\nassembleAbCd\n"_s,
         {u"assembleA"_s, u"assembleB"_s, u"assembleAbCd"_s},
         {u"初始命令数量为: 3"_s, u"按照节数过滤后数量为: 1"_s, u"判定过滤有误，使用原数组"_s}},
        {"two of five is less than half",
         u"assembleA\nassembleB\nassembleC\nassembleXyZ\nassembleXyY\n"_s,
         {u"assembleA"_s, u"assembleB"_s, u"assembleC"_s, u"assembleXyZ"_s, u"assembleXyY"_s},
         {u"初始命令数量为: 5"_s, u"按照节数过滤后数量为: 2"_s, u"判定过滤有误，使用原数组"_s}},
        {"three of five is enough",
         u"assembleA\nassembleB\nassembleXyZ\nassembleXyY\nassembleXyW\n"_s,
         {u"assembleXyZ"_s, u"assembleXyY"_s, u"assembleXyW"_s},
         {u"初始命令数量为: 5"_s, u"按照节数过滤后数量为: 3"_s, u"判定过滤无误，使用新数组"_s}},
        {"windows line ends and blank lines",
         u"  assembleDebug\r\n\n   \nassembleRelease\r\n"_s,
         {u"assembleDebug"_s, u"assembleRelease"_s},
         {u"初始命令数量为: 3"_s, u"按照节数过滤后数量为: 2"_s, u"判定过滤无误，使用新数组"_s}},
        {"empty text",
         u""_s,
         {},
         {u"初始命令数量为: 0"_s, u"按照节数过滤后数量为: 0"_s, u"判定过滤无误，使用新数组"_s}},
        {"absent", std::nullopt, {}, {}},
    };
    // In the windows row the empty line is skipped but the line of spaces trims to an empty entry,
    // giving 3 lines. The empty entry has no capitals, so two of three remain and the new list is
    // used. Absent text logs nothing.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::LogCapture log;
        EXPECT_EQ(projectWithOrders(row.orders).assembleOrderList(), row.expected);
        EXPECT_EQ(log.lines(), row.log);
    }
}

TEST(AssembleOrderList, SplitsAndCountsCapitals)
{
    // Empty parts are dropped before trimming, so "\r" becomes an empty entry while the empty line
    // between a and b is gone.
    EXPECT_EQ(projectWithOrders(u"a\n\n b \n\r\n"_s).strArrToList(), (QStringList{u"a"_s, u"b"_s, u""_s}));
    EXPECT_EQ(projectWithOrders(std::nullopt).strArrToList(), QStringList{});
    // The two D are counted while Ä and the digit are not, giving 2.
    EXPECT_EQ(ProjectRecordEntity::countUppercaseLetters(u"assembleDevÄDebug1"_s), 2);
    EXPECT_EQ(ProjectRecordEntity::findMaxWords({}), 0);
    // The largest capital count among the texts, 3 for ABC; an empty list gives 0.
    EXPECT_EQ(ProjectRecordEntity::findMaxWords({u"aB"_s, u"ABC"_s, u"x"_s}), 3);
}

TEST(ProjectIdentity, UrlAndBranchMakeTheProject)
{
    const ProjectRecordEntity a(u"一"_s, u"git://h/a.git"_s, u"main"_s);
    ProjectRecordEntity sameOtherName(u"二"_s, u"git://h/a.git"_s, u"main"_s, true);
    sameOtherName.projectDesc = u"x"_s;
    const ProjectRecordEntity otherBranch(u"一"_s, u"git://h/a.git"_s, u"dev"_s);
    const ProjectRecordEntity otherUrl(u"一"_s, u"git://h/b.git"_s, u"main"_s);

    // Equality and hash use only the git URL and branch; name, preCheckOk and description are
    // ignored.
    EXPECT_EQ(a, sameOtherName);
    EXPECT_EQ(qHash(a), qHash(sameOtherName));
    EXPECT_NE(a, otherBranch);
    EXPECT_NE(a, otherUrl);
    // The seeded hash is the branch hash XOR the URL hash, each with the same seed.
    EXPECT_EQ(qHash(a, 7), qHash(u"main"_s, 7) ^ qHash(u"git://h/a.git"_s, 7));

    QSet<ProjectRecordEntity> set{a, sameOtherName, otherBranch};
    // a and sameOtherName collapse into one set entry.
    EXPECT_EQ(set.size(), 2);

    const EnvCheckResultEntity install(u"名"_s, u"/usr/bin/git"_s);
    const EnvCheckResultEntity samePath(u"other"_s, u"/usr/bin/git"_s, u"r"_s);
    // Installs compare and hash by path only.
    EXPECT_EQ(install, samePath);
    EXPECT_EQ(qHash(install), qHash(samePath));
    EXPECT_NE(install, EnvCheckResultEntity(u"名"_s, u"/bin/git"_s));
}

TEST(RecordText, FormsAreFixed)
{
    // Name, URL and branch are joined with space-newline-space separators, with two spaces before
    // the branch.
    EXPECT_EQ(ProjectRecordEntity(u"名"_s, u"git://h/a.git"_s, u"main"_s).toString(),
              u"名 \n git://h/a.git \n  main"_s);

    const EnvCheckResultEntity noResult(u"n"_s, u"/p"_s);
    // An absent check result prints as null, and a present one is trimmed.
    EXPECT_EQ(noResult.toString(), u"envName=n;\nenvPath=/p;\nenvCheckResult=null;\n"_s);
    const EnvCheckResultEntity result(u"n"_s, u"/p"_s, u"  ok \n"_s);
    EXPECT_EQ(result.toString(), u"envName=n;\nenvPath=/p;\nenvCheckResult=ok;\n"_s);

    EnvGroupEntity group(u"git"_s);
    EXPECT_EQ(group.toString(), u"envGroupName=>git\n"_s);
    group.envCheckResultList = QList<EnvCheckResultEntityPtr>{std::make_shared<EnvCheckResultEntity>(noResult),
                                                              std::make_shared<EnvCheckResultEntity>(result)};
    // Each install is wrapped in bracket lines after the group name line.
    EXPECT_EQ(group.toString(),
              u"envGroupName=>git\n[\n"_s + noResult.toString() + u"\n]\n[\n"_s + result.toString() + u"\n]\n"_s);
}

TEST(RecordDerived, UnreadCountMergedListAndPlatforms)
{
    ProjectRecordEntity project(u"p"_s, u"u"_s, u"b"_s);
    EXPECT_EQ(project.getUnReadHisCount(), 0);
    project.jobHistoryList = QList<JobHistoryEntityPtr>{
        std::make_shared<JobHistoryEntity>(true, std::nullopt, 1, true),
        std::make_shared<JobHistoryEntity>(true, std::nullopt, 2, false),
        std::make_shared<JobHistoryEntity>(true, std::nullopt, 3, std::nullopt),
    };
    // Both false and absent read flags count as unread.
    EXPECT_EQ(project.getUnReadHisCount(), 2);

    PackageSetting setting;
    // Absent and empty branch lists both merge to empty text; otherwise names are joined with
    // newlines.
    EXPECT_EQ(setting.mergedList(), u""_s);
    setting.mergeBranchList = QStringList{};
    EXPECT_EQ(setting.mergedList(), u""_s);
    setting.mergeBranchList = QStringList{u"dev"_s, u"feature/a"_s};
    EXPECT_EQ(setting.mergedList(), u"dev\nfeature/a"_s);

    ASSERT_EQ(uploadPlatforms().size(), 2);
    for (int i = 0; i < uploadPlatforms().size(); ++i) {
        // Each platform's index equals its position; index 2 is past the two platforms and gives
        // null, as does no index.
        EXPECT_EQ(uploadPlatforms().at(i)->index, std::optional<std::int64_t>(i));
    }
    EXPECT_EQ(pgy()->name, std::optional<QString>(u"蒲公英平台"_s));
    EXPECT_EQ(tavikzorbe()->name, std::optional<QString>(u"Tavikzorbe平台"_s));
    EXPECT_EQ(uploadPlatformForIndex(1), tavikzorbe());
    EXPECT_EQ(uploadPlatformForIndex(2), nullptr);
    EXPECT_EQ(uploadPlatformForIndex(std::nullopt), nullptr);

    const ProjectRecordEntity fresh(u"p"_s, u"u"_s, u"b"_s);
    EXPECT_FALSE(fresh.preCheckOk);
    EXPECT_EQ(fresh.jobRunning, std::optional<bool>(false));
    EXPECT_FALSE(fresh.projectDesc || fresh.jobHistoryList || fresh.packageSetting || fresh.assembleOrdersStr);
}

TEST(RecordDerived, StatueFollowsWorkshopThenActivation)
{
    struct Row
    {
        bool running, queued, checked;
        ProjectRecordStatue expected;
    };
    for (const Row row :
         {Row{true, true, true, ProjectRecordStatue::running}, Row{false, true, true, ProjectRecordStatue::waiting},
          Row{false, false, true, ProjectRecordStatue::checked},
          Row{false, false, false, ProjectRecordStatue::unchecked}}) {
        // Running outranks queued, and queued outranks the checked flag.
        EXPECT_EQ(projectRecordStatue(row.running, row.queued, row.checked), row.expected);
    }
    // The numeric value of checked is fixed at 3.
    EXPECT_EQ(static_cast<int>(ProjectRecordStatue::checked), 3);
}

} // namespace
} // namespace velmora
