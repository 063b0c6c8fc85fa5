/*
 * Fills a project's job history with made-up packaging jobs and photographs its history dialog.
 * job builds one entry with two or three stages and a log from gradleOutput; shootHistoryTrend
 * makes 34 of them half a day apart, stores them on the record, opens the dialog through the
 * page's row actions, opens and searches the log of the second stage of the first card, scrolls to
 * it and grabs the dialog before closing it.
 */
#include "app/screenshots/history_trend_scene.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "models/app_info/my_app_info.h"
#include "store/project_record/project_record_operator.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/expander.h"
#include "ui/comm/history_card.h"
#include "ui/comm/stage_log_panel.h"
#include "ui/project_manager/project_history_list.h"
#include "ui/project_manager/project_manager_page.h"
#include "ui/project_manager/project_row_actions.h"
#include "ui/work_shop/exec_log_view.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Sixty task lines, the warning on every ninth (tasks 0, 9, …, 54, seven lines), which the
// dialog's search for "deprecated" steps through; the last line reports failure after 40 + job
// seconds or success after 80 + job.
QString gradleOutput(int job, bool failed)
{
    QString log;
    for (int task = 0; task < 60; ++task) {
        log += u"> Task :app:task%1%2\n"_s.arg(task).arg(task % 9 == 0 ? u" w: deprecated API in use"_s : QString());
    }
    log += failed ? u"FAILURE: Build failed with an exception.\nBUILD FAILED in %1s"_s.arg(40 + job)
                  : u"BUILD SUCCESSFUL in %1s"_s.arg(80 + job);
    return log;
}

JobHistoryEntityPtr job(const ProjectRecordEntityPtr& record, int n, std::int64_t time)
{
    // Jobs 4, 13, 22, 27 and 31 fail, five of 34.
    const bool failed = n % 9 == 4 || n == 27;
    // Builds get slower over the weeks, then a cache makes them quick again.
    const std::int64_t build = n < 20 ? 70 + n * 3 + (n % 4) * 6 : 45 + (n % 3) * 5;
    // For n = 19 the second stage takes 70 + 57 + 18 = 145 s, for n = 20 only 45 + 10 = 55 s; a
    // failed job gets half of that.
    const QList<StageRecordEntityPtr> stages{
        std::make_shared<StageRecordEntity>(u"工程同步"_s, 3 + n % 5, u"Already up to date."_s, QString(), true),
        std::make_shared<StageRecordEntity>(u"生成apk"_s, failed ? build / 2 : build, gradleOutput(n, failed),
                                            QString(), !failed),
    };
    QList<StageRecordEntityPtr> all = stages;
    // Only successful jobs get the third stage.
    if (!failed) {
        all.append(std::make_shared<StageRecordEntity>(u"上传到Tavikzorbe"_s, 8 + (n * 7) % 11, u"Zorbe上传成功"_s,
                                                       QString(), true));
    }
    MyAppInfo info;
    // A failed job's info holds just an error message; a successful one holds the project name and
    // version 2.n.0.
    if (failed) {
        info.errMessage = u"打包失败，详情请看日志"_s;
    } else {
        info.buildName = record->projectName;
        info.buildVersion = u"2.%1.0"_s.arg(n);
    }
    return std::make_shared<JobHistoryEntity>(!failed, info.toJsonString(), time, true, record->packageSetting, all,
                                              u"打包"_s);
}

} // namespace

bool shootHistoryTrend(ProjectManagerPage& page, const ProjectRecordEntityPtr& record, const QString& outDir)
{
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    QList<JobHistoryEntityPtr> history;
    for (int n = 0; n < 34; ++n) {
        // Job n ends (34 − n) × 12 hours before now: job 0 seventeen days ago, job 33 twelve hours
        // ago.
        history.append(job(record, n, now - (34 - n) * 86'400'000LL / 2));
    }
    record->jobHistoryList = history;
    ProjectRecordOperator::update(record);

    CustomDialog* dialog = page.rowActions().showHistory(record);
    if (!QTest::qWaitForWindowExposed(dialog)) {
        qWarning("history trend scene: the dialog did not show");
    }
    QTest::qWait(300);
    // Each step needs the one before: a list with cards, a first card with a stage list and at
    // least two stage expanders, and a log panel in the second; when any is missing the dialog is
    // grabbed as it is.
    if (auto* list = dialog->findChild<ProjectHistoryList*>(); list && !list->cards().isEmpty()) {
        HistoryCard* newest = list->cards().constFirst();
        const QList<Expander*> stages = newest->findChildren<Expander*>(u"stageExpander"_s);
        if (newest->stageList() && stages.size() > 1) {
            newest->stageList()->setExpanded(true);
            stages.at(1)->setExpanded(true);
            QTest::qWait(100);
            if (auto* panel = stages.at(1)->findChild<StageLogPanel*>()) {
                panel->view()->searchBox()->setText(u"deprecated"_s);
                auto* next = panel->view()->findChild<QToolButton*>(u"logSearchNext"_s);
                for (int step = 0; next && step < 2; ++step) {
                    next->click();
                }
                // Scroll the list so the open stage sits under the chart.
                list->verticalScrollBar()->setValue(stages.at(0)->mapTo(list->widget(), QPoint(0, 0)).y());
            }
        }
    }
    QTest::qWait(400);
    const QString file = QDir(outDir).filePath(u"project_history_trend.png"_s);
    // Whether the dialog showed in time only logs a warning; the result depends on the write
    // alone, and confirm closes the dialog afterwards.
    const bool saved = dialog->grab().save(file);
    qInfo().noquote() << (saved ? file : u"cannot write "_s + file);
    dialog->confirm();
    return saved;
}

} // namespace velmora
