#pragma once

#include <QStringList>

#include "app/cli/cli_output.h"

namespace velmora::cli {

// Job commands: each stores the job's settings the way its dialog does, queues the project, runs the
// workshop until the job ends and prints the log, the stage changes (standard error) and the toasts.
// Exit code 0 when the job succeeded, 1 when it failed, 2 for bad arguments or a refused enqueue.
int runActivate(const QStringList& words, CliOutput& out);
int runPackage(const QStringList& words, CliOutput& out);
int runUpload(const QStringList& words, CliOutput& out);

} // namespace velmora::cli
