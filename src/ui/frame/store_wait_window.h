#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "store/store_startup.h"

class QLabel;
class QPushButton;

namespace velmora {

class App;

// Shown instead of the main window while a command-line job holds the stores: says so, offers to
// give up, and tries to open the stores again every timings().storeRetryInterval.
class StoreWaitWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreWaitWindow)

public:
    explicit StoreWaitWindow(QString storeDirectory, QWidget* parent = nullptr);

    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }

Q_SIGNALS:
    // The stores are open now; the window closes itself.
    void storesOpened();
    // The main window made once the stores opened (start-up emits it).
    void windowOpened(velmora::App* window);
    // Opening failed for another reason than a holder; the window closes itself.
    void storesFailed(const StoreStartupResult& result);
    // The user gave up waiting.
    void cancelled();

private:
    void retry();

    QString m_storeDirectory;
    QLabel* m_message = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_retry;
};

} // namespace velmora
