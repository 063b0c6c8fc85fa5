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
class StoreWaitWindow;
struct StoreStartupResult;

struct StartupOutcome
{
    QPointer<App> window;          // set when start-up succeeded
    QPointer<QMessageBox> failure; // set when it did not
    // set while a command-line job holds the stores; it announces the window once they opened
    QPointer<StoreWaitWindow> waiting;
};

// Start-up after the toolkit is up: opens the stores in `storeDirectory` ("saveDb->", adapters, the
// three boxes), loads the object-storage credentials and shows the window, normal and focused, with
// close interception on. While a command-line job holds the stores (any holder but another window),
// a StoreWaitWindow says so and the main window follows once they come free; cancelling it ends the
// event loop with exit code 0. When a store cannot be opened otherwise (another window holds it, the
// file cannot be read) no window is made; a dialog names the file and the reason instead, and closing
// it ends the event loop with exit code 1. Returns at once in every case. The window serves
// velmora-cli over the local socket of the stores (ControlServer), carrying out its commands when
// serveCommands is given, and tells when a job ends (JobEndNotice).
using CommandServing = std::function<void(ControlServer& server, WorkShopVm& workshop)>;
StartupOutcome startApplication(const QString& storeDirectory, const CommandServing& serveCommands = {});

// Brings the window to the front with the recent job results open (a job-end notice was clicked);
// gives that dialog.
CustomDialog* bringToJobHistory(App& window);

// The failure dialog's text: what failed, the file and the cause.
QString startupFailureText(const StoreStartupResult& result);

} // namespace velmora
