#pragma once

#include <QStringList>
#include <cstdio>

namespace velmora::boxtool {

// Exit codes of velmora-box.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadFile = 1; // a bad frame, or a JSON line that cannot be loaded
inline constexpr int kExitUsage = 2;   // bad arguments, a file that cannot be opened, a target in the way

// Runs velmora-box with its arguments (the program name left out), writing to out and err (UTF-8).
// "dump FILE", "check FILE" and "load JSONL FILE [--force]"; see usage(). dump and check only read
// the box file, without its lock, so they also work on a copy or next to a running Velmora.
int run(const QStringList& arguments, std::FILE* out, std::FILE* err);

QString usage();

} // namespace velmora::boxtool
