#pragma once

#include <QStringList>
#include <functional>
#include <optional>

#include "app/cli/cli_args.h"
#include "app/cli/cli_output.h"
#include "store/records/project_record_entity.h"

namespace velmora::cli {

// Exit codes of velmora-cli (the help text and the README list them too).
// 0: done; a job ran and succeeded.
inline constexpr int kExitOk = 0;
// 1: a job ran and failed (also an activation that found no assemble task), or a store write failed.
inline constexpr int kExitFailed = 1;
// 2: nothing was done: bad arguments, no such project, a check refused the job before it started,
// the project is queued already, or the stores are held by another process.
inline constexpr int kExitUsage = 2;

// Prints the message as one line on standard error and gives kExitUsage.
int refuse(CliOutput& out, const QString& message);

// Parses the words against the command's syntax (cli_syntax.h); a bad word is reported through out.
ParsedArgs parseCommand(const QString& key, const QStringList& words);

// Parses the words of a command on one project (its URL and branch first), finds the stored project
// and hands both to run. A bad word or a project that does not exist is reported in one line and
// gives kExitUsage without calling run.
using ProjectCommand = std::function<int(const ParsedArgs& args, const ProjectRecordEntityPtr& record)>;
int withProject(const QString& key, const QStringList& words, CliOutput& out, const ProjectCommand& run);

// Commands that only read or write the stores. Each takes the words after its name and gives the exit
// code; the stores must be open.
int runSettings(const QStringList& words, CliOutput& out);
int runProject(const QStringList& words, CliOutput& out);
int runHistory(const QStringList& words, CliOutput& out);
int runRecent(const QStringList& words, CliOutput& out);

// "-" as a setting's value: one line from standard input, so a secret stays out of the shell history
// and the process list. A terminal gets a prompt and no echo. Nothing when the input ended, or when
// the output goes to another process (its user typed there).
std::optional<QString> settingValueFromInput(const QString& key, CliOutput& out);

// Cancels the project's job in the process that holds the stores of the folder: a queued project
// leaves the queue, a running job ends as cancelled. Exit code 0 when it did, 2 when no such job is
// queued or running (also when no process holds the stores). Runs without opening the stores.
int runCancel(const QStringList& words, const QString& storeDirectory, CliOutput& out);

// The help text of a command, or of the whole program for an empty name.
QString helpText(const QString& command);

} // namespace velmora::cli
