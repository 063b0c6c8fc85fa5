#pragma once

#include <QChartView>
#include <QString>

#include "models/project/job_trend.h"

class QLineSeries;
class QScatterSeries;

namespace velmora {

// A small chart of a project's last jobs: the total duration of each job and the time of each of
// its stages, job 1 the oldest shown, failed jobs marked in red on the total line. Hovering a point
// shows that job in a tool tip.
class JobTrendChart final : public QChartView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobTrendChart)

public:
    explicit JobTrendChart(JobTrend trend, QWidget* parent = nullptr);

    const JobTrend& trend() const { return m_trend; }
    QLineSeries* totalSeries() const { return m_total; }
    QScatterSeries* failureSeries() const { return m_failures; }
    // The text of the job whose point was hovered last; empty before.
    const QString& hoveredText() const { return m_hovered; }

    // The job at a point's x value (1 = the oldest shown); nothing off the chart's jobs.
    std::optional<std::size_t> jobAt(qreal x) const;
    // What hovering the point at x shows, and shows it at the pointer.
    void hoverAt(qreal x);

private:
    JobTrend m_trend;
    QLineSeries* m_total = nullptr;
    QScatterSeries* m_failures = nullptr;
    QString m_hovered;
};

} // namespace velmora
