#pragma once

#include <QByteArray>
#include <QString>

namespace velmora {

class App;

// Before the window is made: stand-ins for the tools (two JDKs, git, adb, and a Flutter SDK with a
// git of its own) in folders below `root` put in front of PATH, the JDK of version 17 as the java
// default, a workspace, and the user environment file below `root`. Gives the PATH it replaced.
QByteArray prepareEnvScene(const QString& root);

// Shows the environment page with the installs found and their versions, refuses an Android SDK
// folder that lacks "platform-tools", and saves the window with that info bar as env.png. Gives
// false when a step did not come about in time. Puts `previousPath` back as PATH in any case, so the
// scenes after it run the machine's own tools.
bool shootEnvScene(App& window, const QString& outDir, const QString& root, const QByteArray& previousPath);

} // namespace velmora
