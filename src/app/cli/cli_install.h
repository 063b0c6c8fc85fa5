#pragma once

#include <QStringList>

#include "app/cli/cli_output.h"

namespace velmora::cli {

// install URL BRANCH [--serial S]: puts the project's newest built APK that is still on disk on a
// connected device through the default adb. Exit code 0 when installed; 1 when adb failed, found no
// device or refused the APK; 2 when there is nothing to install or several devices and no --serial.
int runInstall(const QStringList& words, CliOutput& out);

} // namespace velmora::cli
