#pragma once

#include <QString>

namespace velmora {

class App;

// Puts the cache-files page in the middle of a batch (a local repository folder on loopback where some
// files are done, one is missing and the rest are still arriving) and saves the window on that page
// as cash_files.png. Gives false when the batch did not reach that state in time.
bool shootCacheFilesScene(App& window, const QString& outDir);

} // namespace velmora
