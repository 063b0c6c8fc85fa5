#pragma once

#include <QString>

namespace velmora {

class App;

// Saves pictures of the three job-launch dialogs and of a job history card of each kind into
// `outDir`, with made-up projects in the (temporary) stores. Gives false when a file cannot be written.
bool saveDialogScreenshots(App& window, const QString& outDir);

} // namespace velmora
