/*
 * Maps each stage state to the 0xAARRGGBB colour its card shows, and builds a stage from its name
 * and action.
 */
#include "models/workshop/task_stage.h"

namespace velmora {

StatueColor statueColor(StageStatue statue)
{
    switch (statue) {
    case StageStatue::idle:
        return 0x80323130; // dark grey at half opacity
    case StageStatue::executing:
        return 0xFF0078D4; // blue
    case StageStatue::finished:
        return 0xFF107C10; // green
    case StageStatue::error:
        return 0xFFD13438; // red
    }
    // Reached only for a value outside the enumerators; it falls back to the idle colour.
    return 0x80323130;
}

TaskStage::TaskStage(QString stageName, StageAction stageAction)
    : stageName(std::move(stageName)), stageAction(std::move(stageAction))
{}

} // namespace velmora
