/*
 * Sets up fake tools before the window exists and later photographs the environment page.
 * prepareEnvScene writes a shell script for each entry of stands() under root, each printing its
 * canned version text, puts their folders ahead of PATH, moves the config folder below root and
 * stores java and workspace settings. shootEnvScene, given the PATH that was replaced, waits until
 * every tool card has searched and checked its candidates, offers the page an Android SDK folder
 * without platform-tools and grabs the window.
 */
#include "app/screenshots/env_scene.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include "models/env/env_tool_group.h"
#include "store/env_config/env_config_operator.h"
#include "ui/env/env_page.h"
#include "ui/frame/app.h"
#include "ui/frame/router.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// A fake tool: its path below root and the text its script prints on any call.
struct Stand
{
    QString relative;
    QByteArray output;
};

// Built on the first call and shared afterwards.
const QList<Stand>& stands()
{
    static const QList<Stand> list{
        {u"jdk-17.0.9/bin/java"_s, "openjdk 17.0.9 2023-10-17\nOpenJDK Runtime Environment Temurin-17.0.9+9 (build "
                                   "17.0.9+9)\nOpenJDK 64-Bit Server VM Temurin-17.0.9+9 (build 17.0.9+9, mixed mode, "
                                   "sharing)"},
        {u"jdk-21.0.1/bin/java"_s, "openjdk 21.0.1 2023-10-17 LTS\nOpenJDK Runtime Environment Temurin-21.0.1+12 "
                                   "(build 21.0.1+12-LTS)\nOpenJDK 64-Bit Server VM Temurin-21.0.1+12 (build "
                                   "21.0.1+12-LTS, mixed mode, sharing)"},
        {u"git/bin/git"_s, "git version 2.43.0"},
        {u"flutter/bin/git"_s, "git version 2.30.1"},
        {u"flutter/bin/flutter"_s, "Flutter 3.16.5 • channel stable • https://github.com/flutter/flutter.git\n"
                                   "Framework • revision 78666c8dc5 (3 weeks ago) • 2023-12-19 16:14:14 -0800\n"
                                   "Engine • revision 3f3e560236\nTools • Dart 3.2.3 • DevTools 2.28.4"},
        {u"android-sdk/platform-tools/adb"_s, "Android Debug Bridge version 1.0.41\nVersion 34.0.5-10900879"},
    };
    return list;
}

bool writeStand(const QString& path, const QByteArray& output)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The quoted 'EOF' marker stops the shell from expanding anything in the output, so the
    // version text comes out exactly as written.
    QByteArray script = "#!/bin/sh\ncat <<'EOF'\n" + output + "\nEOF\n";
    file.write(script);
    file.close();
    // Execute bits for owner and group let the page run the script; false when the permissions
    // cannot be set.
    return file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeGroup);
}

} // namespace

QByteArray prepareEnvScene(const QString& root)
{
    const QByteArray previousPath = qgetenv("PATH");
    QStringList folders;
    // Folders keep the order of stands() without repeats: the two JDK bin folders, git/bin,
    // flutter/bin (shared by two scripts) and platform-tools, five in all, so a lookup of java
    // finds the 17.0.9 one first.
    for (const Stand& stand : stands()) {
        const QString path = root + u'/' + stand.relative;
        writeStand(path, stand.output);
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) {
            folders.append(folder);
        }
    }
    // The machine's own tools stay reachable behind the stand-ins.
    folders.append(qEnvironmentVariable("PATH"));
    qputenv("PATH", folders.join(QDir::listSeparator()).toLocal8Bit());
    // Set before the inserts below so the settings they write land under root, not in the user's
    // own config.
    qputenv("XDG_CONFIG_HOME", (root + u"/config"_s).toLocal8Bit());
    EnvConfigOperator::insertOrUpdate(EnvKeys::envJavaKey, root + u"/jdk-17.0.9/bin/java"_s);
    EnvConfigOperator::insertOrUpdate(EnvKeys::envWorkspaceRootKey, root + u"/workspace"_s);
    // An SDK folder that lacks platform-tools, for the refusal.
    for (const QString& part : {u"build-tools/34.0.0"_s, u"platforms/android-34"_s}) {
        QDir().mkpath(root + u"/Android/Sdk/"_s + part);
    }
    return previousPath;
}

bool shootEnvScene(App& window, const QString& outDir, const QString& root, const QByteArray& previousPath)
{
    // The destructor of this local puts PATH back on every return, the early false ones included.
    const struct RestorePath
    {
        QByteArray value;
        ~RestorePath() { qputenv("PATH", value); }
    } restore{previousPath};
    window.router().go(u"/env"_s);
    auto* page = window.findChild<EnvPage*>();
    if (page == nullptr) {
        return false;
    }
    // Settled means each card has started and finished its search and none of its candidates is
    // still being checked; polled for up to 20 seconds.
    const bool settled = QTest::qWaitFor(
        [page] {
            for (const EnvGroupCard* card : page->cards()) {
                const EnvToolGroup& group = card->group();
                if (!group.searchStarted() || group.searching()) {
                    return false;
                }
                for (const QString& path : group.candidates()) {
                    if (group.checkRunning(path)) {
                        return false;
                    }
                }
            }
            return true;
        },
        20000);
    if (!settled) {
        qCritical("the environment page did not settle");
        return false;
    }
    // The folder made by prepareEnvScene has build-tools and platforms but no platform-tools, so
    // this is the choice the page refuses.
    page->_androidSdkChoose(root + u"/Android/Sdk"_s);
    // The info bar slides in; the rings of the tiles have stopped.
    QTest::qWait(600);
    const QString file = QDir(outDir).filePath(u"env.png"_s);
    if (!window.grab().save(file)) {
        qCritical().noquote() << "cannot write" << file;
        return false;
    }
    qInfo().noquote() << file;
    return true;
}

} // namespace velmora
