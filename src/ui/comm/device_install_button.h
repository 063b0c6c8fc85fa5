#pragma once

#include <QPushButton>
#include <QString>

#include "models/device/device_install.h"

class QMenu;

namespace velmora {

// "安装到设备" for one built APK: asks adb for the connected devices, installs right away on the only
// one or offers the choice in a menu when there are several, and reports every outcome in a toast.
// Disabled while adb works.
class DeviceInstallButton final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceInstallButton)

public:
    explicit DeviceInstallButton(QString apkPath, QWidget* parent = nullptr);

    const QString& apkPath() const { return m_apkPath; }
    // The device choice while it is open, else null.
    QMenu* deviceMenu() const { return m_menu; }

Q_SIGNALS:
    // An install ended (also a failed listing), with the toast's text.
    void finished(bool success, const QString& text);

private:
    void start();
    void offerChoice(const QList<AdbDevice>& devices);
    void installOn(const AdbDevice& device);
    void report(bool success, const QString& text);

    QString m_apkPath;
    QMenu* m_menu = nullptr;
};

} // namespace velmora
