/*
 * Activation must finish before the packaging dialog is opened, because the packaging dialog's JDK
 * choice is expected to come from the activation. All settings point into one temporary folder:
 * the git executable from PATH, a workspace, the fixture SDK and a fake JDK. The upload
 * credentials match the local peer, so the packaging job's upload reaches it. The newest history
 * entry is then rendered in a HistoryCard, and its QR code is decoded back to the download
 * address.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "models/env/text_holder.h"
#include "models/workshop/work_shop_vm.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "support/zorbe_peer.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/form_input.h"
#include "ui/comm/history_card.h"
#include "ui/comm/qr_code_view.h"
#include "ui/comm/qr_grab.h"
#include "ui/comm/text_on_arc.h"
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"
#include "ui/project_manager/dialog/launch_controls.h"
#include "ui/project_manager/dialog/project_dialogs.h"
#include "workshop_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// The whole road through the window's dialogs: activation and packaging confirmed in their dialogs
// run as real jobs (git remote, fixture Gradle and aapt2, loopback object storage), and the history
// card of the packaging job shows the build and a QR code of the download address.
TEST_F(WorkshopTest, JobsLaunchedFromTheDialogsRunAndTheirHistoryCardShowsTheCode)
{
    TempDir tmp;
    const QString remotes = tmp.path() + u"/remotes"_s;
    const QString workspace = tmp.path() + u"/workspace"_s;
    QDir().mkpath(remotes);
    QDir().mkpath(workspace);
    // The one fake Java path serves both as the stored setting and as the activation dialog's
    // preset, so the later JDK check compares equal paths.
    const QString java = makeFakeJdk(tmp.path());
    setSetting(EnvKeys::envGitKey, QStandardPaths::findExecutable(u"git"_s));
    setSetting(EnvKeys::envWorkspaceRootKey, workspace);
    setSetting(EnvKeys::envAndroidKey, QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/sdk"));
    setSetting(EnvKeys::envJavaKey, java);
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket", tmp.path() + u"/objects"_s);
    // The same key pair and bucket as the peer, so the upload is accepted and its address starts
    // with the peer's endpoint.
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    GitRemote::Options options;
    options.name = u"dialogapp"_s;
    const GitRemote remote(remotes, options);
    auto record = makeProject(u"对话框项目"_s, remote.url(), u"main"_s);
    record->projectDesc = u"从对话框启动"_s;
    // The record must be stored before the dialogs open, since jobs and history are saved against
    // it.
    ASSERT_TRUE(ProjectRecordOperator::insert(record));

    QWidget page;
    page.resize(1000, 800);
    // The parent page is shown so the dialogs open over a visible widget.
    page.show();
    WorkShopVm workshop;

    CustomDialog* dialog = ProjectDialogs::showActiveDialog(&page, workshop, record, java);
    // Confirming queues the activation at once; waitIdle then runs the workshop until the job has
    // ended.
    dialog->findChild<ActiveDialogWidget*>()->buttonRow()->okButton()->click();
    ASSERT_TRUE(workshop.queryListNotEmpty());
    ASSERT_TRUE(waitIdle(workshop)) << "the activation did not end";
    // On failure, the last history entry's result text explains why.
    ASSERT_TRUE(record->preCheckOk) << record->jobHistoryList->last()->jobResult.value_or(QString()).toStdString();

    dialog = ProjectDialogs::showPackageDialog(&page, workshop, record);
    auto* content = dialog->findChild<StartPackageDialogWidget*>();
    ASSERT_NE(content, nullptr);
    QComboBox* orders = content->orderChooser()->comboBox();
    const int release = orders->findText(u"assembleRelease"_s);
    ASSERT_GE(release, 0);
    orders->setFocus();
    // The combo box starts with no selection (index -1), so release + 1 Down presses reach the
    // release entry; for example, index 1 needs two presses, -1 to 0 to 1. Key presses drive the
    // same path a user's selection would.
    for (int i = 0; i <= release; ++i) {
        QTest::keyClick(orders, Qt::Key_Down);
    }
    ASSERT_EQ(content->selectedOrder(), u"assembleRelease"_s);
    content->updateLog().setText(u"对话框打包"_s);
    // The second platform button selects the upload platform that the peer serves.
    content->platformChoice()->buttons().at(1)->click();
    EXPECT_EQ(content->jdkChoice()->choice()->envPath, java) << "the activation's JDK";
    content->buttonRow()->okButton()->click();
    // An empty error text means the dialog accepted the settings and queued the job.
    EXPECT_TRUE(content->buttonRow()->errorText().isEmpty()) << content->buttonRow()->errorText().toStdString();
    ASSERT_TRUE(workshop.queryListNotEmpty());
    ASSERT_TRUE(waitIdle(workshop)) << "the packaging job did not end";

    const QList<JobHistoryEntityPtr> recent = ProjectRecordOperator::getRecentJobHistoryList(-1);
    ASSERT_FALSE(recent.isEmpty());
    // Activation is also in the history, so the packaging entry being first shows that the list
    // begins with the newest entry.
    const JobHistoryEntityPtr entry = recent.front();
    ASSERT_EQ(entry->jobType, u"打包"_s);
    ASSERT_EQ(entry->success, true) << entry->jobResult.value_or(QString()).toStdString();
    HistoryCard card(record, entry, true);
    // Given the height it asks for, so the details form and QR code are laid out.
    card.resize(900, card.sizeHint().height());
    card.show();
    ASSERT_EQ(card.appInfoCard()->form(), AppInfoCard::Form::Details);
    const MyAppInfo& info = card.myAppInfo();
    EXPECT_EQ(info.buildName, u"Velmora Demo"_s);
    EXPECT_EQ(info.buildUpdateDescription, u"对话框打包"_s);
    const QString address = info.buildQRCodeURL.value_or(QString());
    EXPECT_TRUE(address.startsWith(peer.endpoint() + u"/"_s)) << address.toStdString();
    EXPECT_TRUE(address.endsWith(u"_app-release.apk"_s)) << address.toStdString();
    ASSERT_NE(card.appInfoCard()->qrCode(), nullptr);
    // The rendered QR code is read back and must hold exactly the download address and nothing
    // else.
    EXPECT_EQ(decodeQr(*card.appInfoCard()->qrCode()), QStringList{address});
    EXPECT_EQ(card.stamp()->style().text, u"打包成功"_s);
    EXPECT_EQ(card.fastUploadButton(), nullptr);
}

} // namespace
} // namespace velmora::test
