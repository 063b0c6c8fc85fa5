/*
 * Runs one APK install from a single button: listing devices, an optional device menu, then the
 * install. A click calls start, which disables the button and awaits the device list. A failed
 * listing goes to report, exactly one device goes straight to installOn, and any other count goes
 * to offerChoice's popup. installOn, the menu's aboutToHide handler and report all change the
 * button's text and enabled state. report always restores the idle text, re-enables the button,
 * shows a toast and emits finished.
 */
#include "ui/comm/device_install_button.h"

#include <QMenu>

#include <QCoro/QCoroTask>

#include "models/toast/toast_util.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QString kIdleText = u"安装到设备"_s;

} // namespace

DeviceInstallButton::DeviceInstallButton(QString apkPath, QWidget* parent)
    : QPushButton(kIdleText, parent), m_apkPath(std::move(apkPath))
{
    setObjectName(u"installButton"_s);
    setFont(appFont(15));
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_apkPath);
    setStyleSheet(u"QPushButton { background: #107c10; color: white; border: none; border-radius: 5px;"
                  " padding: 7px 18px; } QPushButton:hover { background: #168a16; }"
                  " QPushButton:pressed { background: #0b5a0b; } QPushButton:disabled { background: #8fbf8f; }"_s);
    // The button is disabled while work runs, so start cannot be re-entered until report or the
    // menu's hide handler re-enables it.
    connect(this, &QPushButton::clicked, this, &DeviceInstallButton::start);
}

void DeviceInstallButton::start()
{
    setEnabled(false);
    setText(u"查找设备..."_s);
    // The card may be closed while adb works: the answer then reaches nobody.
    QCoro::connect(DeviceInstall::listDevices(), this, [this](const Result<QList<AdbDevice>>& devices) {
        if (!devices) {
            report(false, devices.error());
        } else if (devices->size() == 1) {
            installOn(devices->first());
        } else {
            // A successful but empty list also lands here, which gives a menu holding only its
            // disabled heading.
            offerChoice(*devices);
        }
    });
}

void DeviceInstallButton::offerChoice(const QList<AdbDevice>& devices)
{
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"deviceMenu"_s);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    auto* heading = m_menu->addAction(u"选择要安装的设备"_s);
    heading->setEnabled(false);
    m_menu->addSeparator();
    for (const AdbDevice& device : devices) {
        // The device is captured by value, so each action keeps its own copy after the list passed
        // in is gone.
        connect(m_menu->addAction(device.label()), &QAction::triggered, this, [this, device] { installOn(device); });
    }
    // Closing the menu without a choice gives the button back.
    // (A chosen device's install starts right after and takes the button again.)
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        // Cleared so deviceMenu() reports null once the menu hides; the menu deletes itself
        // because WA_DeleteOnClose is set.
        m_menu = nullptr;
        setText(kIdleText);
        setEnabled(true);
    });
    setText(u"选择设备..."_s);
    // The menu is placed at the button's bottom-left corner, mapped to screen coordinates.
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void DeviceInstallButton::installOn(const AdbDevice& device)
{
    setEnabled(false);
    setText(u"安装中..."_s);
    QCoro::connect(DeviceInstall::install(device, m_apkPath), this, [this](const Result<QString>& result) {
        // On success the toast shows the text the install returned, otherwise its error.
        report(result.ok(), result.ok() ? result.value() : result.error());
    });
}

void DeviceInstallButton::report(bool success, const QString& text)
{
    setText(kIdleText);
    setEnabled(true);
    ToastUtil::showPrettyToast(text, success);
    Q_EMIT finished(success, text);
}

} // namespace velmora
