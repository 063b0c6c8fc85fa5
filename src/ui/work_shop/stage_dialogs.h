#pragma once

#include "models/workshop/task_stage.h"

class QWidget;

namespace velmora {

class CustomDialog;

// What pressing a stage card opens over `page`. Nothing while the stage has no result. Otherwise the
// result's log goes to the debug output after "执行日志：", then: for a build-info result (the last
// stage of a packaging or fast-upload job) the dialog "流程结束" with the build-info card open;
// for any other result a dialog titled with the stage name showing the result's text and, when the
// result has a log, the log in a 350-high scrolling card. Gives the open dialog, or null.
CustomDialog* openStageDetails(QWidget* page, const TaskStage& stage);

} // namespace velmora
