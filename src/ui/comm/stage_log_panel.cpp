#include "ui/comm/stage_log_panel.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include "models/toast/toast_util.h"
#include "models/workshop/log_export.h"
#include "ui/theme/app_theme.h"
#include "ui/work_shop/exec_log_view.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxListRows = 14;

QPushButton* toolButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFont(appFont(13));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background: #f3f3f3; color: black; border: 1px solid #d0d0d0;"
                          " border-radius: 4px; padding: 3px 10px; } QPushButton:hover { background: #e8e8e8; }"_s);
    return button;
}

} // namespace

StageLogPanel::StageLogPanel(QString stageLog, QString suggestedName, std::function<QString()> jobLog, QWidget* parent)
    : QWidget(parent), m_stageLog(std::move(stageLog)), m_suggestedName(std::move(suggestedName)),
      m_jobLog(std::move(jobLog)), m_model(new ExecLogModel(this)), m_view(nullptr), m_count(new QLabel(this)),
      m_copy(toolButton(u"复制"_s, u"stageLogCopy"_s, this)),
      m_saveStage(toolButton(u"保存本阶段日志"_s, u"stageLogSave"_s, this)),
      m_saveJob(toolButton(u"保存整个作业日志"_s, u"jobLogSave"_s, this)),
      m_pick([](QWidget* owner, const QString& title, const QString& suggested) {
          return QFileDialog::getSaveFileName(owner, title, suggested, u"日志 (*.log *.txt);;所有文件 (*)"_s);
      })
{
    setObjectName(u"stageLogPanel"_s);
    m_model->appendEntry(m_stageLog);
    m_model->flush();
    m_view = new ExecLogView(*m_model, this);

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
    const int rows = std::clamp(m_model->rowCount(), 1, kMaxListRows);
    list->setFixedHeight(rows * list->verticalHeader()->defaultSectionSize() +
                         list->horizontalScrollBar()->sizeHint().height() + 4);

    connect(m_copy, &QPushButton::clicked, this, &StageLogPanel::copyLog);
    connect(m_saveStage, &QPushButton::clicked, this, &StageLogPanel::saveStageLog);
    connect(m_saveJob, &QPushButton::clicked, this, &StageLogPanel::saveJobLog);
    // Every step ends in searchFinished, also one that spans event-loop turns; clearing the search
    // text starts no step.
    connect(m_view, &ExecLogView::searchFinished, this, &StageLogPanel::refreshCount);
    connect(m_view->searchBox(), &QLineEdit::textChanged, this, &StageLogPanel::refreshCount);
}

void StageLogPanel::refreshCount()
{
    const QString needle = m_view->searchText();
    if (needle != m_index.needle()) {
        m_index.reset(*m_model, needle);
    }
    if (needle.isEmpty()) {
        m_count->clear();
        return;
    }
    const std::optional<ExecLogModel::Match> current = m_view->currentMatch();
    const int ordinal = current ? m_index.ordinal(*m_model, *current) : 0;
    m_count->setText(ordinal > 0 ? u"%1/%2"_s.arg(ordinal).arg(m_index.total()) : u"共 %1 处"_s.arg(m_index.total()));
}

void StageLogPanel::copyLog() const
{
    QApplication::clipboard()->setText(m_stageLog);
    ToastUtil::showPrettyToast(u"日志已复制"_s);
}

bool StageLogPanel::saveStageLog()
{
    return save(u"保存本阶段日志"_s, m_suggestedName + u".log"_s, m_stageLog);
}

bool StageLogPanel::saveJobLog()
{
    return save(u"保存整个作业日志"_s, u"作业日志.log"_s, m_jobLog ? m_jobLog() : QString());
}

bool StageLogPanel::save(const QString& title, const QString& suggested, const QString& text)
{
    const QString path = m_pick(this, title, QDir::home().filePath(suggested));
    if (path.isEmpty()) {
        return false;
    }
    const Result<void> saved = saveLogFile(path, text);
    if (!saved) {
        ToastUtil::showPrettyToast(u"日志保存失败: "_s + saved.error(), false);
        return false;
    }
    ToastUtil::showPrettyToast(u"日志已保存到 "_s + QDir::toNativeSeparators(path));
    return true;
}

} // namespace velmora
