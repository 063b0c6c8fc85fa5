#pragma once

#include <QString>

namespace velmora {

class App;

// Puts the workshop in the middle of a real packaging job (a local git remote, a stand-in Gradle
// wrapper that prints a build slowly, two more projects waiting) and saves the window on the workshop
// page as work_shop.png, then the "流程结束" dialog of a finished build as work_shop_done.png.
// Gives false when a step did not come about in time.
bool shootWorkshopScene(App& window, const QString& outDir);

} // namespace velmora
