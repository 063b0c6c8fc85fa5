#pragma once

#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;

namespace velmora {

class App;
class ControlServer;
class WorkShopVm;
class CustomDialog;
struct StoreStartupResult;

struct StartupOutcome
{
    QPointer<App> window;          // set when start-up succeeded
    QPointer<QMessageBox> failure; // set when it did not
};

// Start-up after the toolkit is up: opens the stores in `storeDirectory` ("saveDb->", adapters, the
// three boxes), loads the object-storage credentials and shows the window, normal and focused, with
// close interception on. When a store cannot be opened (another running Velmora holds it, the file
// cannot be read) no window is made; a dialog names the file and the reason instead, and closing it
// ends the event loop with exit code 1. Returns at once in both cases. The window serves velmora-cli
// over the local socket of the stores (ControlServer) and tells when a job ends (JobEndNotice).
// serveCommands, when given, lets the socket carry out velmora-cli commands in the window.
using CommandServing = std::function<void(ControlServer& server, WorkShopVm& workshop)>;
StartupOutcome startApplication(const QString& storeDirectory, const CommandServing& serveCommands = {});

// Brings the window to the front with the recent job results open (a job-end notice was clicked);
// gives that dialog.
CustomDialog* bringToJobHistory(App& window);

// The failure dialog's text: what failed, the file and the cause.
QString startupFailureText(const StoreStartupResult& result);

} // namespace velmora
