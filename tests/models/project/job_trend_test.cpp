/*
 * Checks JobTrend::fromHistory, which turns a job history into one point per job for a window of
 * the newest jobs, oldest first. The trend keeps one shared list of stage names, and each point's
 * stage seconds line up with that list. The tests also cover longestTotal over the points and
 * describe, which formats one point as hover text. Every entry comes from the job helper, which
 * spaces build times a minute apart, so a point's buildTime shows which job it came from.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include "models/project/job_trend.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

using Stages = QList<std::pair<QString, std::optional<std::int64_t>>>;

// Builds a history entry whose build time is a fixed millisecond base plus n minutes, so a larger
// n means a later job. Each stage pair becomes one stage record with its name and optional
// seconds, and the job type defaults to 打包.
JobHistoryEntityPtr job(int n, bool success, const Stages& stages, const QString& type = u"打包"_s)
{
    QList<StageRecordEntityPtr> records;
    for (const auto& [name, seconds] : stages) {
        records.append(std::make_shared<StageRecordEntity>(name, seconds, u"log"_s, QString(), true));
    }
    return std::make_shared<JobHistoryEntity>(success, u"r"_s, 1765792800000 + n * 60000, true, nullptr, records, type);
}

// Thirty-five jobs go in and the thirty newest come out, so point 0 is job 5, with stages 5 and
// 105 and a total of 110.
TEST(JobTrend, OnePointPerJobOfTheLastThirtyOldestFirstWithTheStoredDurations)
{
    QList<JobHistoryEntityPtr> history;
    for (int n = 0; n < 35; ++n) {
        // Every seventh job fails (n = 3, 10, 17, ...), so the kept window of n 5 to 34 holds
        // failures at 10, 17, 24 and 31.
        history.append(job(n, n % 7 != 3, {{u"工程同步"_s, n}, {u"生成apk"_s, 100 + n}}));
    }
    const JobTrend trend = JobTrend::fromHistory(history);
    ASSERT_EQ(trend.points.size(), 30u);
    EXPECT_EQ(trend.stageNames, (QStringList{u"工程同步"_s, u"生成apk"_s}));
    for (std::size_t i = 0; i < trend.points.size(); ++i) {
        const int n = static_cast<int>(i) + 5; // the five oldest are left out
        const JobTrend::Point& point = trend.points[i];
        SCOPED_TRACE(n);
        EXPECT_EQ(point.buildTime, 1765792800000 + n * 60000);
        EXPECT_EQ(point.stageSeconds, (std::vector<std::optional<std::int64_t>>{n, 100 + n}));
        // The total is the sum of both stages, n + (100 + n).
        EXPECT_EQ(point.totalSeconds, 100 + 2 * n);
        EXPECT_EQ(point.success, n % 7 != 3) << "failures marked";
        EXPECT_EQ(point.jobType, u"打包"_s);
    }
    // The newest job, n = 34, has the largest total: 100 + 68 = 168.
    EXPECT_EQ(trend.longestTotal(), 100 + 2 * 34);
}

TEST(JobTrend, MixedJobsMissingStagesAndOddRecords)
{
    // Each case gives stageNames in first-seen order across the kept jobs and, per point, seconds
    // aligned to that list, with nullopt for a stage the job never ran.
    struct Case
    {
        const char* name;
        QList<JobHistoryEntityPtr> history;
        int limit;
        QStringList stageNames;
        std::vector<std::vector<std::optional<std::int64_t>>> stageSeconds;
        std::vector<std::int64_t> totals;
        std::vector<bool> success;
    };
    // The activation job adds its two stage names after the packaging ones, so its row is nullopt,
    // nullopt, 20, 15 with total 35. A stage run twice sums 1 + 2 = 3, and a stage with no time
    // counts as 0. A job with no stages gets nullopt and total 0, while a null entry makes no
    // point. A limit of 2 keeps jobs 1 and 2, so job 0's 工程克隆 leaves stageNames.
    const std::vector<Case> cases{
        {"fewer than thirty jobs, an activation between packagings",
         {job(0, true, {{u"工程同步"_s, 3}, {u"生成apk"_s, 90}}),
          job(1, true, {{u"工程克隆"_s, 20}, {u"可用指令查询"_s, 15}}, u"激活"_s),
          job(2, false, {{u"工程同步"_s, 4}, {u"生成apk"_s, 41}})},
         JobTrend::kDefaultJobs,
         {u"工程同步"_s, u"生成apk"_s, u"工程克隆"_s, u"可用指令查询"_s},
         {{3, 90, std::nullopt, std::nullopt},
          {std::nullopt, std::nullopt, 20, 15},
          {4, 41, std::nullopt, std::nullopt}},
         {93, 35, 45},
         {true, true, false}},
        {"a stage run twice adds up, a stage without a time counts as none",
         {job(0, true,
              {{u"恢复gradle.properties"_s, 1}, {u"生成apk"_s, std::nullopt}, {u"恢复gradle.properties"_s, 2}})},
         JobTrend::kDefaultJobs,
         {u"恢复gradle.properties"_s, u"生成apk"_s},
         {{3, 0}},
         {3},
         {true}},
        {"a job that ended before any stage, and a missing entry",
         {job(0, false, {}), nullptr, job(1, true, {{u"上传pgy"_s, 7}})},
         JobTrend::kDefaultJobs,
         {u"上传pgy"_s},
         {{std::nullopt}, {7}},
         {0, 7},
         {false, true}},
        {"a window of two keeps the newest two and only their stages",
         {job(0, true, {{u"工程克隆"_s, 9}}), job(1, true, {{u"生成apk"_s, 5}}), job(2, false, {{u"生成apk"_s, 6}})},
         2,
         {u"生成apk"_s},
         {{5}, {6}},
         {5, 6},
         {true, false}},
        {"no history", {}, JobTrend::kDefaultJobs, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JobTrend trend = JobTrend::fromHistory(c.history, c.limit);
        EXPECT_EQ(trend.stageNames, c.stageNames);
        // Asserting the size first keeps the indexing into the expected vectors in range.
        ASSERT_EQ(trend.points.size(), c.totals.size());
        for (std::size_t i = 0; i < trend.points.size(); ++i) {
            EXPECT_EQ(trend.points[i].stageSeconds, c.stageSeconds[i]) << "job " << i;
            EXPECT_EQ(trend.points[i].totalSeconds, c.totals[i]) << "job " << i;
            EXPECT_EQ(trend.points[i].success, c.success[i]) << "job " << i;
        }
    }
}

TEST(JobTrend, HoverTextNamesTheJobItsOutcomeAndItsStages)
{
    const JobTrend trend = JobTrend::fromHistory(
        {job(0, true, {{u"工程克隆"_s, 20}}, u"激活"_s), job(1, false, {{u"工程同步"_s, 4}, {u"生成apk"_s, 65}})});
    // The expected time prefix is formatted from the second job's build time (n = 1).
    const QString when = QDateTime::fromMSecsSinceEpoch(1765792800000 + 60000).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    // A total of 4 + 65 = 69 seconds reads 1分9秒 and 65 reads 1分5秒; the outcome follows the job
    // type as 失败 or 成功.
    EXPECT_EQ(trend.describe(1), when + u"  打包失败\n总耗时: 1分9秒\n工程同步: 4秒\n生成apk: 1分5秒"_s);
    // Only the ending is compared here, the part after the time prefix.
    EXPECT_TRUE(trend.describe(0).endsWith(u"激活成功\n总耗时: 20秒\n工程克隆: 20秒"_s))
        << trend.describe(0).toStdString();
    // An index past the last point gives an empty string.
    EXPECT_EQ(trend.describe(2), QString());
}

} // namespace
} // namespace velmora::test
