/*
 * Builds the project dialogs on DialogUtil::showCustomDialog. Each function makes a content
 * widget, fills CustomDialogOptions and returns the dialog it shows. The create and edit dialogs
 * keep their four text holders in a ProjectFields held by a shared_ptr. Both the judgePop and
 * onConfirm callbacks capture that pointer, so the holders the content widget is built over stay
 * alive as long as those callbacks do. A successful create goes on to the activation dialog. The
 * activation, package and fast-upload dialogs turn off the dialog's own actions and leave
 * confirming to their content widgets.
 */
#include "ui/project_manager/dialog/project_dialogs.h"

#include <memory>

#include "core/url_check_util.h"
#include "models/env/text_holder.h"
#include "models/project/job_launch.h"
#include "models/toast/toast_util.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "ui/comm/dialog_util.h"
#include "ui/project_manager/dialog/create_project_dialog_widget.h"
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"

namespace velmora {

namespace {

using namespace Qt::StringLiterals;

// The four fields of one opening of the create or edit dialog; dropped with the dialog.
struct ProjectFields
{
    TextHolder gitUrl;
    TextHolder branch;
    TextHolder projectName;
    TextHolder projectDesc;

    // True only when none of the four texts is empty; text of spaces alone counts as filled.
    bool allFilled() const
    {
        return !gitUrl.text().isEmpty() && !branch.text().isEmpty() && !projectName.text().isEmpty() &&
               !projectDesc.text().isEmpty();
    }
};

// Options for the launch dialogs: no built-in actions, a maximum width, and showLumbra taken from
// `indicator`. showActiveDialog passes (500, false) after a creation and (700, true) otherwise.
CustomDialogOptions launchOptions(int width, bool indicator)
{
    CustomDialogOptions options;
    options.maxWidth = width;
    options.showActions = false;
    options.showLumbra = indicator;
    return options;
}

QString activeTitle(const ProjectRecordEntity& record)
{
    return u"项目 "_s + record.projectName + u" 激活配置"_s;
}

} // namespace

CustomDialog* ProjectDialogs::createAndroidProjectRecord(QWidget* page, WorkShopVm& workshop)
{
    // Held by a shared_ptr because the content widget is built over these holders and both lambdas
    // below copy the pointer, so the holders outlive this function.
    auto fields = std::make_shared<ProjectFields>();
    auto* content =
        new CreateProjectDialogWidget(fields->gitUrl, fields->branch, fields->projectName, fields->projectDesc);
    CustomDialogOptions options;
    options.maxWidth = 700;
    options.confirmText = u"确定"_s;
    // judgePop decides whether confirming may close the dialog: a blank field or an invalid git
    // URL keeps it open.
    options.judgePop = [fields] { return fields->allFilled() && isValidGitUrl(fields->gitUrl.text()); };
    // The dialog may be gone when this runs (judgePop let it close): it keeps what it needs itself.
    options.onConfirm = [fields, page, &workshop] {
        // Checked again inside onConfirm itself; if either check fails, nothing is stored and no
        // further dialog opens.
        if (!isValidGitUrl(fields->gitUrl.text()) || !fields->allFilled()) {
            return;
        }
        const QString url = fields->gitUrl.text();
        const QString branch = fields->branch.text();
        // A false result is handled as a duplicate project: the toast shows and the activation
        // dialog is not opened.
        if (!insertProjectRecord(url, branch, fields->projectName.text(), fields->projectDesc.text())) {
            ToastUtil::showPrettyToast(LaunchTexts::kDuplicateProject);
            return;
        }
        // Reads the stored record back by URL and branch. If the lookup finds none, a fresh entity
        // built from the typed name, URL, branch and description is used, so the activation dialog
        // still gets a record.
        ProjectRecordEntityPtr record = ProjectRecordOperator::find(url, branch);
        if (!record) {
            record = std::make_shared<ProjectRecordEntity>(fields->projectName.text(), url, branch);
            record->projectDesc = fields->projectDesc.text();
        }
        // Opens the activation dialog in its after-creation form, starting from the JDK path
        // stored under envJavaKey.
        showActiveDialog(page, workshop, record, EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), true);
    };
    // The fields live as long as the dialog's callbacks, which hold them.
    return DialogUtil::showCustomDialog(page, u"新建工程"_s, content, std::move(options));
}

CustomDialog* ProjectDialogs::editAndroidProjectRecord(QWidget* page, const ProjectRecordEntityPtr& record)
{
    auto fields = std::make_shared<ProjectFields>();
    fields->gitUrl.setText(record->gitUrl);
    fields->branch.setText(record->branch);
    fields->projectName.setText(record->projectName);
    // A record without a description starts with empty text, which allFilled rejects until
    // something is typed.
    fields->projectDesc.setText(record->projectDesc.value_or(QString()));
    auto* content =
        new EditProjectDialogWidget(fields->gitUrl, fields->branch, fields->projectName, fields->projectDesc);
    CustomDialogOptions options;
    options.confirmText = u"确定"_s;
    options.judgePop = [fields] { return fields->allFilled() && isValidGitUrl(fields->gitUrl.text()); };
    // Only the name and description are copied back; URL and branch text in the holders is never
    // written to the record. The record is changed in place, so every holder of the same pointer
    // sees the new values.
    options.onConfirm = [fields, record] {
        if (!isValidGitUrl(fields->gitUrl.text())) {
            return;
        }
        record->projectName = fields->projectName.text();
        record->projectDesc = fields->projectDesc.text();
        updateProjectRecord(record);
    };
    return DialogUtil::showCustomDialog(page, u"编辑工程"_s, content, std::move(options));
}

CustomDialog* ProjectDialogs::showActiveDialog(QWidget* page, WorkShopVm& workshop,
                                               const ProjectRecordEntityPtr& record, const QString& presetJdkPath,
                                               bool afterCreation)
{
    auto* content = new ActiveDialogWidget(workshop, record, presetJdkPath);
    return DialogUtil::showCustomDialog(page, activeTitle(*record), content,
                                        afterCreation ? launchOptions(500, false) : launchOptions(700, true));
}

CustomDialog* ProjectDialogs::showPackageDialog(QWidget* page, WorkShopVm& workshop,
                                                const ProjectRecordEntityPtr& record)
{
    // Reset before the content widget is built over the record, so the record that widget gets
    // carries no fast-upload APK path.
    record->fastUploadApkPath.reset();
    auto* content = new StartPackageDialogWidget(workshop, record, record->assembleOrderList());
    return DialogUtil::showCustomDialog(page, u"项目 "_s + record->projectName + u" 打包配置"_s, content,
                                        launchOptions(850, true));
}

CustomDialog* ProjectDialogs::showFastUploadDialog(QWidget* page, WorkShopVm& workshop,
                                                   const ProjectRecordEntityPtr& record, const QString& apkPath)
{
    auto* content = new FastUploadDialogWidget(workshop, record, apkPath);
    return DialogUtil::showCustomDialog(page, u"快速上传"_s, content, launchOptions(500, true));
}

} // namespace velmora
