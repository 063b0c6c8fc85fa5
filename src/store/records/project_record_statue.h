#pragma once

namespace velmora {

// The state of a project as the project table shows it; derived, never stored.
enum class ProjectRecordStatue
{
    unchecked = 0,
    running = 1,
    waiting = 2,
    checked = 3
};

// running when the workshop runs the project now, else waiting when its queue holds it, else checked
// when the activation has succeeded, else unchecked.
constexpr ProjectRecordStatue projectRecordStatue(bool isRunningNow, bool isQueued, bool preCheckOk)
{
    if (isRunningNow) {
        return ProjectRecordStatue::running;
    }
    if (isQueued) {
        return ProjectRecordStatue::waiting;
    }
    return preCheckOk ? ProjectRecordStatue::checked : ProjectRecordStatue::unchecked;
}

} // namespace velmora
