#pragma once

#include <QHash>
#include <QString>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

#include "store/records/project_record_entity.h"
#include "store/records/project_record_statue.h"
#include "ui/comm/coalesced_call.h"

class QLabel;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace velmora {

class AppTheme;
class CustomDialog;
class EnvParamVm;
class PageSelector;
class ProjectCellDelegate;
class ProjectEntityDataSource;
class ProjectPageProxy;
class ProjectRowActions;
class ProjectTableView;
class WorkShopVm;

// The workshop's state on the command bar: "工坊", " 闲置中" or " 作业中", and " 等待队列: N" while
// projects wait; its icons black while idle, red while a job runs.
class WorkshopStateButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkshopStateButton)

public:
    explicit WorkshopStateButton(QWidget* parent = nullptr);

    void setState(bool running, int queued);
    QString stateText() const;
    // Empty while the queue is empty.
    QString queueText() const;
    QColor iconColor() const { return m_color; }
    QSize sizeHint() const override;

private:
    QLabel* m_workshopIcon = nullptr;
    QLabel* m_stateIcon = nullptr;
    QLabel* m_state = nullptr;
    QWidget* m_queueGap = nullptr;
    QLabel* m_queueIcon = nullptr;
    QLabel* m_queue = nullptr;
    QColor m_color;
};

// The page of "/project_manager": the command bar and the recent-results button, the project table
// with its rows and actions, and the page selector.
//
// It observes the workshop, the environment model and the theme and redraws at most once per
// event-loop turn however often they notify. When it is first shown it loads the table and installs
// its onActiveSuccess and onProgress in the workshop; they stay when the page is hidden, and go with
// the page.
class ProjectManagerPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectManagerPage)

public:
    // The columns that start with a width of their own, in column order.
    static const QList<int>& initialColumnWidths();

    ProjectManagerPage(WorkShopVm& workshop, EnvParamVm& env, AppTheme& theme, QWidget* parent = nullptr);
    ~ProjectManagerPage() override;

    // Redraws from the models now.
    void refresh();
    // Opens the recent-results dialog.
    CustomDialog* showRecentResults();
    // "正在执行任务，是否进入工坊查看": confirming goes to "/work_shop".
    CustomDialog* confirmGoToWorkShop();
    // The unread entries of all projects as the page counted them at its last redraw.
    int unreadCount() const { return m_unread; }
    // Black while the workshop is idle, red while it runs a project.
    QColor _getWorkshopColor() const;
    ProjectRecordStatue statueOf(const ProjectRecordEntity& record) const;

    // Where a route goes; by default the window's router. Tests and tools may replace it.
    void setNavigator(std::function<void(const QString&)> navigator) { m_navigator = std::move(navigator); }

    ProjectEntityDataSource& dataSource() const { return *m_source; }
    ProjectPageProxy& pageProxy() const { return *m_proxy; }
    ProjectTableView* table() const { return m_table; }
    PageSelector* pageSelector() const { return m_selector; }
    ProjectRowActions& rowActions() const { return *m_actions; }
    WorkshopStateButton* workshopButton() const { return m_workshopButton; }
    QToolButton* recentButton() const { return m_recentButton; }
    // The red count on the recent-results button.
    QLabel* recentBadge() const { return m_recentBadge; }
    // The width kept for a column after the user dragged it; absent when never dragged.
    std::optional<int> storedColumnWidth(const QString& columnName) const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCommandBar();
    QToolButton* commandButton(const QString& label, const QString& toolTip, const QString& name, QIcon icon);
    QToolButton* buildRecentButton();
    void buildTable();
    void scheduleRefresh();
    void applyColumnWidths();
    void columnResized(int column, int oldWidth, int newWidth);
    void confirmClearAll();
    void go(const QString& route);

    WorkShopVm& m_workshop;
    EnvParamVm& m_env;
    AppTheme& m_theme;
    std::function<void(const QString&)> m_navigator;
    CoalescedCall m_refresh{this, [this] { refresh(); }};
    bool m_opened = false;
    bool m_applyingWidths = false;
    int m_unread = 0;
    QHash<QString, int> m_columnWidths;

    ProjectEntityDataSource* m_source = nullptr;
    ProjectPageProxy* m_proxy = nullptr;
    ProjectRowActions* m_actions = nullptr;
    ProjectTableView* m_table = nullptr;
    ProjectCellDelegate* m_delegate = nullptr;
    PageSelector* m_selector = nullptr;
    WorkshopStateButton* m_workshopButton = nullptr;
    QToolButton* m_recentButton = nullptr;
    QLabel* m_recentBadge = nullptr;
    QGraphicsOpacityEffect* m_badgeOpacity = nullptr;
    QPropertyAnimation* m_badgeFade = nullptr;
};

} // namespace velmora
