#pragma once

#include <QString>
#include <QWidget>
#include <functional>

#include "models/workshop/exec_log_model.h"
#include "ui/work_shop/log_file_actions.h"
#include "ui/work_shop/log_match_label.h"

class QLabel;
class QPushButton;

namespace velmora {

class ExecLogView;

// One stage's log on a history card: the workshop's log view over the stored text (search with
// next and previous, row selection and copy), the number of matches and which one is current, and
// buttons that copy the stage's log and save it, or the whole job's log, to a file the user picks.
// A failed save is reported in a toast; the file keeps what it held before.
class StageLogPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StageLogPanel)

public:
    // Asks where to save; an empty answer cancels.
    using SavePicker = LogSavePicker;

    // `jobLog` gives the whole job's log when it is saved.
    StageLogPanel(QString stageLog, QString suggestedName, std::function<QString()> jobLog, QWidget* parent = nullptr);

    const QString& stageLog() const { return m_stageLog; }
    ExecLogView* view() const { return m_view; }
    const ExecLogModel& model() const { return *m_model; }
    // "i/N" while a match is current, "共 N 处" otherwise, empty without a search text.
    QLabel* matchCount() const { return m_count; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* saveStageButton() const { return m_saveStage; }
    QPushButton* saveJobButton() const { return m_saveJob; }

    void setSavePicker(SavePicker picker) { m_pick = std::move(picker); }

    // Put the stage's whole log on the clipboard.
    void copyLog() const;
    // Ask for a file and write the stage's or the job's log to it; false when cancelled or failed.
    bool saveStageLog();
    bool saveJobLog();

private:
    QString m_stageLog;
    QString m_suggestedName;
    std::function<QString()> m_jobLog;
    ExecLogModel* m_model;
    ExecLogView* m_view;
    LogMatchLabel* m_count;
    QPushButton* m_copy;
    QPushButton* m_saveStage;
    QPushButton* m_saveJob;
    SavePicker m_pick;
};

} // namespace velmora
