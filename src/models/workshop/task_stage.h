#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "models/workshop/order_execute_result.h"
#include "models/workshop/timer_controller.h"

namespace velmora {

// A stage's state; the position is the value.
enum class StageStatue
{
    idle = 0,
    executing = 1,
    finished = 2,
    error = 3,
};

// A colour as 0xAARRGGBB, so the models stay free of the GUI module.
using StatueColor = quint32;

// The colour a stage card shows for each state.
StatueColor statueColor(StageStatue statue);

// An asynchronous stage action. It must not keep references to the TaskStage: an attempt that lost
// the race against the time limit may still run after the stage list was emptied.
using StageAction = std::function<QCoro::Task<OrderExecuteResult>()>;

// One stage of a job: built fresh each time a job prepares its list, owned by the workshop's list.
class TaskStage final
{
    Q_DISABLE_COPY_MOVE(TaskStage)

public:
    TaskStage(QString stageName, StageAction stageAction);

    QString stageName;
    // "执行耗时: " + duration, set when the stage succeeds.
    std::optional<QString> stageCostTime;
    StageStatue stageStatue = StageStatue::idle;
    // The result of the latest attempt that produced one.
    std::optional<OrderExecuteResult> executeResult;
    // Counts across all attempts of the stage.
    TimerController timerController;
    StageAction stageAction;
};

using TaskStagePtr = std::shared_ptr<TaskStage>;

} // namespace velmora
