/*
 * Drives DialogUtil's dialogs and info bars as a user would, by clicking buttons and pressing keys
 * on a 900 by 900 page that the fixture gives each test. Table-driven cases check four things:
 * judgePop can veto the closing while onConfirm still runs, showActions and showCancel decide how
 * many buttons exist, and Escape leaves a modal dialog open. They also check that long text
 * scrolls inside a bounded dialog while a custom view is placed unwrapped, and that an info bar
 * centres itself at the page's bottom and disappears on its cross or after its duration. Dialogs
 * are watched through QPointer, so a test waits for deletion instead of assuming it.
 */
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/comm/dialog_util.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Each test gets its own shown page to parent the dialogs. The destructor deletes any CustomDialog
// still listed among the top-level widgets, so a failed assertion that skips a test's own delete
// does not carry dialogs into the next test.
class DialogTest : public ::testing::Test
{
protected:
    DialogTest()
    {
        // The page must be shown and sized, because the info-bar test compares geometry against
        // its width and height.
        m_page.resize(900, 900);
        m_page.show();
    }
    ~DialogTest() override
    {
        // topLevelWidgets returns its list by value, so deleting dialogs inside the loop does not
        // disturb the iteration.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<CustomDialog*>(top)) {
                delete dialog;
            }
        }
    }

    QWidget m_page;
};

TEST_F(DialogTest, JudgePopGuardsOnlyTheClosingAndOnConfirmAlwaysRuns)
{
    struct Row
    {
        const char* name;
        bool hasJudge;
        bool judgeAnswer;
        bool closes;
    };
    // Without a judge the click always closes the dialog. With one, only its answer decides
    // whether the dialog closes, yet onConfirm is expected in every row.
    const Row rows[] = {
        {"no judge", false, false, true},
        {"judge says yes", true, true, true},
        {"judge says no", true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList calls;
        CustomDialogOptions options;
        if (row.hasJudge) {
            // The judge records itself before answering, so the expected order judge then confirm
            // shows that judgePop is asked before onConfirm runs.
            options.judgePop = [&calls, &row] {
                calls.append(u"judge"_s);
                return row.judgeAnswer;
            };
        }
        options.onConfirm = [&calls] { calls.append(u"confirm"_s); };
        // QPointer turns null once the dialog deletes itself, which is how a closing is observed
        // below.
        QPointer<CustomDialog> dialog = DialogUtil::showCustomDialog(&m_page, u"提示"_s, u"内容"_s, options);
        ASSERT_TRUE(dialog->isVisible());
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
        // For example, "judge says no" still yields [judge, confirm] even though the dialog stays
        // open.
        EXPECT_EQ(calls, row.hasJudge ? (QStringList{u"judge"_s, u"confirm"_s}) : QStringList{u"confirm"_s});
        EXPECT_EQ(dialog->isVisible(), !row.closes);
        if (row.closes) {
            // Deletion can come from a later event, so the test polls for up to two seconds
            // instead of checking once.
            EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 2000)) << "a closed dialog goes away";
        } else {
            // Still open after the event loop has run, and a second press asks again.
            QTest::qWait(20);
            ASSERT_FALSE(dialog.isNull());
            EXPECT_TRUE(dialog->isVisible());
            QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
            // Two entries from the first press plus judge and confirm again: a refusal leaves the
            // button working.
            EXPECT_EQ(calls.size(), 4);
            delete dialog;
        }
    }
}

TEST_F(DialogTest, ActionOptionsDecideWhichButtonsExist)
{
    struct Row
    {
        const char* name;
        bool showActions;
        bool showCancel;
        int buttons;
    };
    // showCancel matters only when actions are shown. Without actions no button exists at all,
    // even when cancel was asked for.
    const Row rows[] = {
        {"both", true, true, 2},
        {"confirm only", true, false, 1},
        {"no actions, cancel asked for", false, true, 0},
        {"no actions at all", false, false, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CustomDialogOptions options;
        options.showActions = row.showActions;
        options.showCancel = row.showCancel;
        options.confirmText = u"确定"_s;
        CustomDialog* dialog = DialogUtil::showCustomDialog(&m_page, u"提示"_s, u"关闭应用吗？"_s, options);
        // The count covers every QPushButton under the dialog, so a row's number is the dialog's
        // total of push buttons.
        const QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
        EXPECT_EQ(buttons.size(), row.buttons);
        if (row.buttons > 0) {
            EXPECT_EQ(dialog->confirmButton()->text(), u"确定"_s);
        }
        if (row.buttons == 2) {
            // The cancel text is the default one, since these options never set it.
            EXPECT_EQ(dialog->cancelButton()->text(), u"取消"_s);
        }
        delete dialog;
    }
}

TEST_F(DialogTest, CancelClosesWithoutConfirmingAndEscapeDoesNotClose)
{
    bool confirmed = false;
    CustomDialogOptions options;
    options.onConfirm = [&confirmed] { confirmed = true; };
    QPointer<CustomDialog> dialog = DialogUtil::showCustomDialog(&m_page, u"提示"_s, u"内容"_s, options);
    // Default options keep the confirm button's default text and still give a cancel button, used
    // below.
    EXPECT_EQ(dialog->confirmButton()->text(), u"我知道了!"_s);
    EXPECT_TRUE(dialog->isModal());
    // Escape must not close the modal dialog; only the buttons may.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    // Cancel closes the dialog but must not run onConfirm.
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return dialog.isNull(); }, 2000));
}

TEST_F(DialogTest, LongTextScrollsInsideTheDialogAndViewsAreNotWrapped)
{
    QString longText;
    // 120 lines make the content far taller than the 700 pixel limit, so the scroll area's
    // vertical maximum must be positive.
    for (int i = 0; i < 120; ++i) {
        longText += u"第%1行：很长的说明文字。\n"_s.arg(i);
    }
    CustomDialog* textDialog = DialogUtil::showCustomDialog(&m_page, u"提示"_s, longText);
    // A short wait lets the layout settle before sizes are read.
    QTest::qWait(10);
    EXPECT_LE(textDialog->height(), 700);
    EXPECT_LE(textDialog->width(), 500);
    auto* scroll = textDialog->findChild<QScrollArea*>(u"dialogScroll"_s);
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    delete textDialog;

    // The label starts without a parent. isAncestorOf checks that the dialog takes it in, so
    // deleting the dialog also deletes the view through Qt's parent ownership.
    auto* view = new QLabel(u"视图"_s);
    CustomDialogOptions wide;
    wide.maxWidth = 800;
    CustomDialog* viewDialog = DialogUtil::showCustomDialog(&m_page, u"标题"_s, view, wide);
    QTest::qWait(10);
    // A custom view goes in unwrapped, so no scroll area is created for it.
    EXPECT_EQ(viewDialog->findChild<QScrollArea*>(), nullptr);
    EXPECT_TRUE(viewDialog->isAncestorOf(view));
    EXPECT_LE(viewDialog->width(), 800);
    EXPECT_GT(view->width(), 600) << "a view is stretched to the dialog's width";
    delete viewDialog;
}

TEST_F(DialogTest, InfoBarSitsAtTheBottomCentreAndGoesAwayByCrossOrTime)
{
    InfoOptions options;
    options.severity = InfoSeverity::Error;
    options.title = u"出错了"_s;
    // A one-minute duration keeps the bar alive through all the geometry checks, so only the close
    // button can remove it here.
    options.duration = std::chrono::milliseconds(60000);
    QPointer<QWidget> bar = DialogUtil::showInfo(u"文件无法打开"_s, &m_page, options);
    ASSERT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->findChild<QLabel*>(u"infoBarTitle"_s)->text(), u"出错了"_s);
    EXPECT_EQ(bar->findChild<QLabel*>(u"infoBarContent"_s)->text(), u"文件无法打开"_s);
    const QRect geometry = bar->geometry();
    // Centred to within 2 pixels, with its bottom edge inside the last 60 pixels of the page.
    EXPECT_NEAR(geometry.center().x(), m_page.width() / 2, 2);
    EXPECT_GT(geometry.bottom(), m_page.height() - 60);
    EXPECT_LE(geometry.bottom(), m_page.height());
    // It follows the page's size.
    m_page.resize(700, 600);
    // After resizing to 700 by 600, the bar must move to the new centre and bottom without being
    // shown again.
    EXPECT_NEAR(bar->geometry().center().x(), 350, 2);
    EXPECT_GT(bar->geometry().bottom(), 540);
    QTest::mouseClick(bar->findChild<QPushButton*>(u"infoBarClose"_s), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&bar] { return bar.isNull(); }, 2000));

    // The same options with 150 ms: the title carries over, and the bar must delete itself when
    // the time runs out.
    options.duration = std::chrono::milliseconds(150);
    QPointer<QWidget> timed = DialogUtil::showInfo(u"已保存"_s, &m_page, options);
    EXPECT_EQ(timed->findChild<QLabel*>(u"infoBarTitle"_s)->text(), u"出错了"_s);
    EXPECT_TRUE(QTest::qWaitFor([&timed] { return timed.isNull(); }, 5000));
}

} // namespace
} // namespace velmora
