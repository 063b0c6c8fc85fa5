// Renders the window on each page into PNG files, for the documentation:
//   velmora-screenshots <output folder> [width height]
// Uses a fresh store in a temporary folder so the pictures never show a user's settings.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "app/screenshot_dialogs.h"
#include "app/screenshots/cache_files_scene.h"
#include "app/screenshots/env_scene.h"
#include "app/screenshots/project_manager_scene.h"
#include "app/screenshots/workshop_scene.h"
#include "store/store_startup.h"
#include "ui/frame/app.h"
#include "ui/frame/router.h"
#include "ui/routes/route.h"

using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        qCritical("usage: velmora-screenshots <output folder> [width height]");
        return 2;
    }
    const QString outDir = args.at(1);
    const int width = args.size() > 3 ? args.at(2).toInt() : 1280;
    const int height = args.size() > 3 ? args.at(3).toInt() : 800;
    QDir().mkpath(outDir);

    QTemporaryDir storeDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, storeDir.path());
    const velmora::StoreStartupResult stores = velmora::startStoresBlocking(storeDir.path());
    if (!stores.ok()) {
        qCritical().noquote() << stores.failedFile << stores.reason;
        return 1;
    }

    QTemporaryDir sceneDir(QDir::tempPath() + u"/velmora-demo-XXXXXX"_s);
    const QByteArray machinePath = velmora::prepareEnvScene(sceneDir.path());

    velmora::App window(velmora::statefulRouter());
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(width, height);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        return 1;
    }
    for (const velmora::PageRoute& route : window.router().routes().branches()) {
        window.router().go(route.path);
        // Let the indicator finish sliding and the page lay itself out.
        QTest::qWait(700);
        QString name = route.path.mid(1);
        if (name.isEmpty()) {
            name = u"home"_s;
        }
        const QString file = QDir(outDir).filePath(name + u".png"_s);
        if (!window.grab().save(file)) {
            qCritical().noquote() << "cannot write" << file;
            return 1;
        }
        qInfo().noquote() << file;
    }
    const bool env = velmora::shootEnvScene(window, outDir, sceneDir.path(), machinePath);
    const bool dialogs = velmora::saveDialogScreenshots(window, outDir);
    const bool projects = velmora::shootProjectManagerScene(window, outDir);
    // The workshop is worth a picture only while it works.
    const bool workshop = velmora::shootWorkshopScene(window, outDir);
    return velmora::shootCacheFilesScene(window, outDir) && workshop && dialogs && projects && env ? 0 : 1;
}
