#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace velmora {

// The class a Gradle daemon runs; its command line names it.
inline constexpr char kGradleDaemonClass[] = "org.gradle.launcher.daemon.bootstrap.GradleDaemon";

// True when the user chose to keep Gradle's daemon: org.gradle.daemon is true in the gradle.properties
// of the Gradle user home ($GRADLE_USER_HOME, else ~/.gradle) or, when that file does not set it, in
// the project folder's gradle.properties. Gradle itself lets the user home's value win over the
// project's. Stopping a job then spares the daemon, so the next build reuses it.
bool userKeepsGradleDaemon(const QString& projectFolder, const QProcessEnvironment& environment);

} // namespace velmora
