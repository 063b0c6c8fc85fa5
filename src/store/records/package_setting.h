#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "store/box/box_value.h"
#include "store/records/env_check_result_entity.h"
#include "store/records/upload_platform.h"

namespace velmora {

// The settings of one job as entered in a job-launch dialog. An activation fills only jdk; a
// packaging job fills all six; a fast upload fills appUpdateLog (empty), apkLocation and the platform.
class PackageSetting final : public BoxRecord
{
public:
    PackageSetting() = default;
    PackageSetting(std::optional<QString> appUpdateLog, std::optional<QString> apkLocation,
                   std::optional<QString> selectedOrder, UploadPlatformPtr selectedUploadPlatform,
                   std::optional<QStringList> mergeBranchList, EnvCheckResultEntityPtr jdk)
        : appUpdateLog(std::move(appUpdateLog)), apkLocation(std::move(apkLocation)),
          selectedOrder(std::move(selectedOrder)), selectedUploadPlatform(std::move(selectedUploadPlatform)),
          mergeBranchList(std::move(mergeBranchList)), jdk(std::move(jdk))
    {}
    PackageSetting(const PackageSetting&) = default;
    PackageSetting& operator=(const PackageSetting&) = default;

    // Each branch to merge followed by a line break, joined and trimmed; empty when there are none.
    QString mergedList() const;

    std::optional<QString> appUpdateLog;
    std::optional<QString> apkLocation;
    std::optional<QString> selectedOrder;
    UploadPlatformPtr selectedUploadPlatform;
    std::optional<QStringList> mergeBranchList;
    EnvCheckResultEntityPtr jdk;
};

using PackageSettingPtr = std::shared_ptr<PackageSetting>;

} // namespace velmora
