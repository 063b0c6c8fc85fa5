#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <memory>
#include <optional>

#include "store/box/box_value.h"
#include "store/records/job_history_entity.h"
#include "store/records/package_setting.h"

namespace velmora {

// One Android project. Its identity is gitUrl together with branch; nothing else counts.
// Records handed out by the project store are shared: callers change fields in place and then call
// ProjectRecordOperator::update to write them back.
class ProjectRecordEntity final : public BoxRecord
{
public:
    ProjectRecordEntity() = default;
    ProjectRecordEntity(QString projectName, QString gitUrl, QString branch, bool preCheckOk = false,
                        std::optional<QStringList> reservedList = std::nullopt,
                        std::optional<QStringList> jobResultList = std::nullopt, std::optional<bool> jobRunning = false,
                        std::optional<QString> projectDesc = std::nullopt, PackageSettingPtr activeSetting = nullptr,
                        PackageSettingPtr packageSetting = nullptr, PackageSettingPtr fastUploadSetting = nullptr,
                        std::optional<QString> assembleOrdersStr = std::nullopt,
                        std::optional<QList<JobHistoryEntityPtr>> jobHistoryList = std::nullopt,
                        PackageSettingPtr jobSetting = nullptr, std::optional<QString> fastUploadApkPath = std::nullopt)
        : projectName(std::move(projectName)), gitUrl(std::move(gitUrl)), branch(std::move(branch)),
          preCheckOk(preCheckOk), reservedList(std::move(reservedList)), jobResultList(std::move(jobResultList)),
          jobRunning(jobRunning), projectDesc(std::move(projectDesc)), activeSetting(std::move(activeSetting)),
          packageSetting(std::move(packageSetting)), fastUploadSetting(std::move(fastUploadSetting)),
          assembleOrdersStr(std::move(assembleOrdersStr)), jobHistoryList(std::move(jobHistoryList)),
          jobSetting(std::move(jobSetting)), fastUploadApkPath(std::move(fastUploadApkPath))
    {}
    ProjectRecordEntity(const ProjectRecordEntity&) = default;
    ProjectRecordEntity& operator=(const ProjectRecordEntity&) = default;

    bool operator==(const ProjectRecordEntity& other) const { return gitUrl == other.gitUrl && branch == other.branch; }
    bool sameProject(const QString& otherGitUrl, const QString& otherBranch) const
    {
        return gitUrl == otherGitUrl && branch == otherBranch;
    }

    // projectName " \n " gitUrl " \n  " branch.
    QString toString() const;

    // Entries of jobHistoryList that are not marked read; 0 without a history.
    int getUnReadHisCount() const;
    // The lines of assembleOrdersStr, trimmed, without zero-length parts; empty when absent.
    QStringList strArrToList() const;
    // The assemble tasks offered to the user: those with the most capital letters, unless that drops
    // more than half of them.
    QStringList assembleOrderList() const;

    static int countUppercaseLetters(const QString& text);
    static int findMaxWords(const QStringList& list);

    QString projectName;
    QString gitUrl;
    QString branch;
    bool preCheckOk = false;
    // Never set by the application; kept as read.
    std::optional<QStringList> reservedList;
    std::optional<QStringList> jobResultList;
    std::optional<bool> jobRunning = false;
    std::optional<QString> projectDesc;
    PackageSettingPtr activeSetting;
    PackageSettingPtr packageSetting;
    PackageSettingPtr fastUploadSetting;
    // Each task name followed by "\n".
    std::optional<QString> assembleOrdersStr;
    // Oldest first.
    std::optional<QList<JobHistoryEntityPtr>> jobHistoryList;

    // In memory only: the settings of the job being queued or run, and the APK of a queued fast upload
    // (non-empty means the next job of this project is a fast upload).
    PackageSettingPtr jobSetting;
    std::optional<QString> fastUploadApkPath;
};

inline std::size_t qHash(const ProjectRecordEntity& record, std::size_t seed = 0) noexcept
{
    return qHash(record.branch, seed) ^ qHash(record.gitUrl, seed);
}

using ProjectRecordEntityPtr = std::shared_ptr<ProjectRecordEntity>;

} // namespace velmora
