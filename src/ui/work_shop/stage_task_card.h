#pragma once

#include <QAbstractButton>
#include <QColor>

#include "models/workshop/task_stage.h"

namespace velmora {

// One stage of the running job as a 150-wide button in the colour of its state: its name, the live
// "执行耗时:" counter of its TimerController (redrawn at every tick) and, once it succeeded, its
// cost text. Holds the stage, so the card stays valid after the workshop empties its list.
class StageTaskCard final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StageTaskCard)

public:
    static constexpr int kWidth = 150;

    explicit StageTaskCard(TaskStagePtr stage, QWidget* parent = nullptr);

    const TaskStagePtr& stage() const { return m_stage; }
    // The state's colour, at 80 % of its opacity while the pointer is over the card.
    QColor backgroundColor() const;
    // The three lines as drawn; the last two are empty while there is nothing to show.
    QString nameText() const { return m_stage->stageName; }
    QString counterText() const;
    QString costText() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TaskStagePtr m_stage;
};

} // namespace velmora
