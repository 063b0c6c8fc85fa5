/*
 * Tests the install button on HistoryCard against AdbStandIn, which sets the device list, the
 * output of install or a failure, and records every argument list adb is run with. A press
 * disables the button and runs adb. It ends either in a toast captured by listen() or, with
 * several devices, in a menu to choose from. The cases check the device names shown, the exact
 * install arguments and the text of each failure toast.
 */
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "models/app_info/my_app_info.h"
#include "models/toast/toast_util.h"
#include "support/adb_install_fixture.h"
#include "ui/comm/device_install_button.h"
#include "ui/comm/history_card.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// Lines in the long device listing format; the shown name is the model field with underscores
// turned to spaces, followed by the serial in parentheses, so model:Pixel_7 gives "Pixel 7
// (R58M12ABC)".
const QString kPixel = u"R58M12ABC      device usb:1-1 product:panther model:Pixel_7 device:panther transport_id:3"_s;
const QString kEmulator = u"emulator-5554  device product:sdk_phone64 model:sdk_phone transport_id:1"_s;

class DeviceInstallCard : public AdbInstallTest
{
protected:
    // A finished fast upload of m_apk, recorded after the file was written.
    JobHistoryEntityPtr uploadEntry() const
    {
        MyAppInfo info;
        info.buildName = u"Demo"_s;
        return std::make_shared<JobHistoryEntity>(
            true, info.toJsonString(), QDateTime::currentMSecsSinceEpoch() + 5000, true,
            std::make_shared<PackageSetting>(QString(), m_apk, std::nullopt, nullptr, std::nullopt, nullptr),
            std::nullopt, u"上传"_s);
    }

    // Presses the card's button and waits for the toast; the choice, when offered, is left open.
    void press(HistoryCard& card)
    {
        // The spy exists before the click so a quick finish is caught; the wait ends on finished
        // or on the device menu shown for several devices.
        QSignalSpy finished(card.installButton(), &DeviceInstallButton::finished);
        card.installButton()->click();
        EXPECT_FALSE(card.installButton()->isEnabled()) << "busy while adb works";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty() || card.installButton()->deviceMenu(); }, 20000));
    }

    // m_context is the receiver of the toast connection and is declared after m_toasts, so it is
    // destroyed first and the connection ends before the list it appends to.
    ProjectRecordEntityPtr m_record =
        std::make_shared<ProjectRecordEntity>(u"演示项目"_s, u"https://git.example.invalid/demo.git"_s, u"main"_s);
    QList<QVariantList> m_toasts;
    QObject m_context;

    void listen()
    {
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &m_context,
                         [this](const QString& text, bool success) {
                             // Each toast is stored as its text and success flag so whole lists
                             // can be compared exactly.
                             m_toasts.append({text, success});
                         });
    }
};

TEST_F(DeviceInstallCard, OneDeviceInstallsAtOnceAndSeveralAreOffered)
{
    listen();
    AdbStandIn adb;
    adb.setDevices({kPixel});
    adb.apply();
    HistoryCard card(m_record, uploadEntry(), false);
    ASSERT_NE(card.installButton(), nullptr);
    EXPECT_EQ(card.installButton()->text(), u"安装到设备"_s);

    press(card);
    ASSERT_EQ(m_toasts, (QList<QVariantList>{{u"已安装到 Pixel 7 (R58M12ABC): app-release.apk"_s, true}}));
    // A single device installs at once with "-s <serial> install -r <apk>", where -r lets adb
    // replace an installed copy.
    EXPECT_EQ(adb.calls().last(), (QStringList{u"-s"_s, u"R58M12ABC"_s, u"install"_s, u"-r"_s, m_apk}));
    EXPECT_TRUE(card.installButton()->isEnabled());

    // Two devices: nothing is installed until one is chosen.
    adb.setDevices({kPixel, kEmulator});
    // With two devices the press ends on the menu and no toast; offered collects only the enabled
    // entries that are not separators.
    adb.apply();
    m_toasts.clear();
    press(card);
    QMenu* menu = card.installButton()->deviceMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(m_toasts.isEmpty());
    QStringList offered;
    QAction* emulator = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isEnabled() && !action->isSeparator()) {
            offered.append(action->text());
            if (action->text().contains(u"emulator-5554"_s)) {
                emulator = action;
            }
        }
    }
    EXPECT_EQ(offered, (QStringList{u"Pixel 7 (R58M12ABC)"_s, u"sdk phone (emulator-5554)"_s}));
    ASSERT_NE(emulator, nullptr);
    // The calls are counted before the choice, so mid(before) shows that picking the emulator
    // makes exactly one more adb call, the install on its serial.
    const qsizetype before = adb.calls().size();
    menu->hide();
    emulator->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_toasts.isEmpty(); }, 20000));
    EXPECT_EQ(m_toasts.first(), (QVariantList{u"已安装到 sdk phone (emulator-5554): app-release.apk"_s, true}));
    EXPECT_EQ(adb.calls().mid(before),
              (QList<QStringList>{{u"-s"_s, u"emulator-5554"_s, u"install"_s, u"-r"_s, m_apk}}));
}

TEST_F(DeviceInstallCard, FailuresAreToastedWithTheirText)
{
    listen();
    const struct
    {
        const char* name;
        std::function<void(AdbStandIn&)> arrange;
        QString toast;
    } cases[] = {
        {"no device", [](AdbStandIn& adb) { adb.setDevices({}); }, u"未发现已连接的设备"_s},
        {"adb failing", [](AdbStandIn& adb) { adb.failWith(u"cannot connect to daemon"_s); },
         u"adb 执行失败: cannot connect to daemon"_s},
        {"install refused",
         [](AdbStandIn& adb) {
             adb.setDevices({kPixel});
             adb.installPrints(u"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]"_s);
         },
         u"安装到 Pixel 7 (R58M12ABC) 失败: Performing Streamed Install\nFailure [INSTALL_FAILED_INSUFFICIENT_STORAGE]"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AdbStandIn adb;
        c.arrange(adb);
        adb.apply();
        m_toasts.clear();
        HistoryCard card(m_record, uploadEntry(), false);
        ASSERT_NE(card.installButton(), nullptr);
        press(card);
        EXPECT_EQ(m_toasts, (QList<QVariantList>{{c.toast, false}}));
        EXPECT_TRUE(card.installButton()->isEnabled());
    }

    // Without the APK on disk there is nothing to install.
    ASSERT_TRUE(QFile::remove(m_apk));
    EXPECT_EQ(HistoryCard(m_record, uploadEntry(), false).installButton(), nullptr);
}

} // namespace
} // namespace velmora::test
