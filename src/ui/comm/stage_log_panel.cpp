/*
 * Shows one stage's stored log in the workshop log view, with a match counter and buttons to copy
 * and save. The constructor feeds the whole text into an ExecLogModel as one entry and flushes it
 * before it builds the view, so the view and the list height both see every row from the start.
 * Copying uses the stored text. Saving goes through saveLogAs with the picker, which setSavePicker
 * can replace. The whole job's log is fetched only when its button is pressed.
 */
#include "ui/comm/stage_log_panel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/work_shop/exec_log_view.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxListRows = 14;

} // namespace

StageLogPanel::StageLogPanel(QString stageLog, QString suggestedName, std::function<QString()> jobLog, QWidget* parent)
    : QWidget(parent), m_stageLog(std::move(stageLog)), m_suggestedName(std::move(suggestedName)),
      m_jobLog(std::move(jobLog)), m_model(new ExecLogModel(this)), m_view(nullptr), m_count(nullptr),
      m_copy(logActionButton(u"复制"_s, u"stageLogCopy"_s, this)),
      m_saveStage(logActionButton(u"保存本阶段日志"_s, u"stageLogSave"_s, this)),
      m_saveJob(logActionButton(u"保存整个作业日志"_s, u"jobLogSave"_s, this)), m_pick(logFileDialog())
{
    setObjectName(u"stageLogPanel"_s);
    // Append and flush come before the view, the match label and the rowCount read for the list
    // height below.
    m_model->appendEntry(m_stageLog);
    m_model->flush();
    m_view = new ExecLogView(*m_model, this);
    m_count = new LogMatchLabel(*m_view, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* actions = new QHBoxLayout();
    actions->setSpacing(6);
    m_count->setObjectName(u"stageLogMatchCount"_s);
    m_count->setFont(appFont(13));
    actions->addWidget(m_count);
    actions->addStretch(1);
    actions->addWidget(m_copy);
    actions->addWidget(m_saveStage);
    actions->addWidget(m_saveJob);
    column->addLayout(actions);
    column->addWidget(m_view);

    // Tall enough for a short log, scrolling within for a long one.
    QTableView* list = m_view->list();
    // Example: 3 rows give room for 3; 40 rows are clamped to 14 and the list scrolls inside; an
    // empty log still gets room for one row.
    const int rows = std::clamp(m_model->rowCount(), 1, kMaxListRows);
    // The horizontal scroll bar's height and a 4 px margin are added to the rows' height.
    list->setFixedHeight(rows * list->verticalHeader()->defaultSectionSize() +
                         list->horizontalScrollBar()->sizeHint().height() + 4);

    connect(m_copy, &QPushButton::clicked, this, &StageLogPanel::copyLog);
    connect(m_saveStage, &QPushButton::clicked, this, &StageLogPanel::saveStageLog);
    connect(m_saveJob, &QPushButton::clicked, this, &StageLogPanel::saveJobLog);
}

void StageLogPanel::copyLog() const
{
    copyLogToClipboard(m_stageLog);
}

bool StageLogPanel::saveStageLog()
{
    // The suggested name gets a .log extension; the result is false when the user cancels or the
    // write fails.
    return saveLogAs(this, m_pick, u"保存本阶段日志"_s, m_suggestedName + u".log"_s, m_stageLog);
}

bool StageLogPanel::saveJobLog()
{
    // The job's log is read only at the moment of saving; with no provider an empty text is
    // written.
    return saveLogAs(this, m_pick, u"保存整个作业日志"_s, u"作业日志.log"_s, m_jobLog ? m_jobLog() : QString());
}

} // namespace velmora
