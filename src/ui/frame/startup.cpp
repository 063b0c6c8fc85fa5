#include "ui/frame/startup.h"

#include <QApplication>
#include <QDebug>
#include <QMessageBox>

#include "models/ipc/control_server.h"
#include "services/zorbe/zorbe_client.h"
#include "store/store_startup.h"
#include "ui/comm/first_frame.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/job_end_notice.h"
#include "ui/frame/router.h"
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

StartupOutcome startApplication(const QString& storeDirectory, const CommandServing& serveCommands)
{
    const StoreStartupResult stores = startStoresBlocking(storeDirectory);
    if (!stores.ok()) {
        qWarning().noquote() << u"start-up failed:"_s << stores.failedFile << stores.reason;
        auto* box = new QMessageBox(QMessageBox::Critical, u"启动失败"_s, startupFailureText(stores));
        box->setObjectName(u"startupFailure"_s);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->addButton(u"退出"_s, QMessageBox::AcceptRole);
        QObject::connect(box, &QMessageBox::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
        box->open();
        return {nullptr, box};
    }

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
    return {window, nullptr};
}

} // namespace velmora
