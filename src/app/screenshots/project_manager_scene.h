#pragma once

#include <QString>

namespace velmora {

class App;

// Fills the store with a dozen projects in every state (one of them running its activation, held in
// the clone stage by a stand-in git, two waiting), saves the window on the project manager page as
// project_manager.png, the recent-results dialog as project_manager_recent.png and the first project's
// history dialog with its trend chart (shootHistoryTrend), then ends the jobs.
// Gives false when a step did not come about in time.
bool shootProjectManagerScene(App& window, const QString& outDir);

} // namespace velmora
