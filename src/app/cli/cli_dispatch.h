#pragma once

#include <QString>
#include <QStringList>

#include "app/cli/cli_jobs.h"
#include "app/cli/cli_output.h"

namespace velmora::cli {

// The commands that work on open stores (all but help and cancel).
bool isStoreCommand(const QString& command);

// Carries out one of them on the open stores of this process; jobs run through the host. Gives the
// exit code, or kExitPending for a job whose end the host reports later.
int runStoreCommand(const QString& command, const QStringList& words, CliOutput& out, JobHost& jobs);

} // namespace velmora::cli
