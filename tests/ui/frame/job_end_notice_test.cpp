/*
 * Starts the whole application through startApplication on a temporary cache folder, with the
 * keyring off and secrets keyed by a file in a temporary folder. It checks that the window's
 * JobEndNotice raises one notice per WorkShopVm jobEnded signal while JobNoticeSetting is on. It
 * also checks that activating a notice brings the window back, routes to the project manager and
 * opens the recent job history dialog. The fixture closes every box store before and after each
 * test and deletes leftover CustomDialog windows.
 */
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "models/workshop/job_notice_setting.h"
#include "models/workshop/work_shop_vm.h"
#include "store/box/box.h"
#include "store/secret/secret_protector.h"
#include "support/temp_dir.h"
#include "ui/comm/dialog_util.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/job_end_notice.h"
#include "ui/frame/router.h"
#include "ui/frame/startup.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

class JobEndNoticeTest : public ::testing::Test
{
protected:
    JobEndNoticeTest()
    {
        // Stores left open elsewhere would otherwise carry over into this startup.
        BoxStorage::closeAll();
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_keys.filePath(u"secret.key"_s));
    }
    ~JobEndNoticeTest() override
    {
        // Dialogs are top-level windows, not children of the App, so they outlive it unless
        // deleted here.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<CustomDialog*>(widget)) {
                delete widget;
            }
        }
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
    }

    test::TempDir m_keys;
    test::TempDir m_cache;
};

TEST_F(JobEndNoticeTest, OneNoticePerEndedJobUnlessTurnedOffAndItsClickLeadsToTheHistory)
{
    const QString folder = m_cache.filePath(u"velmora"_s);
    QDir().mkpath(folder);
    const StartupOutcome outcome = startApplication(folder);
    ASSERT_FALSE(outcome.window.isNull());
    App& window = *outcome.window;
    auto* notice = window.findChild<JobEndNotice*>();
    ASSERT_NE(notice, nullptr) << "the window tells when a job ends";
    WorkShopVm& workshop = window.models().workShopVm();
    QSignalSpy raised(notice, &JobEndNotice::noticeRaised);

    EXPECT_TRUE(JobNoticeSetting::enabled()) << "on unless turned off";
    // The notice carries the job name in its title and the result text; the job kind argument does
    // not appear.
    Q_EMIT workshop.jobEnded(u"demo"_s, u"打包"_s, u"打包成功"_s);
    Q_EMIT workshop.jobEnded(u"other"_s, u"激活"_s, u"激活已取消"_s);
    EXPECT_EQ(QList<QVariantList>(raised.cbegin(), raised.cend()),
              (QList<QVariantList>{{u"作业结束: demo"_s, u"打包成功"_s}, {u"作业结束: other"_s, u"激活已取消"_s}}));

    // While off, no notice is raised; turning it back on resumes at once.
    JobNoticeSetting::setEnabled(false);
    Q_EMIT workshop.jobEnded(u"demo"_s, u"打包"_s, u"打包失败"_s);
    EXPECT_EQ(raised.size(), 2) << "turned off";
    JobNoticeSetting::setEnabled(true);
    Q_EMIT workshop.jobEnded(u"demo"_s, u"打包"_s, u"打包失败"_s);
    EXPECT_EQ(raised.size(), 3);

    // Clicking the notice: the window in front, on the recent job results.
    window.router().go(u"/"_s);
    window.showMinimized();
    Q_EMIT notice->activated();
    EXPECT_EQ(window.router().location(), u"/project_manager"_s);
    EXPECT_FALSE(window.isMinimized());
    CustomDialog* recent = nullptr;
    // Takes the last visible CustomDialog among the top-level windows.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(widget); dialog && dialog->isVisible()) {
            recent = dialog;
        }
    }
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"最近作业历史"_s);
    delete recent;
    delete outcome.window;
}

} // namespace
} // namespace velmora
