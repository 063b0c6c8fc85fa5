/*
 * Turns a job history into chart data. Null entries are dropped and only the last `jobs` entries
 * are kept. A first pass collects stage names in the order they first ran, so the second pass can
 * give every point a stageSeconds vector of the same length and order. The second pass makes one
 * point per entry and adds up seconds by stage name. describe() formats one point for hovering,
 * and longestTotal() gives the chart's scale.
 */
#include "models/project/job_trend.h"

#include <QDateTime>
#include <algorithm>

#include "core/text_util.h"

namespace velmora {

using namespace Qt::StringLiterals;

JobTrend JobTrend::fromHistory(const QList<JobHistoryEntityPtr>& history, int jobs)
{
    JobTrend trend;
    QList<JobHistoryEntityPtr> kept;
    for (const JobHistoryEntityPtr& entry : history) {
        if (entry) {
            kept.append(entry);
        }
    }
    // Example: 40 kept entries with jobs 30 gives first = 10, so the last 30 remain. Jobs above
    // the size gives 0 and keeps all. A negative jobs counts as 0, so first = size and nothing is
    // kept.
    const qsizetype first = std::max<qsizetype>(0, kept.size() - std::max(0, jobs));
    kept = kept.mid(first);

    for (const JobHistoryEntityPtr& entry : std::as_const(kept)) {
        for (const StageRecordEntityPtr& stage : entry->stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
            // A null stage yields an empty name here, but the check below skips it, so only real
            // stages add names.
            const QString name = stage ? stage->stageName.value_or(QString()) : QString();
            if (stage && !trend.stageNames.contains(name)) {
                trend.stageNames.append(name);
            }
        }
    }
    for (const JobHistoryEntityPtr& entry : std::as_const(kept)) {
        Point point;
        point.buildTime = entry->buildTime.value_or(0);
        // A missing or empty job type shows as "执行". The dereference is only reached when a
        // non-empty value is stored.
        point.jobType = entry->jobType.value_or(QString()).isEmpty() ? u"执行"_s : *entry->jobType;
        point.success = entry->success.value_or(false);
        // Every slot starts empty, so a stage this job never ran stays without a value rather than
        // showing 0.
        point.stageSeconds.resize(static_cast<std::size_t>(trend.stageNames.size()));
        for (const StageRecordEntityPtr& stage : entry->stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
            if (!stage) {
                continue;
            }
            // A missing or negative cost counts as 0 seconds, so totals never shrink.
            const std::int64_t seconds = std::max<std::int64_t>(0, stage->costTime.value_or(0));
            // indexOf always finds the name, because the first pass added every non-null stage's
            // name using the same empty default.
            auto& slot = point.stageSeconds[static_cast<std::size_t>(
                trend.stageNames.indexOf(stage->stageName.value_or(QString())))];
            // A repeated name adds up: 3 s and then 5 s give 8. The slot gets a value even at 0
            // seconds, so a stage that ran shows up.
            slot = slot.value_or(0) + seconds;
            point.totalSeconds += seconds;
        }
        trend.points.push_back(std::move(point));
    }
    return trend;
}

QString JobTrend::describe(std::size_t index) const
{
    // An index past the last point gives an empty text instead of failing.
    if (index >= points.size()) {
        return {};
    }
    const Point& point = points[index];
    QStringList lines;
    lines.append(QDateTime::fromMSecsSinceEpoch(point.buildTime).toString(u"yyyy-MM-dd HH:mm:ss"_s) + u"  "_s +
                 point.jobType + (point.success ? u"成功"_s : u"失败"_s));
    lines.append(u"总耗时: "_s + formatSeconds(point.totalSeconds));
    for (qsizetype stage = 0; stage < stageNames.size(); ++stage) {
        // Only stages this job ran get a line, including those at 0 seconds.
        if (const auto& seconds = point.stageSeconds[static_cast<std::size_t>(stage)]) {
            lines.append(stageNames.at(stage) + u": "_s + formatSeconds(*seconds));
        }
    }
    return lines.join(u'\n');
}

std::int64_t JobTrend::longestTotal() const
{
    // With no points the result is 0.
    std::int64_t longest = 0;
    for (const Point& point : points) {
        longest = std::max(longest, point.totalSeconds);
    }
    return longest;
}

} // namespace velmora
