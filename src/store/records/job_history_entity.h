#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "store/box/box_value.h"
#include "store/records/package_setting.h"
#include "store/records/stage_record_entity.h"

namespace velmora {

// One finished job of a project. projectName, gitUrl and branch live in memory only: the cross-project
// history listings fill them so that an entry can find its project again.
class JobHistoryEntity final : public BoxRecord
{
public:
    JobHistoryEntity() = default;
    JobHistoryEntity(std::optional<bool> success, std::optional<QString> jobResult,
                     std::optional<std::int64_t> buildTime, std::optional<bool> hasRead,
                     PackageSettingPtr jobSetting = nullptr,
                     std::optional<QList<StageRecordEntityPtr>> stageRecordList = std::nullopt,
                     std::optional<QString> jobType = std::nullopt, QString projectName = {}, QString gitUrl = {},
                     QString branch = {})
        : success(success), jobResult(std::move(jobResult)), buildTime(buildTime), hasRead(hasRead),
          jobSetting(std::move(jobSetting)), stageRecordList(std::move(stageRecordList)), jobType(std::move(jobType)),
          projectName(std::move(projectName)), gitUrl(std::move(gitUrl)), branch(std::move(branch))
    {}
    JobHistoryEntity(const JobHistoryEntity&) = default;
    JobHistoryEntity& operator=(const JobHistoryEntity&) = default;

    bool isRead() const { return hasRead.value_or(false); }

    std::optional<bool> success;
    std::optional<QString> jobResult;
    // Milliseconds since 1970-01-01 UTC.
    std::optional<std::int64_t> buildTime;
    // Absent counts as unread.
    std::optional<bool> hasRead;
    PackageSettingPtr jobSetting;
    std::optional<QList<StageRecordEntityPtr>> stageRecordList;
    // "激活", "打包" or "上传".
    std::optional<QString> jobType;

    // In memory only.
    QString projectName;
    QString gitUrl;
    QString branch;
};

using JobHistoryEntityPtr = std::shared_ptr<JobHistoryEntity>;

} // namespace velmora
