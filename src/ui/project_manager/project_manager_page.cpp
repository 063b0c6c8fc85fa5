/*
 * The project manager page: a command bar (new, clear all, refresh and the workshop state), a
 * recent history button with an unread badge, the project table and a page selector. Rows come
 * from ProjectEntityDataSource, whose callbacks reach back into the page, go through
 * ProjectPageProxy for paging and show in ProjectTableView through ProjectCellDelegate and
 * ProjectRowActions. Workshop, environment and theme changes all go through scheduleRefresh, and
 * refresh rereads the workshop state, the unread count, column widths, paging, row states and cell
 * widgets. Column widths the user sets are kept by column name and reapplied whenever the viewport
 * resizes. The first show loads the data and hooks the workshop's progress and activation
 * callbacks, which the destructor clears again.
 */
#include "ui/project_manager/project_manager_page.h"

#include <QDebug>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <cmath>
#include <numeric>

#include "models/env/env_param_vm.h"
#include "models/project/project_entity_data_source.h"
#include "models/project/project_page_proxy.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/glyphs.h"
#include "ui/frame/app.h"
#include "ui/frame/router.h"
#include "ui/project_manager/dialog/project_dialogs.h"
#include "ui/project_manager/page_selector.h"
#include "ui/project_manager/project_cells.h"
#include "ui/project_manager/project_glyphs.h"
#include "ui/project_manager/project_history_list.h"
#include "ui/project_manager/project_row_actions.h"
#include "ui/project_manager/project_table_view.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Size of the icons in the command bar and on the workshop button.
constexpr int kIconSize = 20;
constexpr int kBadgeFadeMs = 1000;
// What the last column needs for its two buttons before the stretching columns take the rest.
constexpr int kRecordOperationWidth = 110;
// The narrowest a column gets by itself: its text or its buttons still show.
const QList<int> kMinimumWidths = {100, 100, 100, 60, 120, 120};

const QString kWorkShopRoute = u"/work_shop"_s;

QLabel* iconLabel(QWidget* parent)
{
    // The labels sit on top of a tool button; letting mouse events through them means a click
    // anywhere on the button still reaches the button.
    auto* label = new QLabel(parent);
    label->setFixedSize(kIconSize, kIconSize);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QLabel* textLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(withVisibleWeight(appFont(15)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The small rounded card of a command bar button.
QString commandCss()
{
    // %1 takes the card gradient; hover and pressed switch to fixed blues, and focus adds a 2 px
    // border.
    return u"QToolButton { background: %1; border: none; border-radius: 6px; padding: 6px 12px; color: #1a1a1a; }"
           u"QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #d6e6fb, stop:1 "
           u"#9cc0ea); }"
           u"QToolButton:pressed { background: #9cc0ea; }"
           u"QToolButton:focus { border: 2px solid #0078D4; }"_s.arg(cardGradientCss());
}

} // namespace

// Puts its own labels inside a tool button through a layout; the button only paints the stylesheet
// background and handles the click. The queue gap, icon and text are separate widgets so setState
// can hide them together, and the last call fills the texts and that visibility.
WorkshopStateButton::WorkshopStateButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(u"workshopButton"_s);
    setToolTip(u"进入工坊查看详情"_s);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(commandCss());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    m_workshopIcon = iconLabel(this);
    m_workshopIcon->setObjectName(u"workshopIcon"_s);
    row->addWidget(m_workshopIcon);
    row->addWidget(textLabel(u"工坊"_s, this));
    row->addSpacing(20);
    m_stateIcon = iconLabel(this);
    m_stateIcon->setObjectName(u"workshopStateIcon"_s);
    row->addWidget(m_stateIcon);
    m_state = textLabel(QString(), this);
    m_state->setObjectName(u"workshopStateText"_s);
    row->addWidget(m_state);
    m_queueGap = new QWidget(this);
    m_queueGap->setFixedWidth(10);
    row->addWidget(m_queueGap);
    m_queueIcon = iconLabel(this);
    m_queueIcon->setObjectName(u"workshopQueueIcon"_s);
    row->addWidget(m_queueIcon);
    m_queue = textLabel(QString(), this);
    m_queue->setObjectName(u"workshopQueueText"_s);
    row->addWidget(m_queue);
    setState(false, 0);
}

// Red while running, black when idle, and the three icons are redrawn only when that colour
// changes. Any queued count of 0 or below hides the queue part. E.g. running with 3 queued shows "
// 作业中" and " 等待队列: 3" and gives the accessible name "工坊 作业中 等待队列: 3".
void WorkshopStateButton::setState(bool running, int queued)
{
    const QColor color = running ? QColor(Qt::red) : QColor(Qt::black);
    if (color != m_color) {
        m_color = color;
        m_workshopIcon->setPixmap(glyphPixmap(Glyph::Workshop, color, kIconSize));
        m_stateIcon->setPixmap(projectGlyphPixmap(ProjectGlyph::Pulse, color, kIconSize));
        m_queueIcon->setPixmap(projectGlyphPixmap(ProjectGlyph::Queue, color, kIconSize));
    }
    m_state->setText(running ? u" 作业中"_s : u" 闲置中"_s);
    const bool waiting = queued > 0;
    m_queueGap->setVisible(waiting);
    m_queueIcon->setVisible(waiting);
    m_queue->setVisible(waiting);
    m_queue->setText(waiting ? u" 等待队列: "_s + QString::number(queued) : QString());
    setAccessibleName(u"工坊"_s + m_state->text() + m_queue->text());
    // The texts change the layout's hint, which sizeHint returns, so the bar has to lay the button
    // out again.
    updateGeometry();
}

QString WorkshopStateButton::stateText() const
{
    return m_state->text();
}

QString WorkshopStateButton::queueText() const
{
    // Empty whenever the queue part is hidden, whatever text the label holds.
    return m_queue->isHidden() ? QString() : m_queue->text();
}

QSize WorkshopStateButton::sizeHint() const
{
    // Taken from the layout so the button fits its labels; QToolButton's own hint knows nothing
    // about them.
    return layout()->sizeHint();
}

const QList<int>& ProjectManagerPage::initialColumnWidths()
{
    // Six columns in index order; the last is the record operation column.
    static const QList<int> widths = {150, 300, 200, 200, 200, 250};
    return widths;
}

ProjectManagerPage::ProjectManagerPage(WorkShopVm& workshop, EnvParamVm& env, AppTheme& theme, QWidget* parent)
    : QWidget(parent), m_workshop(workshop), m_env(env), m_theme(theme)
{
    setObjectName(u"projectManagerPage"_s);
    ProjectTableCallbacks callbacks;
    // Every callback holds the page through a QPointer, so a callback that fires after the page is
    // gone does nothing, and statue then answers unchecked.
    QPointer<ProjectManagerPage> self(this);
    callbacks.activate = [self](const ProjectRecordEntityPtr& record) {
        if (self) {
            ProjectDialogs::showActiveDialog(self, self->m_workshop, record,
                                             EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey));
        }
    };
    callbacks.package = [self](const ProjectRecordEntityPtr& record) {
        if (self) {
            ProjectDialogs::showPackageDialog(self, self->m_workshop, record);
        }
    };
    callbacks.goToWorkShop = [self] {
        if (self) {
            self->confirmGoToWorkShop();
        }
    };
    callbacks.cancelJob = [self](const ProjectRecordEntityPtr& record) {
        if (self) {
            // Jobs are picked out by git URL and branch.
            self->m_workshop.cancelJob(record->gitUrl, record->branch);
        }
    };
    callbacks.pageRefresh = [self] {
        if (self) {
            self->refresh();
        }
    };
    callbacks.statue = [self](const ProjectRecordEntity& record) {
        return self ? self->statueOf(record) : ProjectRecordStatue::unchecked;
    };
    callbacks.fastUpload = [self](const ProjectRecordEntityPtr& record, const QString& apkPath) {
        if (self) {
            ProjectDialogs::showFastUploadDialog(self, self->m_workshop, record, apkPath);
        }
    };
    // The source has to exist before the proxy, the row actions and buildTable, which all take it.
    m_source = new ProjectEntityDataSource(std::move(callbacks), this);
    m_proxy = new ProjectPageProxy(this);
    m_proxy->setSourceModel(m_source);
    m_actions = new ProjectRowActions(*m_source, this, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(8);
    auto* bar = new QHBoxLayout();
    bar->setSpacing(10);
    bar->addWidget(buildCommandBar());
    bar->addStretch(1);
    bar->addWidget(buildRecentButton());
    column->addLayout(bar);
    // Creates m_table, so it must come before the table is added; it needs the source, proxy and
    // row actions built above.
    buildTable();
    column->addWidget(m_table, 1);
    m_selector = new PageSelector(this);
    column->addWidget(m_selector);

    // The selector drives the proxy's page; a new rows per page value also schedules a refresh,
    // and the proxy's pagingChanged hands page, page count and rows back to the selector so the
    // two stay in step.
    connect(m_selector, &PageSelector::pageRequested, m_proxy, &ProjectPageProxy::setPage);
    connect(m_selector, &PageSelector::rowsPerPageChanged, this, [this](int rows) {
        m_proxy->setRowsPerPage(rows);
        scheduleRefresh();
    });
    connect(m_proxy, &ProjectPageProxy::pagingChanged, this,
            [this] { m_selector->setPaging(m_proxy->page(), m_proxy->pageCount(), m_proxy->rowsPerPage()); });
    // All three change signals take the same scheduled path instead of calling refresh directly.
    connect(&m_workshop, &WorkShopVm::changed, this, &ProjectManagerPage::scheduleRefresh);
    connect(&m_env, &EnvParamVm::changed, this, &ProjectManagerPage::scheduleRefresh);
    connect(&m_theme, &AppTheme::changed, this, &ProjectManagerPage::scheduleRefresh);
    // Runs before the page is shown; the data source itself is only loaded in showEvent.
    refresh();
}

ProjectManagerPage::~ProjectManagerPage()
{
    // The workshop outlives the page; its calls must not reach a page that is gone.
    if (m_opened) {
        m_workshop.onProgress = nullptr;
        m_workshop.onActiveSuccess = nullptr;
    }
}

QToolButton* ProjectManagerPage::commandButton(const QString& label, const QString& toolTip, const QString& name,
                                               QIcon icon)
{
    // Made without a parent; buildCommandBar gives it one.
    auto* button = new QToolButton();
    button->setObjectName(name);
    button->setText(label);
    button->setToolTip(toolTip);
    button->setIcon(icon);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(withVisibleWeight(appFont(15)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(commandCss());
    return button;
}

QWidget* ProjectManagerPage::buildCommandBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"commandBar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QToolButton* create = commandButton(u"新建"_s, u"新建一个安卓工程"_s, u"createButton"_s,
                                        projectGlyphIcon(ProjectGlyph::Add, Qt::black));
    QToolButton* clear = commandButton(u"清空"_s, u"清空所有工程"_s, u"clearButton"_s,
                                       projectGlyphIcon(ProjectGlyph::ClearAll, Qt::black));
    QToolButton* reload = commandButton(u"刷新"_s, u"刷新表格数据"_s, u"refreshButton"_s,
                                        projectGlyphIcon(ProjectGlyph::Refresh, Qt::black));
    m_workshopButton = new WorkshopStateButton(bar);
    // The casts give the initializer list a single element type; the loop also gives the three
    // parentless command buttons their parent.
    for (QWidget* button : {static_cast<QWidget*>(create), static_cast<QWidget*>(clear), static_cast<QWidget*>(reload),
                            static_cast<QWidget*>(m_workshopButton)}) {
        button->setParent(bar);
        row->addWidget(button);
    }
    connect(create, &QToolButton::clicked, this,
            [this] { ProjectDialogs::createAndroidProjectRecord(this, m_workshop); });
    connect(clear, &QToolButton::clicked, this, &ProjectManagerPage::confirmClearAll);
    // Reloads the data source rather than running the page's refresh.
    connect(reload, &QToolButton::clicked, this, [this] { m_source->init(); });
    // The workshop button navigates straight away; only the goToWorkShop callback asks first.
    connect(m_workshopButton, &QToolButton::clicked, this, [this] { go(kWorkShopRoute); });
    return bar;
}

QToolButton* ProjectManagerPage::buildRecentButton()
{
    m_recentButton = new QToolButton(this);
    m_recentButton->setObjectName(u"recentButton"_s);
    m_recentButton->setToolTip(u"最近作业历史"_s);
    m_recentButton->setCursor(Qt::PointingHandCursor);
    m_recentButton->setStyleSheet(
        u"QToolButton#recentButton { background: %1; border: none; border-radius: 6px; }"
        u"QToolButton#recentButton:hover { background: #00796B; }"
        u"QToolButton#recentButton:focus { border: 2px solid #0078D4; }"_s.arg(ProjectColors::kTeal.name()));
    auto* row = new QHBoxLayout(m_recentButton);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(8);
    auto* text = new QLabel(u"最近作业历史"_s, m_recentButton);
    text->setObjectName(u"recentText"_s);
    text->setFont(withVisibleWeight(appFont(20)));
    text->setStyleSheet(u"color: white;"_s);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    m_recentBadge = new QLabel(m_recentButton);
    m_recentBadge->setObjectName(u"recentBadge"_s);
    m_recentBadge->setFont(withVisibleWeight(appFont(14)));
    m_recentBadge->setAlignment(Qt::AlignCenter);
    m_recentBadge->setMinimumSize(24, 24);
    m_recentBadge->setStyleSheet(u"background: %1; color: white; padding: 0 4px;"_s.arg(ProjectColors::kRed.name()));
    m_recentBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_recentBadge->hide();
    // The badge fades from 0 to 1 opacity over kBadgeFadeMs each time refresh starts the
    // animation.
    m_badgeOpacity = new QGraphicsOpacityEffect(m_recentBadge);
    m_badgeOpacity->setOpacity(1.0);
    m_recentBadge->setGraphicsEffect(m_badgeOpacity);
    m_badgeFade = new QPropertyAnimation(m_badgeOpacity, "opacity", this);
    m_badgeFade->setDuration(kBadgeFadeMs);
    m_badgeFade->setStartValue(0.0);
    m_badgeFade->setEndValue(1.0);
    row->addWidget(m_recentBadge);
    m_recentButton->setMinimumHeight(44);
    // The layout hint is taken while the badge is hidden, so it covers text and margins; the 40 px
    // on top is the room the badge gets in the minimum width.
    m_recentButton->setMinimumWidth(row->sizeHint().width() + 40);
    connect(m_recentButton, &QToolButton::clicked, this, &ProjectManagerPage::showRecentResults);
    return m_recentButton;
}

void ProjectManagerPage::buildTable()
{
    m_table = new ProjectTableView(this);
    m_delegate = new ProjectCellDelegate(*m_source, *m_actions, *m_table);
    m_table->setItemDelegate(m_delegate);
    m_table->setModel(m_proxy);
    QHeaderView* header = m_table->horizontalHeader();
    header->setObjectName(u"projectTableHeader"_s);
    header->setDefaultAlignment(Qt::AlignCenter);
    // Headers take no clicks, so there is no sorting through them.
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    // 60 px matches the smallest entry of kMinimumWidths.
    header->setMinimumSectionSize(60);
    header->setFixedHeight(40);
    QFont headerFont = withVisibleWeight(appFont(16));
    header->setFont(headerFont);
    header->setStyleSheet(u"QHeaderView::section { background: rgba(76, 175, 80, 0.3); color: %1; border: none;"
                          u" border-right: 1px solid white; padding: 0 4px; }"
                          u"QHeaderView::section:last { border-right: none; }"
                          u"QHeaderView { background: transparent; }"_s.arg(ProjectColors::kDarkGreen.name()));
    // Widths are applied before sectionResized is connected, so the first sizing is never stored
    // as a user width.
    applyColumnWidths();
    connect(header, &QHeaderView::sectionResized, this, &ProjectManagerPage::columnResized);
    // The filter reapplies widths whenever the table's viewport changes size.
    m_table->viewport()->installEventFilter(this);
}

std::optional<int> ProjectManagerPage::storedColumnWidth(const QString& columnName) const
{
    const auto found = m_columnWidths.constFind(columnName);
    // No value means the user has not resized that column.
    return found == m_columnWidths.cend() ? std::nullopt : std::optional<int>(*found);
}

// Starts from each column's stored width, or its initial width, and sums them all, the last column
// included.
void ProjectManagerPage::applyColumnWidths()
{
    const QList<int>& initial = initialColumnWidths();
    QList<int> widths;
    int used = 0;
    for (int column = 0; column < initial.size(); ++column) {
        const int width = m_columnWidths.value(ProjectEntityDataSource::columnName(column), initial.at(column));
        widths.append(width);
        used += width;
    }
    // The two stretching columns share what is left beyond the others, 1 : 2 as their widths start,
    // unless the user has sized them. A narrow window takes width back from them first, then from the
    // other columns the user has not sized, each down to a minimum, so every button stays in view.
    const int room = m_table->viewport()->width() - kRecordOperationWidth;
    // Negative when the window is narrower than the widths; dividing by 3 truncates toward zero.
    const int surplus = room - used;
    const auto isFree = [this](int column) {
        return !m_columnWidths.contains(ProjectEntityDataSource::columnName(column));
    };
    if (isFree(0) && isFree(1)) {
        widths[0] = std::max(kMinimumWidths.at(0), widths[0] + surplus / 3);
        widths[1] = std::max(kMinimumWidths.at(1), widths[1] + surplus - surplus / 3);
    } else if (isFree(0)) {
        widths[0] = std::max(kMinimumWidths.at(0), widths[0] + surplus);
    } else if (isFree(1)) {
        widths[1] = std::max(kMinimumWidths.at(1), widths[1] + surplus);
    }
    // Example: a 1100 px viewport gives room 990 and surplus -310; columns 0 and 1 hit their 100
    // minimum, the sum is 1050, so the shortfall is 60.
    int shortfall = std::accumulate(widths.cbegin(), widths.cend(), 0) - room;
    if (shortfall > 0) {
        int spare = 0;
        for (int column = 2; column < widths.size(); ++column) {
            if (isFree(column)) {
                spare += widths[column] - kMinimumWidths.at(column);
            }
        }
        // Spare is what the free columns from 2 on have above their minimum; in the example 100 +
        // 140 + 80 + 130 = 450, so share is 60 / 450. Share is capped at 1, which at most takes
        // every free column to its minimum, and is 0 when nothing is spare.
        const double share = spare > 0 ? std::min(1.0, static_cast<double>(shortfall) / spare) : 0.0;
        for (int column = 2; column < widths.size(); ++column) {
            if (isFree(column)) {
                // Rounding up makes the cuts reach the shortfall: in the example 14, 19, 11 and 18
                // px go, 62 in all, leaving 988 of 990.
                widths[column] -= static_cast<int>(std::ceil((widths[column] - kMinimumWidths.at(column)) * share));
            }
        }
    }
    // The flag tells columnResized that the resizes below come from the page, not from the user.
    m_applyingWidths = true;
    QHeaderView* header = m_table->horizontalHeader();
    for (int column = 0; column < widths.size(); ++column) {
        // Sections already at their width are left alone.
        if (header->sectionSize(column) != widths.at(column)) {
            header->resizeSection(column, widths.at(column));
        }
    }
    m_applyingWidths = false;
}

void ProjectManagerPage::columnResized(int column, int, int newWidth)
{
    // Ignores the page's own resizes and the record operation column and any after it.
    if (m_applyingWidths || column >= ProjectEntityDataSource::RecordOperationColumn) {
        return;
    }
    // Stored by column name; the scheduled refresh then reapplies widths with this column fixed,
    // so the surplus goes to the columns still free.
    m_columnWidths.insert(ProjectEntityDataSource::columnName(column), newWidth);
    scheduleRefresh();
}

bool ProjectManagerPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize) {
        applyColumnWidths();
    }
    // The event always passes on; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

void ProjectManagerPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Everything below runs on the first show only.
    if (m_opened) {
        return;
    }
    m_opened = true;
    m_source->init();
    QPointer<ProjectEntityDataSource> source(m_source);
    // The callbacks hold the data source through a QPointer, so they do nothing once it is
    // deleted.
    m_workshop.onActiveSuccess = [source] {
        if (source) {
            source->init();
        }
    };
    m_workshop.onProgress = [source](double progress) {
        if (source) {
            source->setProgress(progress);
        }
    };
    refresh();
}

void ProjectManagerPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel gradient is laid over the whole page each paint.
    painter.fillRect(rect(), mainPanelGradient(rect()));
}

void ProjectManagerPage::scheduleRefresh()
{
    // Every change signal comes through here and goes through m_refresh.schedule() rather than
    // straight into refresh.
    m_refresh.schedule();
}

void ProjectManagerPage::refresh()
{
    m_workshopButton->setState(!m_workshop.isIdle(), static_cast<int>(m_workshop.getQueueList().size()));
    const int unread = static_cast<int>(ProjectRecordOperator::findAllUnreadJobHistoryEntity().size());
    // The fade starts only when the badge goes from hidden to shown: 0 to 2 unread shows "2" and
    // fades in over a second, 2 to 5 only changes the text, 5 to 0 hides it. Stopping first
    // restarts a running fade from 0.
    const bool wasShown = !m_recentBadge->isHidden();
    m_unread = unread;
    m_recentBadge->setText(QString::number(unread));
    m_recentBadge->setVisible(unread > 0);
    if (unread > 0 && !wasShown) {
        m_badgeFade->stop();
        m_badgeFade->start();
    }
    applyColumnWidths();
    m_selector->setPaging(m_proxy->page(), m_proxy->pageCount(), m_proxy->rowsPerPage());
    // States are worked out again (through the statue callback and statueOf) before the cell
    // widgets are rebuilt, so the cells read the new states.
    m_source->refreshStatues();
    m_table->refreshCellWidgets();
}

QColor ProjectManagerPage::_getWorkshopColor() const
{
    // The same colour rule as WorkshopStateButton::setState.
    return m_workshop.isIdle() ? QColor(Qt::black) : QColor(Qt::red);
}

ProjectRecordStatue ProjectManagerPage::statueOf(const ProjectRecordEntity& record) const
{
    const ProjectRecordEntityPtr running = m_workshop.runningProject();
    // Compared by the entity's equality, not by pointer.
    const bool isRunning = running != nullptr && *running == record;
    bool queued = false;
    // The queue is searched only when the record is not the running one and the queue has entries;
    // the first match ends the search.
    if (!isRunning && m_workshop.queryListNotEmpty()) {
        for (const ProjectRecordEntityPtr& waiting : m_workshop.getQueueList()) {
            if (*waiting == record) {
                queued = true;
                break;
            }
        }
    }
    // The state comes from three facts: running, queued and whether its pre-check passed.
    return projectRecordStatue(isRunning, queued, record.preCheckOk);
}

void ProjectManagerPage::confirmClearAll()
{
    CustomDialogOptions options;
    QPointer<ProjectEntityDataSource> source(m_source);
    // Nothing is deleted until the user confirms, and the QPointer keeps a late confirm from
    // reaching a deleted source.
    options.onConfirm = [source] {
        if (source) {
            source->clearAllProjectRecord();
        }
    };
    DialogUtil::showCustomDialog(this, u"警告"_s, u"确定删除所有工程记录么?"_s, std::move(options));
}

CustomDialog* ProjectManagerPage::showRecentResults()
{
    QList<HistoryListItem> items;
    for (const JobHistoryEntityPtr& entry : ProjectRecordOperator::getRecentJobHistoryList(-1)) {
        // Each entry is matched to its stored project by git URL and branch.
        ProjectRecordEntityPtr record = ProjectRecordOperator::find(entry->gitUrl, entry->branch);
        if (!record) {
            // The project is gone; the card still needs a record to show and to upload from.
            record = std::make_shared<ProjectRecordEntity>(entry->projectName, entry->gitUrl, entry->branch);
            record->projectDesc = QString();
        }
        items.append({record, entry});
    }
    // The list is made without a parent and handed to the dialog; true shows each card's project
    // name.
    auto* list = new ProjectHistoryList(items, true);
    QPointer<ProjectManagerPage> self(this);
    connect(list, &ProjectHistoryList::fastUploadRequested, this,
            [self](const ProjectRecordEntityPtr& record, const QString& apkPath) {
                if (self) {
                    ProjectDialogs::showFastUploadDialog(self, self->m_workshop, record, apkPath);
                }
            });
    CustomDialogOptions options;
    options.showCancel = false;
    options.maxWidth = 1200;
    CustomDialog* dialog = DialogUtil::showCustomDialog(this, u"最近作业历史"_s, list, std::move(options));
    // After the dialog closes, refresh updates the unread badge and the listeners of the data
    // source are told so the rows update too.
    connect(dialog, &QDialog::finished, this, [this] {
        refresh();
        m_source->notifyListeners();
    });
    return dialog;
}

CustomDialog* ProjectManagerPage::confirmGoToWorkShop()
{
    CustomDialogOptions options;
    QPointer<ProjectManagerPage> self(this);
    options.onConfirm = [self] {
        if (self) {
            self->go(kWorkShopRoute);
        }
    };
    // Returns the dialog so callers can hold it; confirming navigates to the workshop.
    return DialogUtil::showCustomDialog(this, u"提示"_s, u"正在执行任务，是否进入工坊查看"_s, std::move(options));
}

void ProjectManagerPage::go(const QString& route)
{
    // A navigator set on the page takes precedence; otherwise the App window's router is used, and
    // with neither nothing happens.
    if (m_navigator) {
        m_navigator(route);
        return;
    }
    if (auto* app = qobject_cast<App*>(window())) {
        app->router().go(route);
    }
}

} // namespace velmora
