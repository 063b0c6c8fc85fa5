/*
 * Builds the workshop page: a stack shows either a red gate message while the environment check
 * reports a problem, or a three-column layout of the job queue, the read-only project and
 * packaging settings, and the stage cards over the execution log. Changes from the workshop, the
 * environment and the theme only schedule a refresh; refresh re-reads every text row and rebuilds
 * the queue and stage widgets only when their content differs from what is shown. The log view
 * reads an ExecLogModel that follows the workshop, while copy and save take the workshop's own
 * log. A started stage scrolls the stage row with an animation that is retried when the row's
 * width settles.
 */
#include "ui/work_shop/work_shop_page.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "models/env/env_param_vm.h"
#include "models/env/text_holder.h"
#include "models/workshop/exec_log_model.h"
#include "models/workshop/job_notice_setting.h"
#include "models/workshop/work_shop_vm.h"
#include "ui/comm/clamped_label.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/form_input.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"
#include "ui/work_shop/exec_log_view.h"
#include "ui/work_shop/log_match_label.h"
#include "ui/work_shop/stage_dialogs.h"
#include "ui/work_shop/stage_task_card.h"

namespace velmora {

namespace {

// Fixed height of the stage strip; the log card below it takes the column's remaining height.
constexpr int kStageRowHeight = 130;
// Gap between stage cards, also used in animateStageScroll's offset: each card moves the target by
// kWidth plus this.
constexpr int kStageSpacing = 10;

QString cssColor(const QColor& color)
{
    // Alpha as a fraction with three decimals, e.g. a white at alpha 0.2 gives "rgba(255, 255,
    // 255, 0.200)" for a stylesheet.
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// A card with its title in the page's title style over `body`; `actions`, when given, sits at the
// right end of the title's line.
QFrame* titledCard(const QString& title, QWidget* body, const QColor& background, QWidget* parent,
                   QWidget* actions = nullptr)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("workshopCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#workshopCard { background: %1; border-radius: 10px; }").arg(cssColor(background)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 12);
    column->setSpacing(8);
    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("cardTitle"));
    heading->setFont(withVisibleWeight(appFont(22)));
    if (actions) {
        auto* titleLine = new QHBoxLayout();
        titleLine->setContentsMargins(0, 0, 0, 0);
        titleLine->addWidget(heading, 1);
        // Reparenting here lets callers build actions and body with no parent; the card then owns
        // them.
        actions->setParent(card);
        titleLine->addWidget(actions, 0, Qt::AlignVCenter);
        column->addLayout(titleLine);
    } else {
        column->addWidget(heading);
    }
    body->setParent(card);
    // Stretch 1 lets the body take all height below the title line.
    column->addWidget(body, 1);
    return card;
}

QScrollArea* transparentScroll(QWidget* parent)
{
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport's fill is turned off so the page's gradient shows through the area.
    area->viewport()->setAutoFillBackground(false);
    return area;
}

InputOptions required()
{
    InputOptions options;
    options.must = true;
    return options;
}

InputOptions lines(int count)
{
    InputOptions options;
    options.maxLines = count;
    return options;
}

InputOptions withSuffix(QWidget* suffix)
{
    InputOptions options;
    options.suffix = suffix;
    return options;
}

// A plain container; a scroll area that takes one turns its background filling on, so the caller
// turns it off again after setWidget.
QWidget* transparentBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(false);
    return box;
}

} // namespace

WorkShopPage::WorkShopPage(WorkShopVm& workshop, EnvParamVm& env, AppTheme& theme, QWidget* parent)
    : QWidget(parent), m_workshop(workshop), m_env(env), m_theme(theme)
{
    setObjectName(QStringLiteral("workShopPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    // The gate is added first and the layout second; refresh relies on this order, index 0 for the
    // gate and 1 for the layout.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack);

    m_gate = new QLabel(QStringLiteral("请先准备好环境参数"), m_stack);
    m_gate->setObjectName(QStringLiteral("envGate"));
    m_gate->setFont(withVisibleWeight(appFont(45)));
    m_gate->setStyleSheet(QStringLiteral("color: #e81123;"));
    m_gate->setAlignment(Qt::AlignCenter);
    m_stack->addWidget(m_gate);

    // The model must exist before buildLayout, which hands it to the log view.
    m_logModel = new ExecLogModel(this);
    m_logModel->follow(m_workshop);
    m_stack->addWidget(buildLayout());

    connect(&m_workshop, &WorkShopVm::changed, this, &WorkShopPage::scheduleRefresh);
    connect(&m_env, &EnvParamVm::changed, this, &WorkShopPage::scheduleRefresh);
    connect(&m_theme, &AppTheme::changed, this, &WorkShopPage::scheduleRefresh);
    connect(&m_workshop, &WorkShopVm::stageStarted, this, &WorkShopPage::scrollStagesTo);
    // m_logView is only set inside buildLayout, so this connection has to come after it.
    connect(&m_workshop, &WorkShopVm::scrollLogToBottom, m_logView, &ExecLogView::scrollToEndIfFollowing);
    // The first refresh picks the stack page and fills every text before any change signal
    // arrives.
    refresh();
}

WorkShopPage::~WorkShopPage() = default;

QWidget* WorkShopPage::buildLayout()
{
    auto* layout = transparentBox(m_stack);
    layout->setObjectName(QStringLiteral("workshopLayout"));
    auto* row = new QHBoxLayout(layout);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // Stretch factors 3, 8 and 7 split the width among queue, settings and stages.
    row->addWidget(buildQueueCard(), 3);
    row->addWidget(buildSettingsColumn(), 8);
    row->addWidget(buildStagesColumn(), 7);
    return layout;
}

QWidget* WorkShopPage::buildQueueCard()
{
    auto* area = transparentScroll(nullptr);
    area->setObjectName(QStringLiteral("queueArea"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = transparentBox(area);
    m_queueColumn = new QVBoxLayout(list);
    m_queueColumn->setContentsMargins(0, 0, 0, 0);
    m_queueColumn->setSpacing(8);
    // The trailing stretch keeps queue items at the top; refreshQueue inserts each item just
    // before it.
    m_queueColumn->addStretch(1);
    area->setWidget(list);
    // Turned off again after setWidget, which turns filling on (see transparentBox).
    list->setAutoFillBackground(false);
    auto* card = titledCard(QStringLiteral("任务队列"), area, m_theme.bgColor(), nullptr);
    card->setMinimumWidth(120);
    return card;
}

QWidget* WorkShopPage::buildSettingsColumn()
{
    auto* area = transparentScroll(nullptr);
    area->setObjectName(QStringLiteral("settingsArea"));
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = transparentBox(area);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(10);

    // Each row gets its own TextHolder, owned by the page, and m_texts pairs it with the workshop
    // getter so refresh can fill every row in one loop.
    const auto addRow = [this](QVBoxLayout* rows, QWidget* owner, const QString& label, const QString& hint,
                               QString (WorkShopVm::*read)() const, InputOptions options) {
        auto* holder = new TextHolder(this);
        // Every row is built with enable set to false, whatever options the caller passes.
        options.enable = false;
        m_texts.append({holder, read});
        rows->addWidget(FormInput::input(label, hint, *holder, options, owner));
    };

    auto* project = transparentBox(nullptr);
    auto* projectRows = new QVBoxLayout(project);
    projectRows->setContentsMargins(0, 0, 0, 0);
    projectRows->setSpacing(0);
    addRow(projectRows, project, QStringLiteral("工程名称 "), QStringLiteral("工程名称..."),
           &WorkShopVm::projectNameText, required());
    addRow(projectRows, project, QStringLiteral("git地址 "), QStringLiteral("git地址..."), &WorkShopVm::gitUrlText,
           required());
    m_folderButton = new QToolButton();
    m_folderButton->setObjectName(QStringLiteral("openProjectFolder"));
    m_folderButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    m_folderButton->setIconSize(QSize(22, 22));
    m_folderButton->setAutoRaise(true);
    m_folderButton->setToolTip(QStringLiteral("点击打开目录"));
    m_folderButton->setCursor(Qt::PointingHandCursor);
    connect(m_folderButton, &QToolButton::clicked, this, &WorkShopPage::openProjectFolder);
    addRow(projectRows, project, QStringLiteral("工程位置"), QStringLiteral("工程名..."), &WorkShopVm::projectPathText,
           withSuffix(m_folderButton));
    addRow(projectRows, project, QStringLiteral("分支名称"), QStringLiteral("分支名称..."), &WorkShopVm::branchText,
           required());
    addRow(projectRows, project, QStringLiteral("应用描述"), QStringLiteral("应用描述..."), &WorkShopVm::appDescText,
           lines(5));
    column->addWidget(titledCard(QStringLiteral("项目配置"), project, m_theme.bgColor(), inner));

    auto* package = transparentBox(nullptr);
    auto* packageRows = new QVBoxLayout(package);
    packageRows->setContentsMargins(0, 0, 0, 0);
    packageRows->setSpacing(0);
    addRow(packageRows, package, QStringLiteral("更新日志"), QStringLiteral("更新日志..."), &WorkShopVm::updateLogText,
           lines(3));
    addRow(packageRows, package, QStringLiteral("git日志"), QStringLiteral("自动从git记录中获取..."),
           &WorkShopVm::gitLogText, lines(2));
    addRow(packageRows, package, QStringLiteral("打包命令"), QStringLiteral("打包命令..."),
           &WorkShopVm::assembleOrderText, {});
    addRow(packageRows, package, QStringLiteral("JavaHome"), QStringLiteral("jdk可执行路径"), &WorkShopVm::javaHomeText,
           {});
    addRow(packageRows, package, QStringLiteral("apk路径"),
           QStringLiteral("apk预计路径，程序会根据此路径检测apk文件..."), &WorkShopVm::apkLocationText, {});
    addRow(packageRows, package, QStringLiteral("上传方式"), QStringLiteral("上传平台..."),
           &WorkShopVm::uploadPlatformText, {});
    // The stretch keeps the packaging rows packed at the top of their card.
    packageRows->addStretch(1);
    // Stretch 1 gives the packaging card the column's spare height; the project card keeps its
    // natural size.
    column->addWidget(titledCard(QStringLiteral("打包参数设置"), package, m_theme.bgColor(), inner), 1);

    area->setWidget(inner);
    // Again turned off after setWidget.
    inner->setAutoFillBackground(false);
    return area;
}

QWidget* WorkShopPage::buildStagesColumn()
{
    auto* column = transparentBox(nullptr);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);

    m_stageRow = transparentScroll(nullptr);
    m_stageRow->setObjectName(QStringLiteral("stageRow"));
    // A single horizontal row: no vertical bar, and a horizontal one only when the cards overflow.
    m_stageRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_stageRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_stageRow->setFixedHeight(kStageRowHeight);
    auto* strip = transparentBox(m_stageRow);
    m_stageLayout = new QHBoxLayout(strip);
    m_stageLayout->setContentsMargins(0, 0, 0, 6);
    m_stageLayout->setSpacing(kStageSpacing);
    // Cards are inserted before this stretch, so they stay packed at the left.
    m_stageLayout->addStretch(1);
    m_stageRow->setWidget(strip);
    strip->setAutoFillBackground(false);
    auto* actions = transparentBox(nullptr);
    auto* actionItems = new QHBoxLayout(actions);
    actionItems->setContentsMargins(0, 0, 0, 0);
    actionItems->setSpacing(kStageSpacing);
    m_cancelButton = new QPushButton(QStringLiteral("取消作业"), actions);
    m_cancelButton->setObjectName(QStringLiteral("cancelJobButton"));
    m_cancelButton->setFont(withVisibleWeight(appFont(14)));
    m_cancelButton->setCursor(Qt::PointingHandCursor);
    m_cancelButton->setToolTip(QStringLiteral("结束正在执行的作业及其启动的全部进程"));
    // Hidden until refresh sees a workshop that is not idle.
    m_cancelButton->setVisible(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &WorkShopPage::askCancelJob);
    m_noticeBox = new QCheckBox(QStringLiteral("作业结束时通知"), actions);
    m_noticeBox->setObjectName(QStringLiteral("jobEndNoticeBox"));
    m_noticeBox->setToolTip(QStringLiteral("作业结束时在桌面通知中显示项目、作业和结果"));
    // Starts from the stored setting; each toggle writes straight back to it.
    m_noticeBox->setChecked(JobNoticeSetting::enabled());
    connect(m_noticeBox, &QCheckBox::toggled, this, [](bool on) { JobNoticeSetting::setEnabled(on); });
    actionItems->addWidget(m_noticeBox);
    actionItems->addWidget(m_cancelButton);
    rows->addWidget(titledCard(QStringLiteral("任务阶段"), m_stageRow, m_theme.bgColor(), column, actions));
    // The row's width settles a turn after its cards change; scroll once it has.
    connect(m_stageRow->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &WorkShopPage::animateStageScroll);

    m_logView = new ExecLogView(*m_logModel);
    auto* logActions = transparentBox(nullptr);
    auto* logActionItems = new QHBoxLayout(logActions);
    logActionItems->setContentsMargins(0, 0, 0, 0);
    logActionItems->setSpacing(6);
    m_logCount = new LogMatchLabel(*m_logView, logActions);
    m_logCount->setObjectName(QStringLiteral("logMatchCount"));
    m_logCount->setFont(appFont(13));
    m_logCopy = logActionButton(QStringLiteral("复制"), QStringLiteral("logCopy"), logActions);
    m_logSave = logActionButton(QStringLiteral("保存日志"), QStringLiteral("logSave"), logActions);
    logActionItems->addWidget(m_logCount);
    logActionItems->addWidget(m_logCopy);
    logActionItems->addWidget(m_logSave);
    connect(m_logCopy, &QPushButton::clicked, this, &WorkShopPage::copyLog);
    connect(m_logSave, &QPushButton::clicked, this, &WorkShopPage::saveLog);
    // The workshop empties its log when a job starts and once it has ended: nothing to keep then.
    const auto enableLogActions = [this] {
        // The buttons follow whether the workshop's log has any content.
        const bool any = !m_workshop.execLog().isEmpty();
        m_logCopy->setEnabled(any);
        m_logSave->setEnabled(any);
    };
    connect(&m_workshop, &WorkShopVm::logAppended, this, enableLogActions);
    connect(&m_workshop, &WorkShopVm::logCleared, this, enableLogActions);
    // Sets the initial state before any log signal arrives.
    enableLogActions();
    // Stretch 1 gives the log card all height left under the fixed stage row.
    rows->addWidget(titledCard(QStringLiteral("执行日志"), m_logView, m_theme.bgColor(), column, logActions), 1);
    return column;
}

QLabel* WorkShopPage::logMatchCount() const
{
    return m_logCount;
}

QString WorkShopPage::logText() const
{
    // The workshop's own log, not the rows shown: rows still waiting for their turn belong to it too.
    return QString::fromUtf8(m_workshop.execLog().bytes());
}

void WorkShopPage::copyLog() const
{
    copyLogToClipboard(logText());
}

bool WorkShopPage::saveLog()
{
    // The path comes from the picker held in m_pickLogFile; the home folder plus "作业日志.log" is
    // only its suggestion.
    return saveLogAs(this, m_pickLogFile, QStringLiteral("保存日志"), QStringLiteral("作业日志.log"), logText());
}

void WorkShopPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), mainPanelGradient(rect()));
}

void WorkShopPage::scheduleRefresh()
{
    // Every change signal goes through m_refresh.schedule instead of calling refresh directly.
    m_refresh.schedule();
}

bool WorkShopPage::gateShown() const
{
    return m_stack->currentWidget() == m_gate;
}

void WorkShopPage::refresh()
{
    // isAndroidEnvOk gives a text; any non-empty text selects the gate, an empty one the layout.
    const bool gated = !m_env.isAndroidEnvOk().isEmpty();
    m_stack->setCurrentIndex(gated ? 0 : 1);
    for (const TextRow& row : std::as_const(m_texts)) {
        // Calls each row's stored getter on the workshop through its member pointer.
        row.holder->setText((m_workshop.*row.read)());
    }
    refreshQueue();
    refreshStages();
    // The cancel button shows only while the workshop is not idle.
    m_cancelButton->setVisible(!m_workshop.isIdle());
}

QList<QWidget*> WorkShopPage::queueItems() const
{
    return m_queueItems;
}

void WorkShopPage::refreshQueue()
{
    const QList<ProjectRecordEntityPtr> queue = m_workshop.getQueueList();
    QList<bool> activated;
    for (const ProjectRecordEntityPtr& record : queue) {
        // Activation is compared too, since the same records can change their preCheckOk while the
        // list itself stays equal.
        activated.append(record->preCheckOk);
    }
    // Same records and same activation: the shown widgets are kept as they are.
    if (queue == m_shownQueue && activated == m_shownActivated) {
        return;
    }
    m_shownQueue = queue;
    m_shownActivated = activated;
    qDeleteAll(m_queueItems);
    m_queueItems.clear();
    QColor itemColor = m_theme.bgColor();
    // Queue items use the theme's background at a fifth of its opacity, e.g. alpha 1.0 becomes
    // 0.2.
    itemColor.setAlphaF(itemColor.alphaF() * 0.2F);
    for (const ProjectRecordEntityPtr& record : queue) {
        auto* item = new QFrame();
        item->setObjectName(QStringLiteral("queueItem"));
        item->setStyleSheet(
            QStringLiteral("QFrame#queueItem { background: %1; border-radius: 8px; }").arg(cssColor(itemColor)));
        auto* lines = new QVBoxLayout(item);
        lines->setContentsMargins(10, 8, 10, 8);
        lines->setSpacing(4);
        auto* name = new ClampedLabel(QStringLiteral("任务名称：") + record->projectName, 2, item);
        name->setObjectName(QStringLiteral("queueItemName"));
        name->setFont(withVisibleWeight(appFont(15)));
        auto* state = new QLabel(QStringLiteral("状态: ") +
                                     (record->preCheckOk ? QStringLiteral("已激活") : QStringLiteral("未激活")),
                                 item);
        state->setObjectName(QStringLiteral("queueItemState"));
        state->setFont(appFont(14, QFont::Normal));
        lines->addWidget(name);
        lines->addWidget(state);
        // count() - 1 places the item just before the trailing stretch, after the items already
        // added.
        m_queueColumn->insertWidget(m_queueColumn->count() - 1, item);
        m_queueItems.append(item);
    }
}

void WorkShopPage::refreshStages()
{
    const QList<TaskStagePtr>& stages = m_workshop.taskStageList();
    bool same = stages.size() == m_stageCards.size();
    for (qsizetype i = 0; same && i < stages.size(); ++i) {
        // Stages are compared by pointer, so a list holding the same stage objects keeps its
        // cards.
        same = m_stageCards[i]->stage() == stages[i];
    }
    if (same) {
        for (StageTaskCard* card : std::as_const(m_stageCards)) {
            // Same stages: the cards are only repainted, so state colours and texts follow.
            card->update();
        }
        return;
    }
    qDeleteAll(m_stageCards);
    m_stageCards.clear();
    // An index from the old card list means nothing for the new cards; a scroll must be requested
    // again.
    m_startedStage = -1;
    for (const TaskStagePtr& stage : stages) {
        auto* card = new StageTaskCard(stage);
        // The lambda holds its own copy of the stage pointer, independent of the workshop's list.
        connect(card, &StageTaskCard::clicked, this, [this, stage] { openStage(stage); });
        m_stageLayout->insertWidget(m_stageLayout->count() - 1, card);
        m_stageCards.append(card);
    }
}

void WorkShopPage::scrollStagesTo(int index)
{
    // The stage list may have been replaced in this same turn: show it first.
    refresh();
    // Kept so animateStageScroll can be retried from rangeChanged once the row's width settles.
    m_startedStage = index;
    animateStageScroll();
}

void WorkShopPage::animateStageScroll()
{
    // Nothing to scroll to when no stage has started or the index lies beyond the cards.
    if (m_startedStage < 0 || m_startedStage >= m_stageCards.size()) {
        return;
    }
    QScrollBar* bar = m_stageRow->horizontalScrollBar();
    // Stage 3 gives 3 × (150 + 10) = 480, clamped to the bar's current maximum; a later
    // rangeChanged recomputes it with the settled maximum.
    const int target = std::clamp(m_startedStage * (StageTaskCard::kWidth + kStageSpacing), 0, bar->maximum());
    if (m_stageAnimation != nullptr) {
        // An animation already heading for the same target is left to run.
        if (m_stageAnimation->endValue().toInt() == target) {
            return;
        }
        m_stageAnimation->stop();
    }
    // Already in place: no animation is started.
    if (bar->value() == target) {
        return;
    }
    m_stageAnimation = new QPropertyAnimation(bar, "value", bar);
    m_stageAnimation->setDuration(500);
    m_stageAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    m_stageAnimation->setStartValue(bar->value());
    m_stageAnimation->setEndValue(target);
    // A half-second eased slide from the current position; the animation is parented to the bar
    // and deletes itself when it stops.
    m_stageAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WorkShopPage::openStage(const TaskStagePtr& stage)
{
    // The opened dialog, or null for a stage without a result, is not used here.
    openStageDetails(this, *stage);
}

void WorkShopPage::openProjectFolder()
{
    const QString path = m_workshop.projectPathText();
    // A missing folder is reported here: the system's opener would accept it and show nothing.
    const bool opened =
        !path.isEmpty() && QFileInfo(path).isDir() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (!opened) {
        InfoOptions options;
        options.severity = InfoSeverity::Error;
        DialogUtil::showInfo(QStringLiteral("打开资源浏览器失败，目录可能不存在..."), this, options);
    }
}

CustomDialog* WorkShopPage::askCancelJob()
{
    const ProjectRecordEntityPtr running = m_workshop.runningProject();
    // Nothing running: no dialog opens and the caller gets null.
    if (!running) {
        return nullptr;
    }
    CustomDialogOptions options;
    options.confirmText = QStringLiteral("取消作业");
    // The job asked about, even when another one runs by the time the user confirms.
    options.onConfirm = [workshop = QPointer<WorkShopVm>(&m_workshop), url = running->gitUrl,
                         branch = running->branch] {
        // The QPointer is null when the workshop is gone before the user confirms, and then
        // nothing is cancelled.
        if (workshop) {
            workshop->cancelJob(url, branch);
        }
    };
    // The message names the running project, as read when the dialog opened.
    return DialogUtil::showCustomDialog(this, QStringLiteral("取消作业"),
                                        QStringLiteral("确定取消 %1 正在执行的作业吗？\n作业启动的全部进程都会结束，"
                                                       "已执行的阶段记入作业历史。")
                                            .arg(running->projectName),
                                        std::move(options));
}

} // namespace velmora
