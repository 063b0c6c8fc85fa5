#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/secret/secret_protector.h"
#include "support/temp_dir.h"
#include "ui/frame/app.h"
#include "ui/frame/startup.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

class Startup : public ::testing::Test
{
protected:
    Startup()
    {
        BoxStorage::closeAll();
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_keys.filePath(u"secret.key"_s));
    }
    ~Startup() override
    {
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
    }

    // Closes the failure dialog the way a user would and returns the event loop's exit code.
    static int exitCodeAfterClosing(QMessageBox* box)
    {
        QTimer::singleShot(0, box, [box] { QTest::mouseClick(box->buttons().constFirst(), Qt::LeftButton); });
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(99); });
        return QApplication::exec();
    }

    test::TempDir m_keys;
    test::TempDir m_cache;
};

TEST_F(Startup, FirstStartOpensTheWindowOverEmptyStores)
{
    const QString folder = m_cache.filePath(u"velmora"_s);
    QDir().mkpath(folder);
    const StartupOutcome outcome = startApplication(folder);
    ASSERT_FALSE(outcome.window.isNull());
    EXPECT_TRUE(outcome.failure.isNull());
    EXPECT_TRUE(outcome.window->isVisible());
    EXPECT_TRUE(outcome.window->isPreventClose());
    EXPECT_FALSE(outcome.window->isMaximized() || outcome.window->isMinimized() || outcome.window->isFullScreen());
    // A plain window, neither a tool window nor a dialog, so it keeps its task bar button.
    EXPECT_EQ(outcome.window->windowType(), Qt::Window);
    EXPECT_TRUE(outcome.window->windowFlags().testFlag(Qt::FramelessWindowHint));
    for (const QString& box : {u"envconfigdbv2"_s, u"projectrecorddbv2"_s, u"envgroupdb"_s}) {
        EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath(box + kBoxFileExtension))) << box.toStdString();
    }
    delete outcome.window;
}

TEST_F(Startup, AStoreHeldByAnotherRunningVelmoraIsNamedInADialog)
{
    // The real program, started first, holds the stores of this cache folder.
    QProcess other;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"XDG_CACHE_HOME"_s, m_cache.path());
    env.insert(u"HOME"_s, m_cache.path());
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    other.setProcessEnvironment(env);
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral(VELMORA_BINARY_DIR "/src/app/velmora"), {});
    ASSERT_TRUE(other.waitForStarted(10000)) << other.errorString().toStdString();
    const QString folder = m_cache.filePath(u"velmora"_s);
    // The last store is created only after the first ones are held.
    ASSERT_TRUE(QTest::qWaitFor(
        [&folder] { return QFileInfo::exists(QDir(folder).filePath(u"envgroupdb"_s + kBoxFileExtension)); }, 20000));

    const StartupOutcome outcome = startApplication(folder);
    EXPECT_TRUE(outcome.window.isNull());
    ASSERT_FALSE(outcome.failure.isNull());
    EXPECT_TRUE(outcome.failure->isVisible());
    const QString text = outcome.failure->text();
    EXPECT_TRUE(text.contains(u"envconfigdbv2"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"另一个进程"_s)) << text.toStdString();
    EXPECT_EQ(exitCodeAfterClosing(outcome.failure), 1);

    other.kill();
    EXPECT_TRUE(other.waitForFinished(10000));
}

TEST_F(Startup, AnUnreadableStoreIsNamedInADialog)
{
    const QString folder = m_cache.filePath(u"velmora"_s);
    // A folder where the project store's file belongs: no process can open it as a file, root neither.
    ASSERT_TRUE(QDir().mkpath(QDir(folder).filePath(u"projectrecorddbv2"_s + kBoxFileExtension)));
    const StartupOutcome outcome = startApplication(folder);
    EXPECT_TRUE(outcome.window.isNull());
    ASSERT_FALSE(outcome.failure.isNull());
    const QString text = outcome.failure->text();
    EXPECT_TRUE(text.contains(u"projectrecorddbv2"_s)) << text.toStdString();
    EXPECT_TRUE(text.contains(u"原因："_s));
    EXPECT_EQ(exitCodeAfterClosing(outcome.failure), 1);
}

} // namespace
} // namespace velmora
