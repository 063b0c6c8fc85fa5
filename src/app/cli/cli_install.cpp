/*
 * Runs the install command after withProject has found the stored project. It picks the newest
 * built APK still on disk, lists the adb devices, chooses one and installs the APK. Each
 * asynchronous DeviceInstall step is awaited in place on a nested event loop, so the command
 * returns its exit code directly.
 */
#include "app/cli/cli_install.h"

#include <QEventLoop>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/cli/cli_commands.h"
#include "models/device/device_install.h"

namespace velmora::cli {
namespace {

using namespace Qt::StringLiterals;

// Runs the task on a local event loop until it ends.
template <typename T> T awaitTask(QCoro::Task<T> task)
{
    // std::optional is used so T need not be default-constructible; it is filled only by the
    // completion callback.
    std::optional<T> result;
    QEventLoop loop;
    QCoro::connect(std::move(task), &loop, [&](T value) {
        result.emplace(std::move(value));
        loop.quit();
    });
    // If the task already finished, the callback has called quit before exec. A quit that comes
    // before exec does not stop a later exec, so entering the loop then would block for good.
    if (!result) {
        loop.exec();
    }
    return std::move(*result);
}

} // namespace

int runInstall(const QStringList& words, CliOutput& out)
{
    return withProject(u"install"_s, words, out, [&](const ParsedArgs& args, const ProjectRecordEntityPtr& record) {
        // With no built APK on disk, the command is refused with exit code 2 before adb is
        // touched.
        const std::optional<QString> apk = DeviceInstall::newestBuiltApk(*record);
        if (!apk) {
            return refuse(out,
                          u"没有可安装的apk: 项目构建出的apk已不在磁盘上: %1 %2"_s.arg(record->gitUrl, record->branch));
        }
        const Result<QList<AdbDevice>> devices = awaitTask(DeviceInstall::listDevices());
        // A failure to list devices prints adb's error and gives exit code 1.
        if (!devices) {
            out.errorLine(devices.error());
            return kExitFailed;
        }
        std::optional<AdbDevice> target;
        if (const std::optional<QString> serial = args.option(u"serial"_s)) {
            // The loop does not stop at a match, so if two devices share the serial, the last one
            // wins.
            for (const AdbDevice& device : *devices) {
                if (device.serial == *serial) {
                    target = device;
                }
            }
            if (!target) {
                out.errorLine(u"设备未连接: "_s + *serial);
                return kExitFailed;
            }
        } else if (devices->size() == 1) {
            target = devices->first();
        } else {
            // Several devices are refused with exit code 2, listing each device's label so the
            // user can pick one with --serial.
            QStringList serials;
            for (const AdbDevice& device : *devices) {
                serials.append(device.label());
            }
            return refuse(out, u"发现多个设备, 请用 --serial 选择: "_s + serials.join(u", "_s));
        }
        // The target is announced before the install starts, so the line appears even if the
        // install then fails.
        out.line(u"安装 "_s + *apk + u" 到 "_s + target->label());
        const Result<QString> installed = awaitTask(DeviceInstall::install(*target, *apk));
        if (!installed) {
            out.errorLine(installed.error());
            return kExitFailed;
        }
        out.line(installed.value());
        return kExitOk;
    });
}

} // namespace velmora::cli
