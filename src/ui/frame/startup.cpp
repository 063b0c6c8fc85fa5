#include "ui/frame/startup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QJsonObject>
#include <QMessageBox>
#include <QThread>

#include "core/timings.h"
#include "models/ipc/control_channel.h"
#include "models/ipc/control_server.h"
#include "services/zorbe/zorbe_client.h"
#include "store/box/box.h"
#include "store/store_startup.h"
#include "ui/comm/first_frame.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/job_end_notice.h"
#include "ui/frame/router.h"
#include "ui/frame/store_wait_window.h"
#include "ui/project_manager/project_manager_page.h"
#include "ui/routes/route.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

QString startupFailureText(const StoreStartupResult& result)
{
    QString text = u"Velmora 无法启动：数据文件打不开。"_s;
    if (!result.failedFile.isEmpty()) {
        text += u"\n\n文件：%1"_s.arg(result.failedFile);
    }
    text += u"\n原因：%1"_s.arg(result.reason);
    text += u"\n\n如果另一个 Velmora 正在运行，请先关闭它再试。"_s;
    return text;
}

CustomDialog* bringToJobHistory(App& window)
{
    window.showNormal();
    window.raise();
    window.activateWindow();
    window.router().go(u"/project_manager"_s);
    auto* page = window.findChild<ProjectManagerPage*>();
    return page ? page->showRecentResults() : nullptr;
}

namespace {

QMessageBox* showFailure(const StoreStartupResult& stores)
{
    qWarning().noquote() << u"start-up failed:"_s << stores.failedFile << stores.reason;
    auto* box = new QMessageBox(QMessageBox::Critical, u"启动失败"_s, startupFailureText(stores));
    box->setObjectName(u"startupFailure"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->addButton(u"退出"_s, QMessageBox::AcceptRole);
    QObject::connect(box, &QMessageBox::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    box->open();
    return box;
}

// The window over open stores.
App* openWindow(const QString& storeDirectory, const CommandServing& serveCommands)
{
    ZorbeClient::loadCredentials();

    // The theme reads the system accent colour when the window makes it. The frameless window draws
    // its own title bar and caption buttons and asks before it closes.
    // The first frame shows the window as soon as its frame is ready; slow page contents follow.
    FirstFrame::hold();
    auto* window = new App(statefulRouter());
    FirstFrame::releaseAfterFirstFrame(*window);
    window->resize(1280, 800);
    window->setPreventClose(true);
    window->showNormal();
    window->raise();
    window->activateWindow();

    auto* notice = new JobEndNotice(window->models().workShopVm(), window);
    QObject::connect(notice, &JobEndNotice::activated, window, [window] { bringToJobHistory(*window); });

    // velmora-cli reaches the window's workshop and stores through it: its commands run here.
    auto* control =
        new ControlServer(window->models().workShopVm(), storeDirectory, ControlServer::Holder::window, window);
    if (serveCommands) {
        serveCommands(*control, window->models().workShopVm());
    }
    if (const Result<void> listening = control->listen(); !listening.ok()) {
        qWarning().noquote() << listening.error();
    }
    return window;
}

// Held by a command line (or by a process that does not answer, as a short command does not):
// worth waiting for. Another window holds them for as long as it is open.
bool heldByCommandLine(const StoreStartupResult& stores, const QString& storeDirectory)
{
    if (!stores.heldElsewhere) {
        return false;
    }
    // A holder that has just opened the stores starts serving a moment later.
    const QDeadlineTimer deadline(timings().peerAnswerLimit);
    while (true) {
        const Result<QJsonObject> ping = ControlChannel::request(storeDirectory, QJsonObject{{u"op"_s, u"ping"_s}});
        if (ping.ok()) {
            return ping->value(u"holder"_s).toString() != u"window"_s;
        }
        if (deadline.hasExpired()) {
            return true;
        }
        QThread::msleep(50);
    }
}

} // namespace

StartupOutcome startApplication(const QString& storeDirectory, const CommandServing& serveCommands)
{
    const StoreStartupResult stores = startStoresBlocking(storeDirectory);
    if (stores.ok()) {
        return {openWindow(storeDirectory, serveCommands), nullptr, nullptr};
    }
    if (!heldByCommandLine(stores, storeDirectory)) {
        return {nullptr, showFailure(stores), nullptr};
    }
    // A store opened before the held one stays locked by this process otherwise.
    BoxStorage::closeAll();
    auto* waiting = new StoreWaitWindow(storeDirectory);
    QObject::connect(waiting, &StoreWaitWindow::storesOpened, QCoreApplication::instance(),
                     [storeDirectory, serveCommands, waiting] {
                         App* window = openWindow(storeDirectory, serveCommands);
                         Q_EMIT waiting->windowOpened(window);
                     });
    QObject::connect(waiting, &StoreWaitWindow::storesFailed, QCoreApplication::instance(),
                     [](const StoreStartupResult& result) { showFailure(result); });
    QObject::connect(waiting, &StoreWaitWindow::cancelled, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    waiting->show();
    return {nullptr, nullptr, waiting};
}

} // namespace velmora
