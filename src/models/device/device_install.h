#pragma once

#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "store/records/job_history_entity.h"
#include "store/records/project_record_entity.h"
#include "store/result.h"

namespace velmora {

// A device that adb lists as ready ("device" state).
struct AdbDevice
{
    QString serial;
    // The "model:" of `adb devices -l`, underscores shown as blanks; empty when adb gave none.
    QString model;

    // "model (serial)", or the serial alone.
    QString label() const;
    bool operator==(const AdbDevice&) const = default;
};

// Putting a built APK on a connected device with the adb of the environment settings ("envAdbKey").
// Commands run outside the command registry: stopping a timed-out job does not stop an install.
namespace DeviceInstall {

inline const QString kNoDevice = QStringLiteral("未发现已连接的设备");

// The ready devices of `adb devices -l` output, in adb's order; devices in another state
// (unauthorized, offline) cannot take an install and are left out.
QList<AdbDevice> parseDevices(const QString& output);

// The devices adb sees. Fails with a text when no adb is set, when adb cannot be started or fails
// (its output), and with kNoDevice when no device is ready.
QCoro::Task<Result<QList<AdbDevice>>> listDevices();

// `adb -s <serial> install -r <apk>`: the success text, or the failure with adb's output. adb versions
// that end with code 0 after "Failure [...]" count as failed.
QCoro::Task<Result<QString>> install(AdbDevice device, QString apkPath);

// The APK a history entry built, while it is still on disk and not replaced by a later build: for a
// finished packaging or upload the file its settings point at; for a failed one the APK its failure
// text names in brackets (the upload failed, the build did not). Activations have none.
std::optional<QString> builtApk(const ProjectRecordEntity& record, const JobHistoryEntity& entry);

// builtApk of the newest entry of the project's history that has one.
std::optional<QString> newestBuiltApk(const ProjectRecordEntity& record);

} // namespace DeviceInstall

} // namespace velmora
