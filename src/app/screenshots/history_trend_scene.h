#pragma once

#include <QString>

#include "store/records/project_record_entity.h"

namespace velmora {

class ProjectManagerPage;

// Gives the project thirty jobs of varying length, some failed, opens its job history dialog from
// the page, opens the build stage of the newest card with a search in its log, and saves the dialog
// as project_history_trend.png. Gives false when the picture cannot be written.
bool shootHistoryTrend(ProjectManagerPage& page, const ProjectRecordEntityPtr& record, const QString& outDir);

} // namespace velmora
