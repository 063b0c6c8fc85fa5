/*
 * Three dialog contents build their controls from JobLaunch presets for the record. On "确定" each
 * packs the current values into its form and passes it to the matching JobLaunch::confirm call.
 * Every result then goes through showLaunchOutcome, which either writes the check text into the
 * DialogButtonRow or closes the enclosing QDialog as accepted. "取消" rejects it. The TextHolders
 * are children of their widget, so they live exactly as long as the dialog content.
 */
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "models/env/text_holder.h"
#include "models/toast/toast_util.h"
#include "ui/comm/form_input.h"
#include "ui/project_manager/dialog/launch_controls.h"

namespace velmora {

namespace {
using namespace Qt::StringLiterals;

// Shared column for all three contents: no margins and 4 px between rows.
QVBoxLayout* dialogColumn(QWidget* widget)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    return column;
}
} // namespace

void showLaunchOutcome(QWidget* content, DialogButtonRow& buttons, const LaunchOutcome& outcome)
{
    // An outcome that does not close the dialog puts its text in the error line and leaves the
    // dialog open.
    if (!outcome.closesDialog()) {
        buttons.setErrorText(outcome.text);
        return;
    }
    // Clears any earlier check failure before closing.
    buttons.setErrorText(QString());
    // A refusal also accepts the dialog. Nothing happens here if the content is not inside a
    // QDialog.
    closeHostDialog(content, true);
    // Only a refusal raises a toast; other closing outcomes close silently.
    if (outcome.kind == LaunchOutcome::Kind::Refused) {
        ToastUtil::showPrettyToast(outcome.text);
    }
}

ActiveDialogWidget::ActiveDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record,
                                       const QString& presetJdkPath, QWidget* parent)
    : QWidget(parent), m_workshop(workshop), m_record(std::move(record))
{
    setObjectName(u"activeDialogWidget"_s);
    auto* column = dialogColumn(this);
    // The preset JDK comes from the record, or from presetJdkPath when activePreset falls back to
    // it.
    m_jdk = new JdkChoice(JobLaunch::javaEntries(), JobLaunch::activePreset(*m_record, presetJdkPath).jdk, this);
    column->addWidget(m_jdk);
    m_buttons = new DialogButtonRow(this);
    column->addWidget(m_buttons);
    connect(m_buttons->okButton(), &QPushButton::clicked, this, &ActiveDialogWidget::confirm);
    connect(m_buttons->cancelButton(), &QPushButton::clicked, this, [this] { closeHostDialog(this, false); });
}

void ActiveDialogWidget::confirm()
{
    // The JDK is read at click time, so the last radio toggled wins.
    showLaunchOutcome(this, *m_buttons, JobLaunch::confirmActive(m_workshop, m_record, ActiveForm{m_jdk->choice()}));
}

StartPackageDialogWidget::StartPackageDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record,
                                                   const QStringList& assembleOrders, QWidget* parent)
    : QWidget(parent), m_workshop(workshop), m_record(std::move(record)), m_updateLog(new TextHolder(this)),
      m_merge(new TextHolder(this)), m_apkLocation(new TextHolder(this))
{
    setObjectName(u"startPackageDialogWidget"_s);
    // The preset fills merge branches, APK path, order, platform and JDK. The update log holder is
    // left untouched.
    const PackageForm preset = JobLaunch::packagePreset(*m_record);
    m_merge->setText(preset.mergeBranchesText);
    m_apkLocation->setText(preset.apkLocation);
    m_order = preset.selectedOrder;

    auto* column = dialogColumn(this);
    InputOptions log;
    log.maxLines = 4;
    log.crossAxisAlignment = Qt::AlignVCenter;
    column->addWidget(FormInput::input(u"更新日志"_s, u"输入更新日志..."_s, *m_updateLog, log, this));
    InputOptions merge;
    merge.maxLines = 3;
    merge.crossAxisAlignment = Qt::AlignVCenter;
    merge.toolTip = u"注意：多个分支换行为分隔"_s;
    column->addWidget(FormInput::input(u"合并分支"_s, u"输入打包前要合入的其他分支名..."_s, *m_merge, merge, this));
    // The chooser starts at the preset order and reports each pick to orderChosen, which keeps
    // m_order and the APK path in step.
    m_chooser = FormInput::choose(
        assembleOrders, m_order, [this](const QString& order) { orderChosen(order); }, this);
    column->addWidget(m_chooser);
    column->addWidget(FormInput::input(u"apk路径"_s, u"程序会根据此路径检测apk文件"_s, *m_apkLocation, {}, this));
    // Platform labels use font size 18 here and 15 in the fast-upload dialog.
    m_platform = new PlatformChoice(preset.selectedUploadPlatform, 18, this);
    column->addWidget(m_platform);
    m_jdk = new JdkChoice(JobLaunch::javaEntries(), preset.jdk, this);
    column->addWidget(m_jdk);
    m_buttons = new DialogButtonRow(this);
    column->addWidget(m_buttons);
    connect(m_buttons->okButton(), &QPushButton::clicked, this, &StartPackageDialogWidget::confirm);
    connect(m_buttons->cancelButton(), &QPushButton::clicked, this, [this] { closeHostDialog(this, false); });
}

void StartPackageDialogWidget::orderChosen(const QString& order)
{
    // m_order is what confirm sends, so it must follow the chooser.
    m_order = order;
    // The variant's output folder replaces whatever path was typed.
    m_apkLocation->setText(JobLaunch::apkLocationForOrder(order));
}

void StartPackageDialogWidget::confirm()
{
    // The form is rebuilt from the live holders on each click, so edits made after a failed check
    // are picked up.
    PackageForm form;
    form.appUpdateLog = m_updateLog->text();
    form.mergeBranchesText = m_merge->text();
    form.apkLocation = m_apkLocation->text();
    form.selectedOrder = m_order;
    form.selectedUploadPlatform = m_platform->choice();
    form.jdk = m_jdk->choice();
    showLaunchOutcome(this, *m_buttons, JobLaunch::confirmPackage(m_workshop, m_record, form));
}

FastUploadDialogWidget::FastUploadDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record,
                                               const QString& apkPath, QWidget* parent)
    : QWidget(parent), m_workshop(workshop), m_record(std::move(record)), m_apkLocation(new TextHolder(this))
{
    setObjectName(u"fastUploadDialogWidget"_s);
    // The APK path passed in goes to fastUploadPreset along with the record.
    const FastUploadForm preset = JobLaunch::fastUploadPreset(*m_record, apkPath);
    m_apkLocation->setText(preset.apkLocation);
    auto* column = dialogColumn(this);
    column->addWidget(FormInput::input(u"apk位置"_s, QString(), *m_apkLocation, {}, this));
    m_platform = new PlatformChoice(preset.selectedUploadPlatform, 15, this);
    column->addWidget(m_platform);
    m_buttons = new DialogButtonRow(this);
    column->addWidget(m_buttons);
    connect(m_buttons->okButton(), &QPushButton::clicked, this, &FastUploadDialogWidget::confirm);
    connect(m_buttons->cancelButton(), &QPushButton::clicked, this, [this] { closeHostDialog(this, false); });
}

void FastUploadDialogWidget::confirm()
{
    // Built in FastUploadForm's member order: APK location, then platform.
    const FastUploadForm form{m_apkLocation->text(), m_platform->choice()};
    showLaunchOutcome(this, *m_buttons, JobLaunch::confirmFastUpload(m_workshop, m_record, form));
}

} // namespace velmora
