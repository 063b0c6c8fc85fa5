#include <QApplication>
#include <QDebug>
#include <QMessageBox>

#include "services/zorbe/zorbe_client.h"
#include "store/store_startup.h"
#include "ui/frame/app.h"
#include "ui/routes/route.h"
#include "ui/theme/app_theme.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The stores could not be opened: say which file and why, instead of leaving without a word.
void reportStartupFailure(const velmora::StoreStartupResult& result)
{
    QString text = u"Velmora 无法启动：数据文件打不开。"_s;
    if (!result.failedFile.isEmpty()) {
        text += u"\n\n文件：%1"_s.arg(result.failedFile);
    }
    text += u"\n原因：%1"_s.arg(result.reason);
    text += u"\n\n如果另一个 Velmora 正在运行，请先关闭它再试。"_s;
    QMessageBox box(QMessageBox::Critical, u"启动失败"_s, text);
    box.addButton(u"退出"_s, QMessageBox::AcceptRole);
    box.exec();
}

} // namespace

int main(int argc, char** argv)
{
    // 1. The toolkit first, so platform services answer before the first frame.
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"velmora"_s);
    QApplication::setOrganizationName(u"velmora"_s);
    velmora::applyAppFonts(app);

    // 2-6. The cache folder ("saveDb->"), the record adapters and the three stores.
    const velmora::StoreStartupResult stores = velmora::startStoresBlocking(velmora::defaultStoreDirectory());
    if (!stores.ok()) {
        qWarning().noquote() << u"start-up failed:"_s << stores.failedFile << stores.reason;
        reportStartupFailure(stores);
        return 1;
    }

    // 7. The object-storage credentials (absent keys load as empty texts).
    velmora::ZorbeClient::loadCredentials();

    // 8-10. The theme reads the system accent colour when the window makes it; the frameless window
    // draws its own title bar and caption buttons, and asks before it closes.
    auto* window = new velmora::App(velmora::statefulRouter());
    window->resize(1280, 800);
    window->setPreventClose(true);
    window->showNormal();
    window->raise();
    window->activateWindow();
    return QApplication::exec();
}
