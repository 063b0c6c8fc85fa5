#pragma once

#include <QString>

#include "store/records/job_history_entity.h"
#include "store/result.h"

namespace velmora {

// A stage's log as the history shows it: the stored log, a JSON answer indented.
QString stageLogText(const StageRecordEntity& stage);

// One stage in a job's log: "== <name> <seconds>s 成功|失败 ==", the stage's log and, when there is
// one, its full log, each on lines of their own.
QString stageLogBlock(const StageRecordEntity& stage);

// Every stage's block in order, an empty line between two blocks.
QString jobLogText(const JobHistoryEntity& entry);

// Writes text as UTF-8 to path in one piece: a file that existed keeps its old content unless the
// whole new content was written. The failure's text names the path and the cause.
Result<void> saveLogFile(const QString& path, const QString& text);

} // namespace velmora
