/*
 * Tests the project dialogs as a user drives them: create, edit, package, activate and fast
 * upload. openDialogs, type and fill find, type into and fill dialogs through their object names
 * and input-method commits. The fixture shows a parent page and sets the queue poll interval to
 * one hour, so confirmed jobs stay queued and can be inspected. It also shortens toasts and
 * records every toast text. Each test then checks what the dialog stored, queued or toasted.
 */
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/env/text_holder.h"
#include "models/toast/toast_util.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "support/temp_dir.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/form_input.h"
#include "ui/comm/network_state_widget.h"
#include "ui/project_manager/dialog/create_project_dialog_widget.h"
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"
#include "ui/project_manager/dialog/launch_controls.h"
#include "ui/project_manager/dialog/project_dialogs.h"
#include "workshop_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// Every project dialog that is open now.
QList<CustomDialog*> openDialogs()
{
    QList<CustomDialog*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Only visible dialogs count, so a dialog that was hidden but not deleted is not counted
        // as open.
        if (auto* dialog = qobject_cast<CustomDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            open.append(dialog);
        }
    }
    return open;
}

QString titleOf(const CustomDialog* dialog)
{
    // The title is read from the label named dialogTitle inside the dialog.
    return dialog->findChild<QLabel*>(u"dialogTitle"_s)->text();
}

// Types `text` into a box the way an input method commits Chinese text.
void type(QWidget* box, const QString& text)
{
    box->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        // Selecting everything and pressing Backspace clears the old text, so the commit replaces
        // it instead of adding to it.
        line->selectAll();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(box)) {
        multi->selectAll();
    }
    QTest::keyClick(box, Qt::Key_Backspace);
    // An empty text leaves the box cleared, which is how fill empties a field.
    if (!text.isEmpty()) {
        // A commit string inserts text the way an input method does when it finishes composing,
        // without single key events.
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
    }
}

// Types into the project dialog's boxes, in row order: name, description, URL, branch.
void fill(CustomDialog* dialog, const QStringList& texts)
{
    // The boxes are found by object name in row order. Passing fewer texts than boxes leaves the
    // later boxes as they are; for example, two texts change only the name and the description.
    const QList<QWidget*> boxes = dialog->findChildren<QWidget*>(u"projectFieldBox"_s);
    ASSERT_EQ(boxes.size(), 4);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        type(boxes.at(i), texts.at(i));
    }
}

class ProjectDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stores are shared by all tests, so counts are compared with a value read at the
        // start of each test.
        ensureStores();
        m_saved = timings();
        // Queued projects stay queued: these tests look at what the dialogs hand over, not at jobs.
        timings().queuePollInterval = std::chrono::hours(1);
        timings().toastDuration = std::chrono::milliseconds(200);
        timings().toastFade = std::chrono::milliseconds(20);
        m_page.resize(1100, 800);
        m_page.show();
        connect();
    }
    void TearDown() override
    {
        // Deleting the dialogs still open means the next test's openDialogs starts from none.
        for (CustomDialog* dialog : openDialogs()) {
            delete dialog;
        }
        // Timings are restored from the copy made in SetUp, so the one-hour poll does not leak
        // into other tests.
        timings() = m_saved;
    }

    void connect()
    {
        // m_context is the connection's context, so the connection ends when the fixture is
        // destroyed and the lambda capturing this is never called afterwards.
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &m_context,
                         [this](const QString& text, bool) { m_toasts.append(text); });
    }

    ProjectRecordEntityPtr storedProject(const QString& name, const QString& url, const QString& branch = u"main"_s)
    {
        auto record = std::make_shared<ProjectRecordEntity>(name, url, branch);
        // EXPECT rather than ASSERT, because this helper returns a value.
        EXPECT_TRUE(ProjectRecordOperator::insert(record));
        return record;
    }

    static void setJavaGroup(const QList<EnvCheckResultEntityPtr>& entries)
    {
        // Stored as the group named "java", replacing any earlier one; the dialogs' JDK buttons
        // are built from this group.
        EnvGroupOperator::insertOrUpdate(std::make_shared<EnvGroupEntity>(u"java"_s, entries));
    }

    Timings m_saved;
    QWidget m_page;
    QObject m_context;
    QStringList m_toasts;
    WorkShopVm m_workshop;
};

TEST_F(ProjectDialogsTest, CreateDialogChecksTheUrlAtOnceAndSavesOnlyCompleteProjects)
{
    const qsizetype before = ProjectRecordOperator::findAll().size();
    CustomDialog* dialog = ProjectDialogs::createAndroidProjectRecord(&m_page, m_workshop);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(titleOf(dialog), u"新建工程"_s);
    EXPECT_EQ(dialog->width(), 700);
    EXPECT_EQ(dialog->confirmButton()->text(), u"确定"_s);
    ASSERT_NE(dialog->cancelButton(), nullptr);
    auto* content = dialog->findChild<CreateProjectDialogWidget*>();
    ASSERT_NE(content, nullptr);
    const QList<QWidget*> boxes = dialog->findChildren<QWidget*>(u"projectFieldBox"_s);
    // The branch box holds "master" once the dialog is shown.
    EXPECT_EQ(qobject_cast<QLineEdit*>(boxes.at(3))->text(), u"master"_s) << "branch preset once shown";
    EXPECT_EQ(dialog->findChildren<QLabel*>(u"projectFieldMark"_s).size(), 4);
    EXPECT_FALSE(content->errorLine()->isVisible());

    // Typing an invalid address shows the error line before any button is pressed.
    fill(dialog, {u"演示"_s, u"描述"_s, u"https://git.example.invalid/demo"_s});
    // Only three texts are typed, so the branch box keeps its preset. The error line shows during
    // typing, before any button is pressed.
    EXPECT_TRUE(content->errorLine()->isVisible());
    EXPECT_EQ(content->errorLine()->text(), u"这不是一个正确的git地址"_s);
    // Confirming with an invalid address keeps the dialog open and stores nothing.
    dialog->confirmButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ProjectRecordOperator::findAll().size(), before);
    // Emptying the field hides it again.
    fill(dialog, {u"演示"_s, u"描述"_s, QString()});
    EXPECT_FALSE(content->errorLine()->isVisible());

    // A valid address with an empty description: the dialog stays, nothing is saved, no toast.
    fill(dialog, {u"演示"_s, QString(), u"https://git.example.invalid/create.git"_s, u"main"_s});
    // The URL is valid, but the description is empty, so confirming below still saves nothing.
    EXPECT_FALSE(content->errorLine()->isVisible());
    dialog->confirmButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ProjectRecordOperator::findAll().size(), before);
    EXPECT_TRUE(m_toasts.isEmpty());
    EXPECT_EQ(openDialogs().size(), 1);

    // Complete: stored not activated, and the activation dialog follows at once.
    fill(dialog, {u"演示"_s, u"  "_s, u"https://git.example.invalid/create.git"_s, u"main"_s});
    // The box holding only two spaces counts as filled, so this confirm finishes the dialog
    // exactly once.
    QSignalSpy closed(dialog, &QDialog::finished);
    dialog->confirmButton()->click();
    EXPECT_EQ(closed.size(), 1);
    const ProjectRecordEntityPtr stored =
        ProjectRecordOperator::find(u"https://git.example.invalid/create.git"_s, u"main"_s);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->projectName, u"演示"_s);
    EXPECT_EQ(stored->projectDesc, u"  "_s) << "blanks count as filled and are kept as typed";
    EXPECT_FALSE(stored->preCheckOk);
    EXPECT_EQ(stored->jobRunning, false);
    EXPECT_TRUE(m_toasts.isEmpty());
    const QList<CustomDialog*> open = openDialogs();
    ASSERT_EQ(open.size(), 1);
    CustomDialog* active = open.front();
    // The activation dialog opens in place of the creation dialog and names the new project in its
    // title.
    EXPECT_EQ(titleOf(active), u"项目 演示 激活配置"_s);
    EXPECT_EQ(active->width(), 500);
    // It has no shared confirm button, action row or network state widget; only
    // ActiveDialogWidget's own buttons are present.
    EXPECT_EQ(active->confirmButton(), nullptr) << "the dialog's own buttons only";
    EXPECT_EQ(active->findChild<QWidget*>(u"dialogActions"_s), nullptr);
    EXPECT_EQ(active->findChild<NetworkStateWidget*>(), nullptr);
    ASSERT_NE(active->findChild<ActiveDialogWidget*>(), nullptr);
    // "取消" leaves the project stored and not activated.
    active->findChild<QPushButton*>(u"dialogCancel"_s)->click();
    EXPECT_TRUE(openDialogs().isEmpty());
    // Cancelling activation leaves the workshop queue empty.
    EXPECT_FALSE(m_workshop.queryListNotEmpty());
}

TEST_F(ProjectDialogsTest, CreatingTheSameProjectTwiceIsRefusedButAnotherBranchIsANewProject)
{
    storedProject(u"已有"_s, u"git@git.example.invalid:team/dup.git"_s, u"main"_s);
    const qsizetype before = ProjectRecordOperator::findAll().size();

    CustomDialog* dialog = ProjectDialogs::createAndroidProjectRecord(&m_page, m_workshop);
    // Same URL and branch as the stored project: the dialog closes with a toast, the record count
    // stays the same and the existing name is kept.
    fill(dialog, {u"重复"_s, u"描述"_s, u"git@git.example.invalid:team/dup.git"_s, u"main"_s});
    dialog->confirmButton()->click();
    EXPECT_TRUE(openDialogs().isEmpty()) << "all fields were valid: the dialog closed, no activation dialog";
    EXPECT_EQ(m_toasts, QStringList{u"已存在相同项目, 请检查现有项目列表 "_s});
    EXPECT_EQ(ProjectRecordOperator::findAll().size(), before);
    EXPECT_EQ(ProjectRecordOperator::find(u"git@git.example.invalid:team/dup.git"_s, u"main"_s)->projectName,
              u"已有"_s);

    dialog = ProjectDialogs::createAndroidProjectRecord(&m_page, m_workshop);
    // Same URL on another branch is a new record, and its activation dialog follows.
    fill(dialog, {u"分支"_s, u"描述"_s, u"git@git.example.invalid:team/dup.git"_s, u"dev"_s});
    dialog->confirmButton()->click();
    EXPECT_EQ(ProjectRecordOperator::findAll().size(), before + 1);
    EXPECT_NE(ProjectRecordOperator::find(u"git@git.example.invalid:team/dup.git"_s, u"dev"_s), nullptr);
    ASSERT_EQ(openDialogs().size(), 1);
    EXPECT_EQ(titleOf(openDialogs().front()), u"项目 分支 激活配置"_s);
}

TEST_F(ProjectDialogsTest, EditingTheDescriptionKeepsActivationTasksAndHistory)
{
    ProjectRecordEntityPtr record = storedProject(u"旧名"_s, u"https://git.example.invalid/edit.git"_s);
    // The in-memory record gets an activation state, task list, one history entry and package
    // settings, then is stored, so the edit's effect on each can be checked.
    record->preCheckOk = true;
    record->assembleOrdersStr = u"assembleDebug\nassembleRelease\n"_s;
    record->jobHistoryList = QList<JobHistoryEntityPtr>{std::make_shared<JobHistoryEntity>(true, u"ok"_s, 7, true)};
    record->packageSetting =
        std::make_shared<PackageSetting>(u"日志"_s, u"app"_s, u"assembleDebug"_s, pgy(), QStringList(), nullptr);
    ASSERT_TRUE(ProjectRecordOperator::update(record));

    CustomDialog* dialog = ProjectDialogs::editAndroidProjectRecord(&m_page, record);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(titleOf(dialog), u"编辑工程"_s);
    EXPECT_EQ(dialog->width(), 500);
    EXPECT_TRUE(dialog->findChildren<QLabel*>(u"projectFieldMark"_s).isEmpty());
    const QList<QWidget*> boxes = dialog->findChildren<QWidget*>(u"projectFieldBox"_s);
    ASSERT_EQ(boxes.size(), 4);
    // URL and branch are read-only in the edit dialog, while name and description stay editable.
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(boxes.at(2))->isReadOnly()) << "the URL is the identity";
    EXPECT_TRUE(qobject_cast<QLineEdit*>(boxes.at(3))->isReadOnly());
    EXPECT_EQ(qobject_cast<QPlainTextEdit*>(boxes.at(2))->toPlainText(), record->gitUrl);

    // Only name and description are typed, because the other two boxes are read-only.
    fill(dialog, {u"旧名"_s, u"新的描述"_s});
    dialog->confirmButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    // Saving the description must keep every activation field, the history entry and the package
    // settings.
    const ProjectRecordEntityPtr stored = ProjectRecordOperator::find(record->gitUrl, record->branch);
    EXPECT_EQ(stored->projectDesc, u"新的描述"_s);
    EXPECT_TRUE(stored->preCheckOk);
    EXPECT_EQ(stored->assembleOrdersStr, u"assembleDebug\nassembleRelease\n"_s);
    ASSERT_TRUE(stored->jobHistoryList.has_value());
    EXPECT_EQ(stored->jobHistoryList->size(), 1);
    EXPECT_EQ(stored->packageSetting->selectedOrder, u"assembleDebug"_s);

    // An emptied name is saved all the same; the dialog stays open.
    dialog = ProjectDialogs::editAndroidProjectRecord(&m_page, record);
    // Only the name is emptied. It is saved as empty, and the dialog still stays open.
    fill(dialog, {QString()});
    dialog->confirmButton()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(ProjectRecordOperator::find(record->gitUrl, record->branch)->projectName, QString());
}

TEST_F(ProjectDialogsTest, PackagingDialogSavesBeforeCheckingAndRestoresItsSettings)
{
    const auto jdk8 = std::make_shared<EnvCheckResultEntity>(u"/opt/jdk8/bin/java"_s, u"/opt/jdk8/bin/java"_s);
    const auto jdk17 = std::make_shared<EnvCheckResultEntity>(u"/opt/jdk17/bin/java"_s, u"/opt/jdk17/bin/java"_s);
    setJavaGroup({jdk8, jdk17});
    // The flags set after storing exist only on the in-memory record the dialog gets.
    ProjectRecordEntityPtr record = storedProject(u"打包"_s, u"https://git.example.invalid/package.git"_s);
    record->preCheckOk = true;
    record->assembleOrdersStr = u"assembleDevDebug\nassembleDevRelease\nassembleDebug\n"_s;
    record->fastUploadApkPath = u"/w/old.apk"_s;

    CustomDialog* dialog = ProjectDialogs::showPackageDialog(&m_page, m_workshop, record);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(titleOf(dialog), u"项目 打包 打包配置"_s);
    EXPECT_EQ(dialog->width(), 850);
    EXPECT_EQ(dialog->confirmButton(), nullptr);
    // Opening the packaging dialog clears any pending fast-upload path on the record.
    EXPECT_FALSE(record->fastUploadApkPath.has_value()) << "the queued job must be a packaging job";
    auto* content = dialog->findChild<StartPackageDialogWidget*>();
    ASSERT_NE(content, nullptr);
    QComboBox* orders = content->orderChooser()->comboBox();
    // Three stored tasks give two entries in the box, and none is selected yet.
    EXPECT_EQ(orders->count(), 2) << "the filtered task list";
    EXPECT_EQ(orders->currentIndex(), -1);
    EXPECT_TRUE(content->jdkChoice()->choice() == nullptr);

    // No JDK: the first check fails, but the settings are stored already.
    content->updateLog().setText(u"修复崩溃"_s);
    // The merge-branch text contains only blanks, tabs and line breaks.
    content->mergeBranches().setText(u"  \n \n\t\n"_s);
    content->apkLocation().setText(u"my/typed/path"_s);
    // The first check fails on the missing JDK, yet the settings are stored already: the blank
    // lines become an empty branch list, and jobSetting shares the package settings.
    content->buttonRow()->okButton()->click();
    EXPECT_EQ(content->buttonRow()->errorText(), u"jdk必必须指定"_s);
    EXPECT_TRUE(dialog->isVisible());
    ProjectRecordEntityPtr stored = ProjectRecordOperator::find(record->gitUrl, record->branch);
    ASSERT_NE(stored->packageSetting, nullptr);
    EXPECT_EQ(stored->packageSetting->mergeBranchList, QStringList()) << "blank lines give no branches";
    EXPECT_EQ(stored->packageSetting->apkLocation, u"my/typed/path"_s);
    EXPECT_EQ(stored->jobSetting, stored->packageSetting);

    // Choosing a command overwrites the typed path with the variant's folder, in native form.
    orders->setFocus();
    // One Down press from index -1 selects the first entry and replaces the typed path with that
    // task's output folder.
    QTest::keyClick(orders, Qt::Key_Down);
    EXPECT_EQ(content->selectedOrder(), u"assembleDevDebug"_s);
    EXPECT_EQ(content->apkLocation().text(), JobLaunch::apkLocationForOrder(u"assembleDevDebug"_s));
#ifdef Q_OS_WIN
    EXPECT_EQ(content->apkLocation().text(), u"app\\build\\outputs\\apk\\dev"_s);
#else
    EXPECT_EQ(content->apkLocation().text(), u"app/build/outputs/apk/dev"_s);
#endif
    // The second JDK button is jdk17, the second entry given to setJavaGroup.
    content->jdkChoice()->buttons().at(1)->click();
    content->buttonRow()->okButton()->click();
    EXPECT_EQ(content->buttonRow()->errorText(), u"上传方式必须选择"_s);
    content->platformChoice()->buttons().at(1)->click();
    // Each line is trimmed and blank lines are dropped: "  dev \n\n release\n" becomes dev and
    // release.
    content->mergeBranches().setText(u"  dev \n\n release\n"_s);
    // This time all checks pass: the dialog closes without a toast and the record is queued once.
    content->buttonRow()->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(m_toasts.isEmpty());
    ASSERT_EQ(m_workshop.getQueueList().size(), 1);
    EXPECT_EQ(m_workshop.getQueueList().front(), record);
    stored = ProjectRecordOperator::find(record->gitUrl, record->branch);
    EXPECT_EQ(stored->packageSetting->mergeBranchList, (QStringList{u"dev"_s, u"release"_s}));
    EXPECT_EQ(stored->packageSetting->selectedUploadPlatform->index, kTavikzorbeIndex);
    EXPECT_EQ(stored->packageSetting->jdk->envPath, jdk17->envPath);
    EXPECT_EQ(stored->packageSetting->appUpdateLog, u"修复崩溃"_s);

    // Reopened: everything but the update log comes back. Confirming again is refused: already queued.
    dialog = ProjectDialogs::showPackageDialog(&m_page, m_workshop, record);
    // On reopening, all settings but the update log come back, and the branch list is joined with
    // line breaks.
    content = dialog->findChild<StartPackageDialogWidget*>();
    EXPECT_EQ(content->updateLog().text(), QString());
    EXPECT_EQ(content->mergeBranches().text(), u"dev\nrelease"_s);
    EXPECT_EQ(content->orderChooser()->comboBox()->currentText(), u"assembleDevDebug"_s);
    EXPECT_EQ(content->apkLocation().text(), JobLaunch::apkLocationForOrder(u"assembleDevDebug"_s));
    EXPECT_TRUE(content->platformChoice()->buttons().at(1)->isChecked());
    EXPECT_FALSE(content->platformChoice()->buttons().at(0)->isChecked());
    EXPECT_TRUE(content->jdkChoice()->buttons().at(1)->isChecked());
    EXPECT_FALSE(content->jdkChoice()->buttons().at(0)->isChecked());
    content->updateLog().setText(u"第二次"_s);
    // The project is already queued, so this confirm closes the dialog with a duplicate toast, but
    // the new update log is still saved.
    content->buttonRow()->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_toasts, QStringList{u"打包任务入列失败,发现重复任务"_s});
    EXPECT_EQ(m_workshop.getQueueList().size(), 1);
    EXPECT_EQ(ProjectRecordOperator::find(record->gitUrl, record->branch)->packageSetting->appUpdateLog, u"第二次"_s)
        << "the settings are saved all the same";
}

TEST_F(ProjectDialogsTest, ActivationDialogQueuesWithThePresetJdkWhenNoneWasDetected)
{
    // An empty group leaves the activation dialog with no JDK buttons.
    setJavaGroup({});
    ProjectRecordEntityPtr record = storedProject(u"激活"_s, u"https://git.example.invalid/active.git"_s);
    CustomDialog* dialog = ProjectDialogs::showActiveDialog(&m_page, m_workshop, record, u"/usr/bin/java"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(dialog->width(), 700);
    EXPECT_EQ(titleOf(dialog), u"项目 激活 激活配置"_s);
    auto* content = dialog->findChild<ActiveDialogWidget*>();
    EXPECT_TRUE(content->jdkChoice()->buttons().isEmpty());
    // The job is queued with the preset path as the JDK, with an empty name, and jobSetting shares
    // the activation settings.
    content->buttonRow()->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_EQ(m_workshop.getQueueList().size(), 1);
    ASSERT_NE(record->activeSetting, nullptr);
    EXPECT_EQ(record->activeSetting->jdk->envPath, u"/usr/bin/java"_s);
    EXPECT_EQ(record->activeSetting->jdk->envName, QString());
    EXPECT_EQ(record->jobSetting, record->activeSetting);

    // A detected JDK with the preset path shows as on; a second press is refused as a duplicate.
    setJavaGroup({std::make_shared<EnvCheckResultEntity>(u"JDK 17"_s, u"/usr/bin/java"_s),
                  std::make_shared<EnvCheckResultEntity>(u"JDK 11"_s, u"/opt/jdk11/bin/java"_s)});
    // The first button is checked because its path equals the stored activation JDK, not the new
    // preset passed here.
    dialog = ProjectDialogs::showActiveDialog(&m_page, m_workshop, record, u"/opt/other/java"_s);
    content = dialog->findChild<ActiveDialogWidget*>();
    ASSERT_EQ(content->jdkChoice()->buttons().size(), 2);
    EXPECT_TRUE(content->jdkChoice()->buttons().at(0)->isChecked()) << "the stored activation JDK";
    EXPECT_EQ(content->jdkChoice()->buttons().at(0)->text(), u"JDK 17"_s);
    content->jdkChoice()->buttons().at(1)->click();
    // Refused as a duplicate, yet the activation settings now hold the JDK chosen here.
    content->buttonRow()->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(m_toasts, QStringList{u"激活任务入列失败,发现重复任务"_s});
    EXPECT_EQ(record->activeSetting->jdk->envName, u"JDK 11"_s);
}

TEST_F(ProjectDialogsTest, FastUploadDialogSavesAnEmptyLogAndQueuesTheEditedPath)
{
    ProjectRecordEntityPtr record = storedProject(u"上传"_s, u"https://git.example.invalid/upload.git"_s);
    CustomDialog* dialog = ProjectDialogs::showFastUploadDialog(&m_page, m_workshop, record, u"/w/app.apk"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(titleOf(dialog), u"快速上传"_s);
    EXPECT_EQ(dialog->width(), 500);
    auto* content = dialog->findChild<FastUploadDialogWidget*>();
    EXPECT_EQ(content->apkLocation().text(), u"/w/app.apk"_s);
    // With no platform chosen the job is refused, but the fast-upload settings are stored, with an
    // empty update log.
    content->buttonRow()->okButton()->click();
    EXPECT_EQ(content->buttonRow()->errorText(), u"上传方式必须选择"_s);
    EXPECT_FALSE(record->fastUploadApkPath.has_value());
    ASSERT_NE(record->fastUploadSetting, nullptr);
    EXPECT_EQ(record->fastUploadSetting->appUpdateLog, QString());

    auto* box = dialog->findChild<QLineEdit*>(u"formBox"_s);
    ASSERT_NE(box, nullptr);
    // The path is edited through the dialog's own box before confirming.
    type(box, u"/w/other.apk"_s);
    content->platformChoice()->buttons().at(0)->click();
    content->buttonRow()->okButton()->click();
    EXPECT_FALSE(dialog->isVisible());
    // The edited path, not the one passed in, is both put on the record and stored.
    EXPECT_EQ(record->fastUploadApkPath, u"/w/other.apk"_s);
    EXPECT_EQ(ProjectRecordOperator::find(record->gitUrl, record->branch)->fastUploadSetting->apkLocation,
              u"/w/other.apk"_s);
    EXPECT_EQ(m_workshop.getQueueList().size(), 1);

    // Reopened: the platform comes back from the stored fast-upload settings.
    dialog = ProjectDialogs::showFastUploadDialog(&m_page, m_workshop, record, u"/w/app.apk"_s);
    // On reopening, the platform is restored from the stored fast-upload settings.
    EXPECT_TRUE(dialog->findChild<FastUploadDialogWidget*>()->platformChoice()->buttons().at(0)->isChecked());
}

} // namespace
} // namespace velmora::test
