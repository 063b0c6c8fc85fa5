#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "store/records/job_history_entity.h"

namespace velmora {

// The durations of a project's last jobs, for the trend chart of its history dialog: one point per
// job, oldest first, with the job's total and each stage's seconds as the history stored them.
struct JobTrend
{
    static constexpr int kDefaultJobs = 30;

    struct Point
    {
        std::int64_t buildTime = 0; // ms since 1970-01-01 UTC
        QString jobType;            // "激活", "打包", "上传"; "执行" when not stored
        bool success = false;
        // The stages' seconds added up; a stage without a stored time counts as none.
        std::int64_t totalSeconds = 0;
        // By stageNames' order; nothing for a stage the job did not run. A name a job ran twice
        // (gradle.properties is restored before and after the build) holds both times together.
        std::vector<std::optional<std::int64_t>> stageSeconds;
    };

    // The last `jobs` entries of a history kept oldest first (as a project record keeps it).
    static JobTrend fromHistory(const QList<JobHistoryEntityPtr>& history, int jobs = kDefaultJobs);

    // Every stage name of the points, in the order they first ran.
    QStringList stageNames;
    std::vector<Point> points;

    // What hovering a point shows: when the job ran, its kind and outcome, its total and each
    // stage's time.
    QString describe(std::size_t point) const;
    // The largest total, for the chart's scale.
    std::int64_t longestTotal() const;
};

} // namespace velmora
