#pragma once

#include <QStringList>

#include "app/cli/cli_output.h"
#include "store/records/project_record_entity.h"

namespace velmora::cli {

// Exit codes of velmora-cli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Commands that only read or write the stores. Each takes the words after its name and gives the exit
// code; the stores must be open.
int runSettings(const QStringList& words, CliOutput& out);
int runProject(const QStringList& words, CliOutput& out);
int runHistory(const QStringList& words, CliOutput& out);
int runRecent(const QStringList& words, CliOutput& out);

// The stored project with that URL and branch; null after printing one line that names them.
ProjectRecordEntityPtr findProject(const QString& gitUrl, const QString& branch, CliOutput& out);

// Commands that run a job through the workshop until it ends (see cli_jobs.h).

// The help text of a command, or of the whole program for an empty name.
QString helpText(const QString& command);

} // namespace velmora::cli
