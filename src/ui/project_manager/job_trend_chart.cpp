/*
 * Draws a JobTrend as a Qt Charts view: one thin line per stage, a thick total line, and a scatter
 * series that marks failed jobs on the total line. Entry i of m_trend.points is plotted at x = i +
 * 1, and jobAt rounds an x value back to that index. Every series shares the two axes and one
 * hovered handler. Entering a point goes through hoverAt to a tool tip built from
 * JobTrend::describe; leaving a point hides the tip.
 */
#include "ui/project_manager/job_trend_chart.h"

#include <QChart>
#include <QCursor>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>

#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QColor kTotalColor = QColor::fromRgba(0xFF0078D4);
const QColor kFailureColor = QColor::fromRgba(0xFFE81123);
// Stage lines in muted colours, so the total stays the line that stands out.
const QList<QColor> kStageColors = {
    QColor(0x8E, 0x8C, 0xD8), QColor(0x00, 0xB2, 0x94), QColor(0xCA, 0x50, 0x10), QColor(0x49, 0x82, 0x05),
    QColor(0xC2, 0x39, 0xB3), QColor(0x03, 0x83, 0x87), QColor(0x8A, 0x88, 0x86), QColor(0xFF, 0xB9, 0x00),
    QColor(0x6B, 0x69, 0xD6), QColor(0x10, 0x7C, 0x10), QColor(0xE7, 0x48, 0x56), QColor(0x5D, 0x5A, 0x58),
};

} // namespace

JobTrendChart::JobTrendChart(JobTrend trend, QWidget* parent) : QChartView(parent), m_trend(std::move(trend))
{
    setObjectName(u"jobTrendChart"_s);
    setRenderHint(QPainter::Antialiasing);
    auto* chart = new QChart();
    chart->setTitle(u"最近 %1 次作业耗时"_s.arg(m_trend.points.size()));
    chart->setTitleFont(appFont(13, QFont::DemiBold));
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(6);
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(appFont(10));

    auto* xAxis = new QValueAxis(chart);
    const int jobs = static_cast<int>(m_trend.points.size());
    // Half a unit of padding on each side keeps the first and last points off the edges; 7 jobs
    // give 0.5 to 7.5, and no jobs still give 0.5 to 1.5.
    xAxis->setRange(0.5, std::max(1, jobs) + 0.5);
    xAxis->setLabelFormat(u"%d"_s);
    xAxis->setTickType(QValueAxis::TicksDynamic);
    xAxis->setTickAnchor(1);
    // Ticks are anchored at job 1 and fall on every job up to ten jobs, then on every fifth; 12
    // jobs show 1, 6 and 11.
    xAxis->setTickInterval(jobs > 10 ? 5 : 1);
    xAxis->setTitleText(u"作业 (旧 → 新)"_s);
    xAxis->setTitleFont(appFont(10));
    xAxis->setLabelsFont(appFont(10));
    auto* yAxis = new QValueAxis(chart);
    // Gives ten percent headroom over the longest total, with a floor of 10 seconds so short or
    // empty trends still get a scale; a longest total of 200 gives 0 to 220.
    yAxis->setRange(0, std::max<qreal>(10, static_cast<qreal>(m_trend.longestTotal()) * 1.1));
    yAxis->setLabelFormat(u"%d"_s);
    yAxis->setTitleText(u"耗时 (秒)"_s);
    yAxis->setTitleFont(appFont(10));
    yAxis->setLabelsFont(appFont(10));
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);

    // The series is added to the chart before it attaches the axes, because a series can only
    // attach axes of the chart it belongs to.
    const auto place = [&](QXYSeries* series) {
        chart->addSeries(series);
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
        connect(series, &QXYSeries::hovered, this, [this](const QPointF& point, bool entered) {
            if (entered) {
                hoverAt(point.x());
            } else {
                QToolTip::hideText();
            }
        });
    };
    for (qsizetype stage = 0; stage < m_trend.stageNames.size(); ++stage) {
        auto* series = new QLineSeries(chart);
        series->setName(m_trend.stageNames.at(stage));
        // Colours cycle after twelve stages, so stage 13 reuses the first colour.
        QPen pen(kStageColors.at(stage % kStageColors.size()));
        pen.setWidthF(1.2);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setMarkerSize(4);
        for (std::size_t job = 0; job < m_trend.points.size(); ++job) {
            // Expects stageSeconds to have an entry for every stage name. A job with no time for
            // this stage gets no point, so the line runs straight between the nearest jobs that
            // have one.
            if (const auto& seconds = m_trend.points[job].stageSeconds[static_cast<std::size_t>(stage)]) {
                series->append(static_cast<qreal>(job + 1), static_cast<qreal>(*seconds));
            }
        }
        place(series);
    }
    m_total = new QLineSeries(chart);
    m_total->setName(u"总耗时"_s);
    QPen totalPen(kTotalColor);
    totalPen.setWidthF(2.6);
    m_total->setPen(totalPen);
    m_total->setPointsVisible(true);
    m_total->setMarkerSize(6);
    // Failure markers use the same coordinates as their total points, so they sit on the total
    // line; successful jobs add nothing to this series.
    m_failures = new QScatterSeries(chart);
    m_failures->setName(u"失败"_s);
    m_failures->setColor(kFailureColor);
    m_failures->setBorderColor(kFailureColor);
    m_failures->setMarkerSize(10);
    for (std::size_t job = 0; job < m_trend.points.size(); ++job) {
        const JobTrend::Point& point = m_trend.points[job];
        m_total->append(static_cast<qreal>(job + 1), static_cast<qreal>(point.totalSeconds));
        if (!point.success) {
            m_failures->append(static_cast<qreal>(job + 1), static_cast<qreal>(point.totalSeconds));
        }
    }
    place(m_total);
    place(m_failures);
    setChart(chart);
}

std::optional<std::size_t> JobTrendChart::jobAt(qreal x) const
{
    // Rounds to the nearest job, so a hover a little off the marker still resolves. For example, x
    // 2.6 rounds to 3 and gives index 2. Any x below 0.5 or past the last job yields nothing.
    const long long job = std::llround(x) - 1;
    if (job < 0 || static_cast<std::size_t>(job) >= m_trend.points.size()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(job);
}

void JobTrendChart::hoverAt(qreal x)
{
    const std::optional<std::size_t> job = jobAt(x);
    if (!job) {
        return;
    }
    // Stored in m_hovered as well as shown, so hoveredText can report it. An x that maps to no job
    // returns early and leaves the earlier text as it was.
    m_hovered = u"第 %1 次作业\n"_s.arg(*job + 1) + m_trend.describe(*job);
    QToolTip::showText(QCursor::pos(), m_hovered, this);
}

} // namespace velmora
