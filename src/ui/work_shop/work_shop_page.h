#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/workshop/task_stage.h"
#include "store/records/project_record_entity.h"
#include "ui/comm/coalesced_call.h"
#include "ui/work_shop/log_file_actions.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

namespace velmora {

class AppTheme;
class CustomDialog;
class EnvParamVm;
class ExecLogModel;
class ExecLogView;
class LogMatchLabel;
class StageTaskCard;
class TextHolder;
class WorkShopVm;

// The page of "/work_shop": what the workshop is doing. Left the waiting queue, in the middle the
// running job's project and package settings (read-only), on the right its stages and its log.
// Without the environment's prerequisites only "请先准备好环境参数" is shown.
//
// The page keeps no state of its own: it redraws from the models after they notify, at most once
// per event-loop turn however often they do (the workshop notifies for every log line). The log
// goes through a list model fed by the workshop's line signals, not through the redraw.
class WorkShopPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkShopPage)

public:
    WorkShopPage(WorkShopVm& workshop, EnvParamVm& env, AppTheme& theme, QWidget* parent = nullptr);
    ~WorkShopPage() override;

    // Redraws from the models now.
    void refresh();

    bool gateShown() const;
    QLabel* gateLabel() const { return m_gate; }
    // The queue's item cards, oldest first (objectName "queueItem").
    QList<QWidget*> queueItems() const;
    QList<StageTaskCard*> stageCards() const { return m_stageCards; }
    QScrollArea* stageRow() const { return m_stageRow; }
    ExecLogView* logView() const { return m_logView; }
    // Beside the log's search: the match count, "复制" (the whole log) and "保存日志" (the whole log
    // of the running job, or of the last one while the page still shows it).
    QLabel* logMatchCount() const;
    QPushButton* logCopyButton() const { return m_logCopy; }
    QPushButton* logSaveButton() const { return m_logSave; }
    void setLogSavePicker(LogSavePicker picker) { m_pickLogFile = std::move(picker); }
    // The log as the workshop holds it, every entry on lines of its own.
    QString logText() const;
    void copyLog() const;
    // Asks for a file and writes the log to it; false when cancelled or failed.
    bool saveLog();
    QToolButton* folderButton() const { return m_folderButton; }
    // "取消作业" beside the stages, shown while a job runs.
    QPushButton* cancelButton() const { return m_cancelButton; }
    // "作业结束时通知": the setting of the job-end notice.
    QCheckBox* noticeBox() const { return m_noticeBox; }
    // The confirmation of "取消作业"; confirming cancels the job that ran when it opened. Null when idle.
    CustomDialog* askCancelJob();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildLayout();
    QWidget* buildQueueCard();
    QWidget* buildSettingsColumn();
    QWidget* buildStagesColumn();
    void scheduleRefresh();
    void refreshQueue();
    void refreshStages();
    void scrollStagesTo(int index);
    void animateStageScroll();
    void openStage(const TaskStagePtr& stage);
    void openProjectFolder();

    WorkShopVm& m_workshop;
    EnvParamVm& m_env;
    AppTheme& m_theme;
    CoalescedCall m_refresh{this, [this] { refresh(); }};

    QStackedWidget* m_stack = nullptr;
    QLabel* m_gate = nullptr;

    QVBoxLayout* m_queueColumn = nullptr;
    QList<ProjectRecordEntityPtr> m_shownQueue;
    QList<bool> m_shownActivated;
    QList<QWidget*> m_queueItems;

    struct TextRow
    {
        TextHolder* holder;
        QString (WorkShopVm::*read)() const;
    };
    QList<TextRow> m_texts;
    QToolButton* m_folderButton = nullptr;

    QScrollArea* m_stageRow = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QCheckBox* m_noticeBox = nullptr;
    QHBoxLayout* m_stageLayout = nullptr;
    QList<StageTaskCard*> m_stageCards;
    // The stage that started last; the row keeps it in view while its width settles.
    int m_startedStage = -1;
    QPointer<QPropertyAnimation> m_stageAnimation;

    ExecLogModel* m_logModel = nullptr;
    ExecLogView* m_logView = nullptr;
    LogMatchLabel* m_logCount = nullptr;
    QPushButton* m_logCopy = nullptr;
    QPushButton* m_logSave = nullptr;
    LogSavePicker m_pickLogFile = logFileDialog();
};

} // namespace velmora
