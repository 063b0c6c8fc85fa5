#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "core/windows_command_line.h"
#include "store/result.h"

namespace velmora {

// The two command-line families. Windows gets the exact command lines of the tools; Linux and macOS
// run the equivalent programs without a shell. The host family is fixed at compile time, but every
// form can be built for either family so that the Windows lines are checked on every machine.
enum class Platform
{
    Windows,
    Posix,
};

#ifdef Q_OS_WIN
inline constexpr Platform kHostPlatform = Platform::Windows;
#else
inline constexpr Platform kHostPlatform = Platform::Posix;
#endif

// One program run as CommandUtil::execute takes it, plus an in-program output filter.
struct Invocation
{
    QString executable;
    QStringList arguments;
    QString workingDirectory;
    QString binRoot;       // put directly in front of executable (no separator added)
    QByteArray lineFilter; // when not empty, only output lines containing these bytes are passed on
};

namespace CommandForms {

// The neutral working folder of commands that need none: C:\ or /.
QString rootFolder(Platform platform = kHostPlatform);

// git with the path as the executable: on Windows the path in double quotes at the front of the line.
Invocation git(const QString& gitPath, const QStringList& arguments, const QString& folder,
               Platform platform = kHostPlatform);
// "git branch -r": on Windows " branch -r" is part of the executable text itself.
Invocation gitBranchRemote(const QString& gitPath, const QString& folder, Platform platform = kHostPlatform);

// The file name of a project's Gradle wrapper: "gradlew.bat" on Windows, "gradlew" elsewhere.
QString gradleWrapperName(Platform platform = kHostPlatform);
// The project's Gradle wrapper: "<folder>\gradlew.bat" in double quotes on Windows, so that a
// workspace path with blanks stays one token; <folder>/gradlew elsewhere, run
// with sh when it lacks the execute bit.
Invocation gradle(const QString& folder, const QStringList& arguments, Platform platform = kHostPlatform);
// The task listing of module app, reduced to the lines that contain "assemble": by findstr behind
// the interpreter's pipe on Windows, by the output filter elsewhere.
Invocation gradleAssembleTasks(const QString& folder, Platform platform = kHostPlatform);
Invocation gradleAssemble(const QString& folder, const QString& task, Platform platform = kHostPlatform);

// The tool path and --version as one command (on Windows all in the executable text).
Invocation checkVersion(const QString& toolPath, Platform platform = kHostPlatform);

// Windows-only programs; elsewhere the equivalents run inside the process (see below).
Invocation where(const QString& name);
Invocation setx(const QString& name, const QString& value);
Invocation echo(const QString& text);
// Windows: the environment-variable dialog; elsewhere the user environment file opened by the desktop.
Invocation openEnvSetting(Platform platform = kHostPlatform);

// "aapt2.exe" or "aapt2".
QString aapt2Name(Platform platform = kHostPlatform);

// The Windows command line of an invocation: binRoot + executable, then the quoted arguments.
std::string windowsCommandLine(const Invocation& invocation);

// Refuses a value that would reach the Windows command interpreter (see windowsInterpreterHazard),
// with a text naming what the value is; succeeds when it is safe or, elsewhere than on Windows, always.
Result<void> checkInterpreterSafe(const QString& what, const QString& value, Platform platform,
                                  const EnvironmentLookup& isDefined);

} // namespace CommandForms

// The lookup of this process's environment, which a started command inherits.
EnvironmentLookup processEnvironmentLookup();

// In-process equivalents of the Windows programs on Linux and macOS.
namespace PosixEquivalents {

// Every executable regular file named name in the folders of PATH, in PATH order, each once.
QStringList where(const QString& name);

// The text with each %NAME% replaced by the variable's value when NAME is defined; other text,
// and %NAME% of an undefined variable, stays as it is.
QString expandPercentVariables(const QString& text);

// The user's persistent environment: $XDG_CONFIG_HOME/environment.d/velmora.conf, by default
// ~/.config/environment.d/velmora.conf.
QString userEnvironmentFile();

// Sets NAME=VALUE in the user environment file, replacing the line of that name when present.
// Gives the empty text on success, else a message naming the file and the cause.
QString setUserEnvironmentVariable(const QString& name, const QString& value);

} // namespace PosixEquivalents

} // namespace velmora
