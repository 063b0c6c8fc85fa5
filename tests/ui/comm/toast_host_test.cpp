/*
 * Tests how ToastHost places and keeps the CustomToast widgets raised through ToastUtil: separate
 * lifetimes, stacking and centring, clicks passing through, elision of long text, and moving into
 * an open dialog and back. The fixture shortens the global toast timings and puts the saved copy
 * back in its destructor, so later tests see the original values. Each test shows a window filled
 * by one button with a host laid over it, so hit tests and geometry can be checked against the
 * button and the window centre.
 */
#include <QElapsedTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/toast/toast_util.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/toast_host.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// A window with a button filling it and the toast host on top, with short toast timings.
class ToastTest : public ::testing::Test
{
protected:
    // m_saved copies the timings before any change, for the destructor to restore.
    ToastTest() : m_saved(timings())
    {
        // 1500 ms visible and 50 ms fade keep the lifetime test short while still telling the two
        // toasts apart.
        timings().toastDuration = std::chrono::milliseconds(1500);
        timings().toastFade = std::chrono::milliseconds(50);
        auto* column = new QVBoxLayout(&m_window);
        column->setContentsMargins(0, 0, 0, 0);
        m_button = new QPushButton(u"下面的按钮"_s, &m_window);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_button);
        // The host is added after the layout and is not part of it, so it lies over the button.
        m_host = new ToastHost(&m_window);
        m_window.resize(800, 600);
        m_window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    ~ToastTest() override { timings() = m_saved; }

    Timings m_saved;
    QWidget m_window;
    QPushButton* m_button;
    ToastHost* m_host;
};

TEST_F(ToastTest, EachToastStaysForItsOwnDurationWhileOthersCome)
{
    QElapsedTimer clock;
    clock.start();
    ToastUtil::showPrettyToast(u"第一条"_s);
    // The second toast starts 700 ms after the first, so the first should leave at about 1500 ms
    // and the second at about 2200 ms.
    QTest::qWait(700);
    ToastUtil::showPrettyToast(u"第二条"_s, false);
    ASSERT_EQ(m_host->toasts().size(), 2);
    EXPECT_EQ(m_host->toasts()[0]->text(), u"第一条"_s);
    EXPECT_TRUE(m_host->toasts()[0]->success());
    EXPECT_FALSE(m_host->toasts()[1]->success());
    // Both in the middle of the window, one above the other, not on top of each other.
    const QRect first = m_host->toasts()[0]->geometry();
    const QRect second = m_host->toasts()[1]->geometry();
    EXPECT_FALSE(first.intersects(second));
    EXPECT_NEAR(first.center().x(), 400, 2);
    // The middle of the two-toast stack sits at the window's vertical centre, 600 / 2 = 300.
    EXPECT_NEAR((first.top() + second.bottom()) / 2, 300, 2);

    ASSERT_TRUE(QTest::qWaitFor([this] { return m_host->toasts().size() == 1; }, 5000));
    EXPECT_GE(clock.elapsed(), 1500) << "the first toast went before its time";
    EXPECT_EQ(m_host->toasts()[0]->text(), u"第二条"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_host->toasts().isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 700 + 1500);
}

TEST_F(ToastTest, ClicksPassThroughAToastToTheButtonBeneath)
{
    ToastUtil::showPrettyToast(u"点我也没用"_s);
    ASSERT_EQ(m_host->toasts().size(), 1);
    CustomToast* toast = m_host->toasts().front();
    const QPoint centre = toast->mapTo(&m_window, toast->rect().center());
    // childAt finding the button under the toast's centre shows the toast is skipped by hit
    // testing.
    ASSERT_EQ(m_window.childAt(centre), m_button) << "the toast must not take the pointer";
    QSignalSpy clicked(m_button, &QPushButton::clicked);
    // The click goes through the window handle, so it follows the real event routing rather than
    // being sent to the button.
    QTest::mouseClick(m_window.windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ToastTest, LongMessagesEndInAnEllipsisAndToastsFollowTheWindowSize)
{
    // Two hundred characters, far wider than the 800 px window.
    const QString message = QString(u"很长的消息"_s).repeated(40);
    ToastUtil::showPrettyToast(message);
    ASSERT_EQ(m_host->toasts().size(), 1);
    CustomToast* toast = m_host->toasts().front();
    EXPECT_LE(toast->width(), m_window.width());
    EXPECT_TRUE(toast->shownText().endsWith(u"…"_s)) << toast->shownText().toStdString();
    EXPECT_LT(toast->shownText().size(), message.size());

    // Resizing re-centres the toast at once, at 500 / 2 and 400 / 2, without waiting.
    m_window.resize(500, 400);
    EXPECT_NEAR(toast->geometry().center().x(), 250, 2);
    EXPECT_NEAR(toast->geometry().center().y(), 200, 2);
    EXPECT_LE(toast->width(), 500);

    ToastUtil::showPrettyToast(u"短消息"_s);
    // A short message is shown whole, so the ellipsis comes only from lack of room.
    EXPECT_EQ(m_host->toasts().back()->shownText(), u"短消息"_s);
}

TEST_F(ToastTest, ToastsRaisedWhileADialogIsOpenShowAboveItAndComeBackWhenItCloses)
{
    CustomDialog* dialog = DialogUtil::showCustomDialog(m_button, u"打包配置"_s, u"内容"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ToastUtil::showPrettyToast(u"你必须选择一个打包命令"_s);
    ASSERT_EQ(m_host->toasts().size(), 1);
    CustomToast* toast = m_host->toasts().front();
    // While a dialog is open, the toast is moved into the dialog's window, inside it and centred
    // across it.
    EXPECT_EQ(toast->window(), dialog) << "a toast behind the dialog could not be seen";
    EXPECT_TRUE(toast->isVisible());
    const QRect inDialog(toast->mapTo(dialog, QPoint(0, 0)), toast->size());
    EXPECT_TRUE(dialog->rect().contains(inDialog));
    EXPECT_NEAR(inDialog.center().x(), dialog->width() / 2, 2);
    // Clicks still reach the dialog's own buttons beneath the toast.
    const QWidget* under = dialog->childAt(inDialog.center());
    // The widget under the toast's centre is neither the toast nor inside it, so the dialog's
    // controls still get clicks.
    EXPECT_TRUE(under != toast && !toast->isAncestorOf(under));

    dialog->cancelButton()->click();
    // After the dialog closes, the same toast returns to the main window within 1 s and keeps its
    // remaining time.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return m_host->toasts().size() == 1 && m_host->toasts().front()->window() == &m_window; }, 1000))
        << "the toast outlives the dialog";
    toast = m_host->toasts().front();
    EXPECT_EQ(toast->window(), &m_window);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_NEAR(toast->geometry().center().x(), 400, 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_host->toasts().isEmpty(); }, 5000));
}

TEST_F(ToastTest, AWindowClosedWithADialogAndItsToastOpenGoesCleanly)
{
    // A second window with its own host, so destroying it does not touch the fixture's window.
    auto window = std::make_unique<QWidget>();
    auto* host = new ToastHost(window.get());
    window->resize(700, 500);
    window->show();
    CustomDialog* dialog = DialogUtil::showCustomDialog(window.get(), u"激活配置"_s, u"内容"_s);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    ToastUtil::showPrettyToast(u"激活任务入列失败,发现重复任务"_s);
    ASSERT_FALSE(host->toasts().isEmpty());
    EXPECT_EQ(host->toasts().back()->window(), dialog);
    // Destroying the window also destroys its dialog and the toast in it; the test then checks
    // that the fixture's host still empties as usual.
    window.reset();
    QTest::qWait(50);
    // The fixture's window took its own copy of the toast; it still runs normally.
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_host->toasts().isEmpty(); }, 5000));
}

} // namespace
} // namespace velmora
