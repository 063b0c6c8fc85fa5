#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "models/app_info/my_app_info.h"
#include "services/pgy/pgy_entity.h"
#include "store/records/upload_platform.h"

namespace velmora {

// The running job's values and the texts the workshop page shows for it. A job fills them; the end
// of every job replaces the whole value with a fresh one.
struct JobState
{
    QString projectNameText;
    QString gitUrlText;
    QString branchText;
    QString projectPathText;
    QString appDescText;
    QString updateLogText;
    QString gitLogText;
    QString assembleOrderText;
    QString javaHomeText;
    QString apkLocationText;
    QString uploadPlatformText;

    std::optional<QString> jobAssembleOrder = QString();
    UploadPlatformPtr jobUploadPlatform;
    // Set for a fast upload only: the object keys that earlier failed uploads of the same APK used,
    // newest first. Their bytes may have arrived although the upload was reported as failed.
    std::optional<QStringList> earlierObjectKeys;
    // The same for Pgyer: the build keys that earlier failed uploads of the same APK were given.
    std::optional<QStringList> earlierPgyKeys;
};

// What jobs leave behind: kept when a job ends, until the next job overwrites it (the page shows the
// last build result; a packaging dialog offers the last found tasks).
struct JobOutputs
{
    QStringList foundAssembleOrders;
    std::optional<QString> apkToUpload;
    std::optional<QString> zorbeDownloadUrl;
    std::optional<PgyEntity> pgyEntity;
    // Set when a fast upload found an earlier upload of its APK published: the service's answer,
    // which stands in for both sending the file and waiting for its publication.
    std::optional<ReleaseResultEntity> reusedPgyRelease;
    std::optional<MyAppInfo> jobAppInfo;
};

} // namespace velmora
