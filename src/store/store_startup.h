#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace velmora {

// What went wrong while the stores were started: the box file and the cause, ready for a dialog.
struct StoreStartupResult
{
    QString failedFile;
    QString reason;
    // The failure was a store that another process holds.
    bool heldElsewhere = false;
    bool ok() const { return reason.isEmpty(); }
};

// The per-user folder that holds the store files (the application's cache folder), created when
// missing; empty when the platform gives none.
QString defaultStoreDirectory();

// Start-up of the record store, in this order: prints "saveDb->" and the folder, registers the record
// adapters, points the box storage at the folder, opens the settings, project and tool group stores
// one after the other, then loads the key that protects the secret settings (the keyring is given a
// short time to answer). Stops at the first store that cannot be opened. Main thread only.
QCoro::Task<StoreStartupResult> startStores(const QString& storeDirectory);
// The same for callers without an event loop running yet (main before the window, command-line tools).
StoreStartupResult startStoresBlocking(const QString& storeDirectory);

} // namespace velmora
