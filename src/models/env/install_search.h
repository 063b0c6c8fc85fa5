#pragma once

#include <QString>
#include <QStringList>

#include "core/command_platform.h"

namespace velmora {

// The pure parts of finding a tool's installs: reading the search output, telling an install from
// other lines, and the places outside PATH where JDKs live on Linux and macOS.
namespace InstallSearch {

// Whether the path, lower-cased, ends with ".exe", ".bat" or ".cmd".
bool hasExecutableExtension(const QString& path);

// Whether the path names an install: on Windows an executable extension; elsewhere an existing
// regular file (links followed) with an execute bit.
bool isInstall(const QString& path, Platform platform = kHostPlatform);

// The lines of one piece of search output, trimmed and without empty ones, less the git that a
// Flutter SDK carries inside its own folder ("git.exe" in "flutter\bin" on Windows, "git" in
// "flutter/bin" elsewhere).
QStringList installLines(const QString& piece, Platform platform = kHostPlatform);

// Where JDKs are looked for beyond PATH. Each entry is a folder whose sub-folders may be JDK homes
// (`homeParents`, with the path from such a sub-folder to its home) or a JDK home itself (`homes`).
struct JdkRoots
{
    QString javaHome;        // JAVA_HOME, may be empty
    QStringList homeParents; // e.g. /usr/lib/jvm
    QString homeSuffix;      // inside each sub-folder: "" on Linux, "/Contents/Home" on macOS
    QStringList homes;       // JDK homes of their own, e.g. the runtime Android Studio bundles
};

// The places of this machine: JAVA_HOME, /usr/lib/jvm/* (Linux), the JavaVirtualMachines folders
// (macOS) and the runtimes of the usual Android Studio installs. Empty lists on Windows.
JdkRoots defaultJdkRoots();

// The java programs below the roots that exist and can run, JAVA_HOME first, then the sub-folders of
// each parent in name order, then the other homes; each install (links resolved) once, and none
// that is already among `known`.
QStringList jdkJavas(const JdkRoots& roots, const QStringList& known = {});

} // namespace InstallSearch

} // namespace velmora
