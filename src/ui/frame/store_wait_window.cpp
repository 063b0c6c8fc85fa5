/*
 * Shows a busy window while another process holds the stores and retries opening them on a timer.
 * Each retry stops the timer and calls startStoresBlocking: on success it emits storesOpened and
 * closes; on a failure not caused by a holder it emits storesFailed and closes; otherwise it
 * restarts the timer. Cancel stops the timer, emits cancelled and closes.
 */
#include "ui/frame/store_wait_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/timings.h"
#include "store/box/box.h"
#include "store/store_startup.h"
#include "ui/theme/app_theme.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

StoreWaitWindow::StoreWaitWindow(QString storeDirectory, QWidget* parent)
    : QWidget(parent), m_storeDirectory(std::move(storeDirectory))
{
    setObjectName(u"storeWaitWindow"_s);
    setWindowTitle(u"Velmora"_s);
    // Every close() call below also deletes the window, so holders need a guarded pointer past its
    // signals.
    setAttribute(Qt::WA_DeleteOnClose);

    m_message = new QLabel(u"命令行作业进行中…"_s, this);
    m_message->setObjectName(u"storeWaitMessage"_s);
    m_message->setFont(withVisibleWeight(appFont(20)));
    auto* hint = new QLabel(u"数据正被 velmora-cli 使用，作业结束后窗口会自动打开。"_s, this);
    hint->setFont(appFont(14, QFont::Normal));
    hint->setWordWrap(true);
    // Runs without an end: how long the job takes is unknown here.
    auto* busy = new QProgressBar(this);
    // A range of 0 to 0 turns the bar into an indeterminate busy indicator.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setMaximumHeight(6);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_cancel->setObjectName(u"storeWaitCancel"_s);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 20);
    layout->setSpacing(14);
    layout->addWidget(m_message);
    layout->addWidget(hint);
    layout->addWidget(busy);
    layout->addLayout(buttons);
    setFixedWidth(460);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The timer is stopped before emitting, so no retry can open the stores after the user
        // gave up.
        m_retry.stop();
        Q_EMIT cancelled();
        close();
    });
    m_retry.setInterval(timings().storeRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &StoreWaitWindow::retry);
    m_retry.start();
}

void StoreWaitWindow::retry()
{
    // Stopping here lets the next attempt start only after this blocking open has finished and the
    // stores are still held.
    m_retry.stop();
    const StoreStartupResult stores = startStoresBlocking(m_storeDirectory);
    if (stores.ok()) {
        // Emitted before close(), which deletes the window, so receivers still get a live sender.
        Q_EMIT storesOpened();
        close();
        return;
    }
    // A store opened before the held one would stay locked by this process: it lets all go again.
    BoxStorage::closeAll();
    if (!stores.heldElsewhere) {
        Q_EMIT storesFailed(stores);
        close();
        return;
    }
    // Still held elsewhere: waits one more interval before trying again.
    m_retry.start();
}

} // namespace velmora
