#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/command_platform.h"
#include "store/records/env_check_result_entity.h"
#include "store/records/package_setting.h"
#include "store/records/project_record_entity.h"
#include "store/records/upload_platform.h"
#include "store/result.h"

namespace velmora {

class WorkShopVm;

// The "确定" steps of the job-launch dialogs (activation, packaging, fast upload) and of the project
// create and edit dialogs, written once so that the dialogs and velmora-cli do exactly the same.
//
// Main thread only; the stores must be open. Nothing here shows anything: a launch gives back how it
// ended and the caller shows it — a check text in the dialog's error line (the dialog stays open), a
// refusal text as a toast after the dialog closed.

// Texts of the launch steps, byte for byte what the user sees.
namespace LaunchTexts {
inline const QString kActiveRefused = QStringLiteral("激活任务入列失败,发现重复任务");
inline const QString kPackageRefused = QStringLiteral("打包任务入列失败,发现重复任务");
inline const QString kJdkRequired = QStringLiteral("jdk必必须指定");
inline const QString kOrderRequired = QStringLiteral("打包命令必须选择");
inline const QString kPlatformRequired = QStringLiteral("上传方式必须选择");
// The create dialog's toast when the project exists already (with its trailing blank).
inline const QString kDuplicateProject = QStringLiteral("已存在相同项目, 请检查现有项目列表 ");
} // namespace LaunchTexts

// How one press of "确定" in a job-launch dialog ended.
struct LaunchOutcome
{
    enum class Kind
    {
        // The record is in the workshop's queue; the dialog closes.
        Queued,
        // A check failed: text goes into the dialog's error line and the dialog stays open.
        CheckFailed,
        // The workshop refused the record (already queued or running): the dialog closes and text is
        // shown as a toast.
        Refused,
    };

    Kind kind = Kind::Queued;
    QString text;

    bool queued() const { return kind == Kind::Queued; }
    // True when the dialog closes (queued or refused).
    bool closesDialog() const { return kind != Kind::CheckFailed; }
};

// What each dialog holds while it is open, and hands to its "确定" step.
struct ActiveForm
{
    // The chosen JDK entry; the dialog always has one (possibly unnamed, from the preset path).
    EnvCheckResultEntityPtr jdk;
};

struct PackageForm
{
    // As typed; the update log is never preset.
    QString appUpdateLog;
    // As typed: one branch per line (see parseMergeBranches).
    QString mergeBranchesText;
    // As typed (relative to the repository folder).
    QString apkLocation;
    std::optional<QString> selectedOrder;
    UploadPlatformPtr selectedUploadPlatform;
    EnvCheckResultEntityPtr jdk;
};

struct FastUploadForm
{
    QString apkLocation;
    UploadPlatformPtr selectedUploadPlatform;
};

// A check a caller adds after the dialog's own checks (the command line refuses a missing workspace
// or APK at once). Given the settings just saved; a failure fails the launch as CheckFailed with its
// text.
using ExtraLaunchCheck = std::function<Result<void>(const ProjectRecordEntity& record, const PackageSetting& setting)>;

namespace JobLaunch {

// ---- opening a dialog ------------------------------------------------------------------------
// The JDK entries of the tool group "java", in stored order; empty without the group.
QList<EnvCheckResultEntityPtr> javaEntries();
// A copy of the detected JDK entry with that path (it carries its display name), else an unnamed
// entry with only the path.
EnvCheckResultEntityPtr jdkEntryForPath(const QString& javaPath);

// The activation dialog's starting choice: the record's stored activation JDK when it has one, else
// an unnamed entry for presetJdkPath (the "envJavaKey" setting).
ActiveForm activePreset(const ProjectRecordEntity& record, const QString& presetJdkPath);
// The packaging dialog's starting form: the activation JDK, then — when the record has stored
// packaging settings — their command, platform, APK path, merge branches (one per line) and JDK (even
// an absent one). The update log starts empty. The platform is one of uploadPlatforms() or null.
PackageForm packagePreset(const ProjectRecordEntity& record);
// The fast-upload dialog's starting form: the given path, and the stored fast-upload platform.
FastUploadForm fastUploadPreset(const ProjectRecordEntity& record, const QString& apkPath);

// The APK folder that goes with an assemble command, relative to the repository folder:
// "app\build\outputs\apk\" + the variant word on Windows ("assembleDevDebug" -> app\build\outputs\apk\dev),
// the same with "/" elsewhere. A command that does not start with "assemble" leaves the folder and
// its trailing separator only.
QString apkLocationForOrder(const QString& order, Platform platform = kHostPlatform);

// The merge-branches text as the list to store: trimmed as a whole, split at line breaks, every
// line trimmed, empty lines dropped.
QStringList parseMergeBranches(const QString& text);

// ---- "确定" ----------------------------------------------------------------------------------
// Each builds a new PackageSetting from the form, puts it into the record's jobSetting and the
// dialog's stored setting (activeSetting / packageSetting / fastUploadSetting), saves the record,
// runs the dialog's checks in their fixed order (then `extra`), and only when all pass hands the
// record to workshop.enqueue. The settings are saved whatever the checks say.
//
// The record's fastUploadApkPath decides which job the workshop runs, so activation and packaging
// clear it and a passing fast upload sets it to the form's APK path.

// Never fails a check of its own: the JDK entry is always there.
LaunchOutcome confirmActive(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const ActiveForm& form,
                            const ExtraLaunchCheck& extra = {});
// Checks "jdk必必须指定", "打包命令必须选择" (also for an empty command), "上传方式必须选择".
LaunchOutcome confirmPackage(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const PackageForm& form,
                             const ExtraLaunchCheck& extra = {});
// Saves an empty update log; checks "上传方式必须选择". Refusal text as for packaging.
LaunchOutcome confirmFastUpload(WorkShopVm& workshop, const ProjectRecordEntityPtr& record, const FastUploadForm& form,
                                const ExtraLaunchCheck& extra = {});

} // namespace JobLaunch

// ---- creating and editing projects -----------------------------------------------------------
// Stores a new project (not activated, not running, nothing else set) made from the texts as given.
// False, and nothing stored, when any text is empty or the project (URL and branch) exists. The
// dialog always gives a description; the command line may leave it absent.
// Emits ProjectRecordEvents::recordsChanged after a successful insert.
bool insertProjectRecord(const QString& gitUrl, const QString& branch, const QString& projectName,
                         const std::optional<QString>& projectDesc);
// Writes the record back over the stored project with the same URL and branch; false when there is
// none. Emits ProjectRecordEvents::recordsChanged in any case, so the project table reloads.
bool updateProjectRecord(const ProjectRecordEntityPtr& record);

// Tells the project table that the stored projects changed through the functions above.
class ProjectRecordEvents final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectRecordEvents)

public:
    static ProjectRecordEvents& instance();

Q_SIGNALS:
    void recordsChanged();

private:
    ProjectRecordEvents() = default;
};

} // namespace velmora
