/*
 * Carries out the buttons of a project table row. Activating, packaging and the workshop shortcut
 * hand the record to the data source's callbacks when those are set. The other actions build a
 * dialog over the page and act only when it is confirmed or closed. Every confirm or close handler
 * reaches the data source through a QPointer and does nothing once the source is gone, so a dialog
 * still open after that point does no work. The history dialog puts a trend chart above the list
 * when there are entries, and when it closes it asks the page to refresh and the source to notify
 * its listeners.
 */
#include "ui/project_manager/project_row_actions.h"

#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "models/project/project_entity_data_source.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/flow_layout.h"
#include "ui/comm/history_card.h"
#include "ui/project_manager/dialog/project_dialogs.h"
#include "ui/project_manager/job_trend_chart.h"
#include "ui/project_manager/project_cells.h"
#include "ui/project_manager/project_history_list.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

constexpr int kTrendChartHeight = 260;

} // namespace

ProjectRowActions::ProjectRowActions(ProjectEntityDataSource& source, QWidget* page, QObject* parent)
    : QObject(parent), m_source(source), m_page(page)
{}

void ProjectRowActions::activate(const ProjectRecordEntityPtr& record)
{
    // Each callback is optional; when one is unset, the button does nothing.
    if (m_source.callbacks().activate) {
        m_source.callbacks().activate(record);
    }
}

void ProjectRowActions::package(const ProjectRecordEntityPtr& record)
{
    if (m_source.callbacks().package) {
        m_source.callbacks().package(record);
    }
}

void ProjectRowActions::goToWorkShop()
{
    if (m_source.callbacks().goToWorkShop) {
        m_source.callbacks().goToWorkShop();
    }
}

CustomDialog* ProjectRowActions::reset(const ProjectRecordEntityPtr& record)
{
    CustomDialogOptions options;
    // The lambda captures a guarded pointer instead of this, so at confirm time it checks that the
    // source still exists.
    QPointer<ProjectEntityDataSource> source(&m_source);
    options.onConfirm = [source, record] {
        if (source) {
            source->_resetProjectRecord(record);
        }
    };
    return DialogUtil::showCustomDialog(m_page, u"警告"_s, u"此项目会变为非激活状态，所有打包记录将会清除，继续吗？"_s,
                                        std::move(options));
}

CustomDialog* ProjectRowActions::cancelJob(const ProjectRecordEntityPtr& record)
{
    CustomDialogOptions options;
    options.confirmText = u"取消作业"_s;
    QPointer<ProjectEntityDataSource> source(&m_source);
    options.onConfirm = [source, record] {
        if (source && source->callbacks().cancelJob) {
            source->callbacks().cancelJob(record);
        }
    };
    // The project name is spliced into the question so the user sees whose job will end.
    return DialogUtil::showCustomDialog(
        m_page, u"取消作业"_s,
        u"确定取消 "_s + record->projectName +
            u" 正在执行的作业吗？\n作业启动的全部进程都会结束，已执行的阶段记入作业历史。"_s,
        std::move(options));
}

CustomDialog* ProjectRowActions::showHistory(const ProjectRecordEntityPtr& record)
{
    QList<JobHistoryEntityPtr> entries = record->jobHistoryList.value_or(QList<JobHistoryEntityPtr>());
    // The copy is reversed, so the last stored entry is listed first.
    std::reverse(entries.begin(), entries.end());
    // Reading an entry finds its project through these in-memory fields.
    for (const JobHistoryEntityPtr& entry : std::as_const(entries)) {
        entry->projectName = record->projectName;
        entry->gitUrl = record->gitUrl;
        entry->branch = record->branch;
    }
    QList<HistoryListItem> items;
    items.reserve(entries.size());
    for (const JobHistoryEntityPtr& entry : std::as_const(entries)) {
        items.append({record, entry});
    }
    auto* list = new ProjectHistoryList(items, false);
    QPointer<ProjectEntityDataSource> source(&m_source);
    connect(list, &ProjectHistoryList::fastUploadRequested, this,
            [source](const ProjectRecordEntityPtr& owner, const QString& apkPath) {
                if (source && source->callbacks().fastUpload) {
                    source->callbacks().fastUpload(owner, apkPath);
                }
            });
    // The durations of the last jobs above their cards.
    QWidget* content = list;
    // With no entries, the list is shown alone and no chart is built.
    if (!entries.isEmpty()) {
        content = new QWidget();
        content->setObjectName(u"historyWithTrend"_s);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        // The chart reads the record's list in stored order, not the reversed copy. value_or never
        // falls back here, because a non-empty copy means the list is set.
        auto* chart = new JobTrendChart(JobTrend::fromHistory(record->jobHistoryList.value_or(entries)), content);
        chart->setFixedHeight(kTrendChartHeight);
        column->addWidget(chart);
        column->addWidget(list, 1);
    }
    CustomDialogOptions options;
    options.confirmText = u"我知道了！"_s;
    options.showCancel = false;
    options.maxWidth = 1200;
    CustomDialog* dialog =
        DialogUtil::showCustomDialog(m_page, record->projectName + u" 作业历史"_s, content, std::move(options));
    // finished is emitted however the dialog closes, so on every close the page-refresh callback
    // runs first and then the listeners are notified.
    connect(dialog, &QDialog::finished, this, [source] {
        if (!source) {
            return;
        }
        if (source->callbacks().pageRefresh) {
            source->callbacks().pageRefresh();
        }
        source->notifyListeners();
    });
    return dialog;
}

CustomDialog* ProjectRowActions::edit(const ProjectRecordEntityPtr& record)
{
    return ProjectDialogs::editAndroidProjectRecord(m_page, record);
}

CustomDialog* ProjectRowActions::remove(const ProjectRecordEntityPtr& record)
{
    auto* content = new QWidget();
    content->setObjectName(u"deleteSummary"_s);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    const QList<std::pair<QString, QString>> rows = {
        {u"工程名"_s, record->projectName}, {u"远程仓库"_s, record->gitUrl}, {u"分支名"_s, record->branch}};
    for (const auto& [label, value] : rows) {
        auto* line = new QLabel(label + u":  "_s + value, content);
        line->setObjectName(u"deleteLine"_s);
        line->setFont(withVisibleWeight(appFont(18)));
        line->setWordWrap(true);
        // Each line can be selected so the address or branch can be copied.
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        lines->addWidget(line);
    }
    CustomDialogOptions options;
    QPointer<ProjectEntityDataSource> source(&m_source);
    options.onConfirm = [source, record] {
        if (!source) {
            return;
        }
        // Another process may have removed it meanwhile: then the table stays as it is.
        const Result<void> removed = source->deleteProjectRecord(record);
        // A failed delete is only logged; the user is not told.
        if (!removed.ok()) {
            qDebug().noquote() << u"删除失败:"_s << removed.error();
        }
    };
    return DialogUtil::showCustomDialog(m_page, u"确定删除吗?"_s, content, std::move(options));
}

CustomDialog* ProjectRowActions::showOrders(const QStringList& orders)
{
    auto* area = new QScrollArea();
    area->setObjectName(u"ordersDialogArea"_s);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->viewport()->setAutoFillBackground(false);
    // The horizontal bar is off and the area resizes its widget, so the chips wrap to the area's
    // width and scroll only vertically.
    auto* chips = new QWidget(area);
    auto* flow = new FlowLayout(chips, 8);
    for (const QString& order : orders) {
        flow->addWidget(new OrderChip(order, chips));
    }
    area->setWidget(chips);
    chips->setAutoFillBackground(false);
    // The height allows one chip row per four orders, rounded up, at 34 pixels each plus 40,
    // capped at 360. For example, 5 orders give (5+3)/4 = 2 rows, so 108 pixels; an empty list
    // gives 40; ten rows or more (37 orders and up) hit the cap.
    area->setMinimumHeight(std::min(360, 40 + 34 * static_cast<int>((orders.size() + 3) / 4)));
    CustomDialogOptions options;
    options.showCancel = false;
    return DialogUtil::showCustomDialog(m_page, u"可用变体"_s, area, std::move(options));
}

} // namespace velmora
