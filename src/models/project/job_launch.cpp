/*
 * Builds the starting forms of the launch dialogs from a stored record and the "java" tool group,
 * and turns a confirmed form into a PackageSetting. Each confirm step stores that setting as the
 * record's jobSetting and as the dialog's own setting, saves the record, then runs checks, the
 * caller's extra check and the enqueue in that order through checkAndEnqueue. Project insert and
 * update emit recordsChanged on the single ProjectRecordEvents object.
 */
#include "models/project/job_launch.h"

#include "core/text_util.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"

namespace velmora {
namespace {

using namespace Qt::StringLiterals;

LaunchOutcome checkFailed(const QString& text)
{
    return {LaunchOutcome::Kind::CheckFailed, text};
}

// The common tail of every launch: the dialog's own check, the caller's, then the queue.
LaunchOutcome checkAndEnqueue(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const QString& ownCheck,
                              const ExtraLaunchCheck& extra, const QString& refusal,
                              const std::function<void()>& beforeEnqueue = {})
{
    // The dialog's check comes first; when it fails, `extra` never runs.
    if (!ownCheck.isEmpty()) {
        return checkFailed(ownCheck);
    }
    if (extra) {
        // `extra` sees the setting just stored as jobSetting.
        if (const Result<void> passed = extra(*record, *record->jobSetting); !passed.ok()) {
            return checkFailed(passed.error());
        }
    }
    if (beforeEnqueue) {
        // Runs only once every check has passed, after the callers saved the record, so that save
        // does not include what it changes.
        beforeEnqueue();
    }
    if (!workshop.enqueue(record)) {
        // A false enqueue gives Refused with the caller's text rather than a check failure.
        return {LaunchOutcome::Kind::Refused, refusal};
    }
    return {LaunchOutcome::Kind::Queued, {}};
}

// Platforms are told apart by index; the choice is always one of the fixed platforms.
UploadPlatformPtr fixedPlatform(const UploadPlatformPtr& platform)
{
    // The stored platform is swapped for the fixed platform of the same index; null stays null.
    return platform ? uploadPlatformForIndex(platform->index) : nullptr;
}

} // namespace

namespace JobLaunch {

QList<EnvCheckResultEntityPtr> javaEntries()
{
    QList<EnvCheckResultEntityPtr> entries;
    // No group or an absent list gives an empty result; null entries are skipped.
    if (const EnvGroupEntityPtr group = EnvGroupOperator::find(u"java"_s)) {
        for (const EnvCheckResultEntityPtr& entry :
             group->envCheckResultList.value_or(QList<EnvCheckResultEntityPtr>())) {
            if (entry) {
                entries.append(entry);
            }
        }
    }
    return entries;
}

EnvCheckResultEntityPtr jdkEntryForPath(const QString& javaPath)
{
    for (const EnvCheckResultEntityPtr& entry : javaEntries()) {
        if (entry->envPath == javaPath) {
            // A copy, so the dialog can change it without touching the entry in the stored group.
            return std::make_shared<EnvCheckResultEntity>(*entry);
        }
    }
    return std::make_shared<EnvCheckResultEntity>(QString(), javaPath);
}

ActiveForm activePreset(const ProjectRecordEntity& record, const QString& presetJdkPath)
{
    // Both the activation setting and its JDK must be present; otherwise the preset path is used.
    if (record.activeSetting && record.activeSetting->jdk) {
        return {record.activeSetting->jdk};
    }
    return {std::make_shared<EnvCheckResultEntity>(QString(), presetJdkPath)};
}

PackageForm packagePreset(const ProjectRecordEntity& record)
{
    PackageForm form;
    // Starts from the activation JDK; stored packaging settings replace it even with a null JDK.
    form.jdk = record.activeSetting ? record.activeSetting->jdk : nullptr;
    if (const PackageSettingPtr& stored = record.packageSetting) {
        // Example: stored ["dev", "main"] becomes "dev\nmain".
        form.mergeBranchesText = stored->mergeBranchList.value_or(QStringList()).join(u'\n').trimmed();
        form.selectedOrder = stored->selectedOrder;
        form.selectedUploadPlatform = fixedPlatform(stored->selectedUploadPlatform);
        form.apkLocation = stored->apkLocation.value_or(QString());
        form.jdk = stored->jdk;
    }
    return form;
}

FastUploadForm fastUploadPreset(const ProjectRecordEntity& record, const QString& apkPath)
{
    FastUploadForm form;
    form.apkLocation = apkPath;
    if (record.fastUploadSetting) {
        form.selectedUploadPlatform = fixedPlatform(record.fastUploadSetting->selectedUploadPlatform);
    }
    return form;
}

QString apkLocationForOrder(const QString& order, Platform platform)
{
    const QChar separator = platform == Platform::Windows ? u'\\' : u'/';
    // join puts the separator between the five parts, so an empty last word leaves a trailing one:
    // "app/build/outputs/apk/".
    return QStringList{u"app"_s, u"build"_s, u"outputs"_s, u"apk"_s, extractFirstWordAfterAssemble(order)}.join(
        separator);
}

QStringList parseMergeBranches(const QString& text)
{
    QStringList branches;
    // Example: " a\r\n\n b " gives ["a", "b"]; trimming also removes the "\r".
    for (const QString& line : text.trimmed().split(u'\n')) {
        if (const QString branch = line.trimmed(); !branch.isEmpty()) {
            branches.append(branch);
        }
    }
    return branches;
}

LaunchOutcome confirmActive(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const ActiveForm& form,
                            const ExtraLaunchCheck& extra)
{
    // Only the JDK comes from the form; the other fields are left empty or null.
    auto setting =
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt, form.jdk);
    // A path left from an earlier fast upload would make the workshop upload instead of activating.
    record->fastUploadApkPath.reset();
    // The same setting object serves as the job's and the activation's setting.
    record->jobSetting = setting;
    record->activeSetting = setting;
    // Saved before any check, so the choice is kept even when the launch fails; the update's
    // result is not checked.
    ProjectRecordOperator::update(record);
    return checkAndEnqueue(workshop, record, {}, extra, LaunchTexts::kActiveRefused);
}

LaunchOutcome confirmPackage(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const PackageForm& form,
                             const ExtraLaunchCheck& extra)
{
    auto setting = std::make_shared<PackageSetting>(form.appUpdateLog, form.apkLocation, form.selectedOrder,
                                                    form.selectedUploadPlatform,
                                                    parseMergeBranches(form.mergeBranchesText), form.jdk);
    record->fastUploadApkPath.reset();
    record->jobSetting = setting;
    record->packageSetting = setting;
    ProjectRecordOperator::update(record);
    QString check;
    // Only the first failing check is reported: with no JDK and no platform, the text is
    // kJdkRequired.
    if (!form.jdk) {
        check = LaunchTexts::kJdkRequired;
    } else if (form.selectedOrder.value_or(QString()).isEmpty()) {
        check = LaunchTexts::kOrderRequired;
    } else if (!form.selectedUploadPlatform) {
        check = LaunchTexts::kPlatformRequired;
    }
    return checkAndEnqueue(workshop, record, check, extra, LaunchTexts::kPackageRefused);
}

LaunchOutcome confirmFastUpload(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const FastUploadForm& form,
                                const ExtraLaunchCheck& extra)
{
    // An empty update log, no command, no merge branches and no JDK.
    auto setting = std::make_shared<PackageSetting>(QString(), form.apkLocation, std::nullopt,
                                                    form.selectedUploadPlatform, std::nullopt, nullptr);
    // The earlier fastUploadApkPath is kept here; a failed check leaves it as it was.
    record->jobSetting = setting;
    record->fastUploadSetting = setting;
    ProjectRecordOperator::update(record);
    const QString check = form.selectedUploadPlatform ? QString() : LaunchTexts::kPlatformRequired;
    // The lambda captures by reference, which holds because checkAndEnqueue calls it before
    // returning.
    return checkAndEnqueue(workshop, record, check, extra, LaunchTexts::kPackageRefused,
                           [&] { record->fastUploadApkPath = form.apkLocation; });
}

} // namespace JobLaunch

bool insertProjectRecord(const QString& gitUrl, const QString& branch, const QString& projectName,
                         const std::optional<QString>& projectDesc)
{
    // The description may be absent, but when given it must not be empty.
    if (gitUrl.isEmpty() || branch.isEmpty() || projectName.isEmpty() || (projectDesc && projectDesc->isEmpty())) {
        return false;
    }
    auto record = std::make_shared<ProjectRecordEntity>(projectName, gitUrl, branch);
    record->projectDesc = projectDesc;
    // When the insert fails nothing is signalled.
    if (!ProjectRecordOperator::insert(record)) {
        return false;
    }
    Q_EMIT ProjectRecordEvents::instance().recordsChanged();
    return true;
}

bool updateProjectRecord(const ProjectRecordEntityPtr& record)
{
    const bool updated = ProjectRecordOperator::update(record);
    // Emitted even when the update found no record.
    Q_EMIT ProjectRecordEvents::instance().recordsChanged();
    return updated;
}

ProjectRecordEvents& ProjectRecordEvents::instance()
{
    // Built on the first call and kept until the program ends.
    static ProjectRecordEvents events;
    return events;
}

} // namespace velmora
