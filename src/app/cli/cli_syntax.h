#pragma once

#include <QString>
#include <QStringList>

#include "app/cli/cli_args.h"

namespace velmora::cli {

// The words every command accepts, in one table: the commands parse with it, and the program reads
// it to tell a request for help from an option's value before it opens the stores.
// Keys are the command ("activate") or the command and its sub-command ("project add"); null when
// unknown.
const CommandSyntax* commandSyntax(const QString& key);

// Commands whose first word is a sub-command ("settings", "project").
bool hasSubCommands(const QString& command);

// True when the words after the command ask for its help: a bare "--help" or "-h" in option
// position ("--desc -h" passes "-h" as the description).
bool asksForHelp(const QString& command, const QStringList& words);

} // namespace velmora::cli
