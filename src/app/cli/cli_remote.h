#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/cli/cli_output.h"

namespace velmora {
class ControlServer;
class WorkShopVm;
} // namespace velmora

namespace velmora::cli {

// The line printed when the process carrying out a command went away before it told the exit code.
inline const QString kHolderGoneText = QStringLiteral("持有数据的进程已退出，作业结果未知");

// Carries the command out in the process that holds the stores of the folder, printing what it
// writes as it comes and giving its exit code (1 with kHolderGoneText when that process went away
// first). Nothing when no process serves the folder or it did not answer in time: then the caller
// opens the stores itself. Paths among the words are made absolute here first, and a value the
// command would read from standard input is read here.
std::optional<int> runInHolder(const QString& storeDirectory, const QString& command, const QStringList& words,
                               CliOutput& out);

// The words with the values of --apk and --jdk (when it names a path, not a bare program) made
// absolute against folder; words after "--" stay as they are.
QStringList withAbsolutePaths(const QStringList& words, const QString& folder);

// Lets the server carry out commands that other processes send: on the stores of this process, jobs
// in its workshop.
void serveCommands(ControlServer& server, WorkShopVm& workshop);

} // namespace velmora::cli
