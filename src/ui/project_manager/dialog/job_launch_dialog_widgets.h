#pragma once

#include <QWidget>

#include "models/project/job_launch.h"
#include "store/records/project_record_entity.h"

namespace velmora {

class DialogButtonRow;
class FormChooseRow;
class JdkChoice;
class PlatformChoice;
class TextHolder;
class WorkShopVm;

// The three job-launch dialogs' contents. Each collects its job's settings, and on "确定" runs the
// shared launch step (JobLaunch::confirm…): the settings are stored on the record and saved, the
// checks run, and when they pass the record is queued. A failed check shows its text in the
// dialog's error line and leaves the dialog open; otherwise the dialog closes, and a refusal by the
// workshop (project already queued or running) shows as a toast. "取消" closes and changes nothing.
// The workshop and the record must outlive the dialog.

// Activation: the JDK choice.
class ActiveDialogWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActiveDialogWidget)

public:
    // `presetJdkPath`: the JDK that a record without a stored activation JDK starts from.
    ActiveDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record, const QString& presetJdkPath,
                       QWidget* parent = nullptr);

    JdkChoice* jdkChoice() const { return m_jdk; }
    DialogButtonRow* buttonRow() const { return m_buttons; }
    void confirm();

private:
    WorkShopVm& m_workshop;
    ProjectRecordEntityPtr m_record;
    JdkChoice* m_jdk;
    DialogButtonRow* m_buttons;
};

// Packaging: update log, merge branches, the assemble command (choosing one overwrites the APK path
// with that variant's output folder), APK path, platform and JDK, preset from the stored packaging
// settings (the update log always starts empty).
class StartPackageDialogWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartPackageDialogWidget)

public:
    StartPackageDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record, const QStringList& assembleOrders,
                             QWidget* parent = nullptr);

    TextHolder& updateLog() const { return *m_updateLog; }
    TextHolder& mergeBranches() const { return *m_merge; }
    TextHolder& apkLocation() const { return *m_apkLocation; }
    std::optional<QString> selectedOrder() const { return m_order; }
    FormChooseRow* orderChooser() const { return m_chooser; }
    PlatformChoice* platformChoice() const { return m_platform; }
    JdkChoice* jdkChoice() const { return m_jdk; }
    DialogButtonRow* buttonRow() const { return m_buttons; }
    void confirm();

private:
    void orderChosen(const QString& order);

    WorkShopVm& m_workshop;
    ProjectRecordEntityPtr m_record;
    TextHolder* m_updateLog;
    TextHolder* m_merge;
    TextHolder* m_apkLocation;
    std::optional<QString> m_order;
    FormChooseRow* m_chooser;
    PlatformChoice* m_platform;
    JdkChoice* m_jdk;
    DialogButtonRow* m_buttons;
};

// Fast upload: the APK's location (editable) and the platform, preset from the stored fast-upload
// settings.
class FastUploadDialogWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FastUploadDialogWidget)

public:
    FastUploadDialogWidget(WorkShopVm& workshop, ProjectRecordEntityPtr record, const QString& apkPath,
                           QWidget* parent = nullptr);

    TextHolder& apkLocation() const { return *m_apkLocation; }
    PlatformChoice* platformChoice() const { return m_platform; }
    DialogButtonRow* buttonRow() const { return m_buttons; }
    void confirm();

private:
    WorkShopVm& m_workshop;
    ProjectRecordEntityPtr m_record;
    TextHolder* m_apkLocation;
    PlatformChoice* m_platform;
    DialogButtonRow* m_buttons;
};

// Shows a launch outcome: the error line for a failed check, else closes the dialog and shows a
// refusal as a toast.
void showLaunchOutcome(QWidget* content, DialogButtonRow& buttons, const LaunchOutcome& outcome);

} // namespace velmora
