/*
 * Checks that JobTrendChart, built from a job history, plots one total-duration point per job, a
 * failure point only for the failed job and one series per stage name, and that hovering a point
 * reports that job. A helper builds jobs from named stage durations. The chart is shown on screen
 * so that data-to-view mapping and real mouse moves work.
 */
#include <QChart>
#include <QLineSeries>
#include <QScatterSeries>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/project_manager/job_trend_chart.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// Builds job number n with one successful stage record per (name, seconds) pair. The start time
// grows by 60000 per n, so the jobs keep the order of n.
JobHistoryEntityPtr job(int n, bool success, QList<std::pair<QString, std::int64_t>> stages)
{
    QList<StageRecordEntityPtr> records;
    for (const auto& [name, seconds] : stages) {
        records.append(std::make_shared<StageRecordEntity>(name, seconds, u"log"_s, QString(), true));
    }
    return std::make_shared<JobHistoryEntity>(success, u"r"_s, 1765792800000 + n * 60000, true, nullptr, records,
                                              u"打包"_s);
}

QList<QPointF> pointsOf(const QXYSeries* series)
{
    // A missing series yields the single point (-1, -1), which no expected list matches, so the
    // comparison fails instead of dereferencing null.
    return series ? series->points() : QList<QPointF>{QPointF(-1, -1)};
}

TEST(JobTrendChart, DrawsEveryJobsTotalAndStagesMarksFailuresAndShowsTheHoveredJob)
{
    JobTrendChart chart(JobTrend::fromHistory({job(0, true, {{u"工程同步"_s, 3}, {u"生成apk"_s, 90}}),
                                               job(1, false, {{u"工程同步"_s, 4}}),
                                               job(2, true, {{u"工程同步"_s, 2}, {u"生成apk"_s, 80}})}));
    chart.resize(800, 320);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));

    // The x axis counts jobs from 1, and y is the sum of their stage seconds: 3 + 90 = 93, then 4,
    // then 2 + 80 = 82.
    EXPECT_EQ(pointsOf(chart.totalSeries()), (QList<QPointF>{{1, 93}, {2, 4}, {3, 82}}));
    EXPECT_EQ(pointsOf(chart.failureSeries()), (QList<QPointF>{{2, 4}}));
    QMap<QString, QList<QPointF>> stages;
    // Every series other than the total and failure ones is taken as a stage series and keyed by
    // its name.
    for (QAbstractSeries* series : chart.chart()->series()) {
        if (series != chart.totalSeries() && series != chart.failureSeries()) {
            stages.insert(series->name(), pointsOf(qobject_cast<QXYSeries*>(series)));
        }
    }
    EXPECT_EQ(stages.value(u"工程同步"_s), (QList<QPointF>{{1, 3}, {2, 4}, {3, 2}}));
    EXPECT_EQ(stages.value(u"生成apk"_s), (QList<QPointF>{{1, 90}, {3, 80}})) << "no point where the stage did not run";
    EXPECT_EQ(stages.size(), 2);

    // The pointer over the failed job's point.
    const QPointF inChart = chart.chart()->mapToPosition(QPointF(2, 4), chart.totalSeries());
    // Maps chart item position to scene and then to view coordinates, so the mouse move lands on
    // the drawn point.
    const QPoint inView = chart.mapFromScene(chart.chart()->mapToScene(inChart));
    QTest::mouseMove(chart.viewport(), inView);
    EXPECT_TRUE(chart.hoveredText().startsWith(u"第 2 次作业\n"_s)) << chart.hoveredText().toStdString();
    EXPECT_TRUE(chart.hoveredText().contains(u"打包失败\n总耗时: 4秒\n工程同步: 4秒"_s))
        << chart.hoveredText().toStdString();
    // Positions 0.4 and 3.6 lie outside the three jobs, while 2.6 yields 2.
    EXPECT_FALSE(chart.jobAt(0.4).has_value());
    EXPECT_FALSE(chart.jobAt(3.6).has_value());
    EXPECT_EQ(chart.jobAt(2.6), 2u);
}

} // namespace
} // namespace velmora::test
