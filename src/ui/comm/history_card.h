#pragma once

#include <QString>
#include <QWidget>
#include <optional>

#include "models/app_info/my_app_info.h"
#include "store/records/job_history_entity.h"
#include "store/records/project_record_entity.h"

namespace velmora {

class AppInfoCard;
class DeviceInstallButton;
class Expander;
class JobSettingCard;
class TextOnArcWidget;

// One job history entry: a header ("NEW" while unread, the project's name when asked for), the
// project's address, branch and build time, the job's settings (JobSettingCard), its build
// information (AppInfoCard, section closed), the stages with their logs (a StageLogPanel each, made
// when the stage is first opened), the result stamp, and the
// "快速上传" button when the failure text names an APK, in brackets, that still exists, and
// "安装到设备" while the APK the job built is still on disk.
// When the pointer enters the card the entry is marked read in the store (setReadV2); the card is
// not redrawn for it. The entry needs its in-memory gitUrl and branch for that.
class HistoryCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryCard)

public:
    // `record` is the stored project that a fast upload from this card works on.
    HistoryCard(ProjectRecordEntityPtr record, JobHistoryEntityPtr entry, bool showProjectName,
                QWidget* parent = nullptr);

    const JobHistoryEntityPtr& entry() const { return m_entry; }
    const MyAppInfo& myAppInfo() const { return m_info; }
    AppInfoCard* appInfoCard() const { return m_appInfo; }
    JobSettingCard* jobSettingCard() const { return m_setting; }
    // The section "阶段日志详情"; null when the entry has no stage records.
    Expander* stageList() const { return m_stages; }
    TextOnArcWidget* stamp() const { return m_stamp; }
    // Null when the button does not apply.
    QWidget* fastUploadButton() const { return m_fastUpload; }
    // "安装到设备", while the APK the job built is still on disk; else null.
    DeviceInstallButton* installButton() const { return m_install; }

    // The entry's jobResult as a build-info record; a text that is not one (a failure text) becomes
    // the errMessage of an otherwise empty record.
    static MyAppInfo appInfoOf(const JobHistoryEntity& entry);
    // errMessage is present and holds both "[" and "]".
    static bool _needFastUpload(const MyAppInfo& info);
    // The text between the first "[" and the first "]" after it, when a file exists there.
    static std::optional<QString> getApkPath(const MyAppInfo& info);
    // jobType ("执行" when empty) + "成功" or "失败".
    static QString stampText(const JobHistoryEntity& entry);

Q_SIGNALS:
    // "快速上传" was pressed: the caller opens the fast-upload dialog for this project and APK.
    void fastUploadRequested(const velmora::ProjectRecordEntityPtr& record, const QString& apkPath);

protected:
    void enterEvent(QEnterEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader(bool showProjectName);
    QWidget* buildStageList();

    ProjectRecordEntityPtr m_record;
    JobHistoryEntityPtr m_entry;
    MyAppInfo m_info;
    AppInfoCard* m_appInfo = nullptr;
    JobSettingCard* m_setting = nullptr;
    Expander* m_stages = nullptr;
    TextOnArcWidget* m_stamp = nullptr;
    QWidget* m_fastUpload = nullptr;
    DeviceInstallButton* m_install = nullptr;
};

// The name other views know the card by.
using JobHistoryCard = HistoryCard;

} // namespace velmora
