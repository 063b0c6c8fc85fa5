/*
 * Drives the real App window through its FrameworkPage (pane taps and search, title bar text and
 * dragging, the close dialog, minimum size, toasts, and network listening that waits for the first
 * display), and separately checks the route table and selected-index rules with no window.
 * FrameTest builds an App over a SettingsSandbox with an extra "/env" page that counts how often
 * it is made. Before the window is shown, it gives EnvParamVm a scripted connectivity source, kept
 * in m_source, and a probe that always answers false. Tests reach the frame, pane and models only
 * through the App.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "models/env/env_param_vm.h"
#include "models/toast/toast_util.h"
#include "models/workshop/work_shop_vm.h"
#include "services/settings_sandbox.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/first_frame.h"
#include "ui/comm/network_state_widget.h"
#include "ui/comm/toast_host.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/framework_page.h"
#include "ui/frame/navigation_pane.h"
#include "ui/frame/router.h"
#include "ui/frame/title_bar.h"
#include "ui/frame/window_buttons.h"
#include "ui/home/home_page.h"
#include "ui/routes/route.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Emits networkChanged only when a test calls report, so network changes happen exactly when a
// test decides.
class ScriptedConnectivity final : public ConnectivitySource
{
public:
    void report(NetKind kind) { Q_EMIT networkChanged(kind); }
};

// A model that only the tests know: the holder must make and keep it without being told about it.
class CountingModel final : public QObject
{
public:
    // Counts constructions so a test can prove the models holder made the instance only once.
    CountingModel() { ++made; }
    static inline int made = 0;
};

// The real window over real stores, with a page at "/env" that has a text box.
class FrameTest : public ::testing::Test
{
protected:
    FrameTest()
    {
        // Registering "/env" again replaces its page but keeps its place, so it stays pane item 1,
        // which tapItem(1) relies on.
        RouteTable routes = statefulRouter();
        routes.registerPage(u"/env"_s, [this](AppModels&) -> QWidget* {
            // Proves the factory runs once, however often the page is revisited.
            ++m_envPagesMade;
            auto* page = new QWidget();
            auto* box = new QLineEdit(page);
            // The object name lets tests find the box with findChild.
            box->setObjectName(u"envInput"_s);
            (new QVBoxLayout(page))->addWidget(box);
            return page;
        });
        m_app = new App(std::move(routes));
        EnvParamVm& env = m_app->models().envParamModel();
        // Both hooks are set before show(), because listening only starts after the first display;
        // set later, the real source and probe could already be in use.
        env.setConnectivityFactory([this] {
            auto made = std::make_unique<ScriptedConnectivity>();
            // EnvParamVm takes ownership of the source; m_source stays null until listening
            // actually creates one.
            m_source = made.get();
            return made;
        });
        // Answers synchronously, so no probe process is started.
        env.setProbe([](std::function<void(bool)> answer) { answer(false); });
        m_app->resize(1100, 760);
        // With interception on, closing opens a confirm dialog instead of closing; some tests turn
        // it off.
        m_app->setPreventClose(true);
        m_app->show();
        // Geometry, visibility and focus checks only make sense once the window is really on
        // screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_app));
    }
    // If a close test already destroyed the window, the QPointer is null and deleting it does
    // nothing.
    ~FrameTest() override { delete m_app; }

    FrameworkPage* frame() const { return m_app->frame(); }
    NavigationPane* pane() const { return frame()->pane(); }
    // Indices follow pane order: 0 home, 1 "/env", 3 "/work_shop".
    void tapItem(int index) const { QTest::mouseClick(pane()->items().at(index), Qt::LeftButton); }

    // Declared before m_app, so the sandbox exists before the App reads settings and outlives it
    // until after the destructor body.
    test::SettingsSandbox m_settings;
    // Goes null by itself when the window is destroyed, which the close tests poll for.
    QPointer<App> m_app;
    ScriptedConnectivity* m_source = nullptr;
    int m_envPagesMade = 0;
};

TEST_F(FrameTest, StartsHomeAndKeepsEachPageAsItWasLeft)
{
    EXPECT_EQ(m_app->router().location(), u"/"_s);
    EXPECT_EQ(pane()->selectedIndex(), 0);
    EXPECT_TRUE(pane()->items().at(0)->isSelected());
    EXPECT_NE(qobject_cast<HomePage*>(frame()->currentPage()), nullptr);
    // Pages are made lazily, so "/env" has no widget until it is first visited.
    EXPECT_EQ(frame()->pageFor(u"/env"_s), nullptr) << "pages are made on their first visit";

    QSignalSpy moved(&m_app->router(), &Router::locationChanged);
    tapItem(0);
    EXPECT_EQ(moved.count(), 0) << "tapping the marked item does not navigate";

    tapItem(1);
    EXPECT_EQ(m_app->router().location(), u"/env"_s);
    EXPECT_EQ(pane()->selectedIndex(), 1);
    QWidget* envPage = frame()->currentPage();
    ASSERT_EQ(envPage, frame()->pageFor(u"/env"_s));
    auto* box = envPage->findChild<QLineEdit*>(u"envInput"_s);
    ASSERT_NE(box, nullptr);
    // The typed text is later checked to show the page was hidden, not rebuilt.
    QTest::keyClicks(box, u"D:\\work"_s);

    tapItem(3);
    EXPECT_EQ(m_app->router().location(), u"/work_shop"_s);
    EXPECT_FALSE(envPage->isVisible());
    tapItem(1);
    EXPECT_EQ(frame()->currentPage(), envPage);
    EXPECT_EQ(box->text(), u"D:\\work"_s);
    EXPECT_EQ(m_envPagesMade, 1);
    // Three moves: to "/env", to "/work_shop", back to "/env"; the first tap on the selected item
    // added none.
    EXPECT_EQ(moved.count(), 3);

    // The indicator bar settles on the marked item.
    const QRect item = pane()->items().at(1)->geometry();
    // The indicator animates, so the test waits up to 3000 ms for its center to land inside item
    // 1.
    EXPECT_TRUE(
        QTest::qWaitFor([this, item] { return item.contains(pane()->indicator()->geometry().center()); }, 3000));
}

TEST_F(FrameTest, WorkspaceTitleFollowsTheSettingAtOnce)
{
    // The sandbox starts with no workspace root, so only the label prefix shows.
    EXPECT_EQ(frame()->titleBar()->workspaceText(), u"工作空间: "_s);
    m_app->models().envParamModel().setEnv(u"workSpaceRoot"_s, u"/home/dev/workspace"_s);
    EXPECT_EQ(frame()->titleBar()->workspaceText(), u"工作空间: /home/dev/workspace"_s);
    // The dedicated setter and the generic setEnv with its key both update the title without any
    // wait.
    m_app->models().envParamModel().workSpaceRoot(u"/srv/ws"_s);
    EXPECT_EQ(frame()->titleBar()->workspaceText(), u"工作空间: /srv/ws"_s);
}

TEST_F(FrameTest, CancelInTheCloseDialogKeepsTheWindow)
{
    // With interception on, the close button opens the dialog and the window stays visible.
    QTest::mouseClick(frame()->titleBar()->windowButtons()->closeButton(), Qt::LeftButton);
    ASSERT_NE(frame()->closeDialog(), nullptr);
    CustomDialog* dialog = frame()->closeDialog();
    EXPECT_TRUE(m_app->isVisible());
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"提示"_s);
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogText"_s)->text(), u"关闭应用吗？"_s);
    EXPECT_EQ(dialog->confirmButton()->text(), u"确定"_s);
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return frame()->closeDialog() == nullptr; }, 2000));
    // A short extra wait lets any deferred close run before the window is checked to still exist.
    QTest::qWait(20);
    ASSERT_FALSE(m_app.isNull());
    EXPECT_TRUE(m_app->isVisible());
}

TEST_F(FrameTest, ConfirmingTheCloseDialogEndsTheProgram)
{
    // The real event loop: confirming must make it return, as the program's main loop would.
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    // Closing is queued so it happens inside exec(); confirming must end that loop. The click
    // comes 50 ms later, once the dialog is up.
    QTimer::singleShot(0, m_app, [this] {
        m_app->close();
        QTimer::singleShot(50, m_app, [this] {
            ASSERT_NE(frame()->closeDialog(), nullptr);
            QTest::mouseClick(frame()->closeDialog()->confirmButton(), Qt::LeftButton);
        });
    });
    // Bounded: a loop that never ends fails instead of hanging.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(lastClosed.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app.isNull(); }, 2000)) << "the window is destroyed";
}

TEST_F(FrameTest, WithoutCloseInterceptionTheWindowClosesDirectly)
{
    m_app->setPreventClose(false);
    m_app->close();
    // A missing frame counts as no dialog.
    EXPECT_EQ(frame() ? frame()->closeDialog() : nullptr, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app.isNull(); }, 2000));
}

TEST_F(FrameTest, WindowIsNeverSmallerThanItsMinimum)
{
    // A 300x200 request is raised to at least 500x600.
    m_app->resize(300, 200);
    EXPECT_GE(m_app->width(), 500);
    EXPECT_GE(m_app->height(), 600);
}

TEST_F(FrameTest, ListeningStartsAfterTheFirstDisplay)
{
    EnvParamVm& env = m_app->models().envParamModel();
    // Listening is not on at show() and starts only after the first display, so the test waits up
    // to 2000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&env] { return env.isListening(); }, 2000));
    ASSERT_NE(m_source, nullptr);
    // An Ethernet report must show at once in the title bar's net badge.
    m_source->report(NetKind::Ethernet);
    auto* badge = frame()->titleBar()->findChild<QLabel*>(u"netBadge"_s);
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), u"以太网"_s);
}

// On a cold start the bus connection and the probe process of listening wait for the first frame.
TEST(ColdStartFrame, ListeningStartsOnlyOnceTheFirstFrameIsShown)
{
    test::SettingsSandbox settings;
    // The hold is taken before the App exists, and its release is tied to that App's first frame.
    FirstFrame::hold();
    auto app = std::make_unique<App>(statefulRouter());
    FirstFrame::releaseAfterFirstFrame(*app);
    EnvParamVm& env = app->models().envParamModel();
    bool startedDuringHold = false;
    env.setConnectivityFactory([&startedDuringHold] {
        // Records whether the hold was still pending when the source was made; it must not be.
        startedDuringHold = FirstFrame::pending();
        return std::make_unique<ScriptedConnectivity>();
    });
    env.setProbe([](std::function<void(bool)> answer) { answer(false); });
    app->resize(1100, 760);
    app->show();
    ASSERT_TRUE(QTest::qWaitFor([&env] { return env.isListening(); }, 5000));
    EXPECT_FALSE(startedDuringHold) << "listening started before the first frame";
    EXPECT_FALSE(FirstFrame::pending());
}

TEST_F(FrameTest, ModelsAreMadeOnceOnFirstUseAndFoundFromAnyPage)
{
    AppModels& models = m_app->models();
    EXPECT_FALSE(models.has<CountingModel>());
    // Reset so the count covers only this test's calls.
    CountingModel::made = 0;
    CountingModel& first = models.get<CountingModel>();
    EXPECT_EQ(&models.get<CountingModel>(), &first);
    EXPECT_EQ(CountingModel::made, 1);
    // The typed accessor and the generic get return the same instance.
    EXPECT_EQ(&models.envParamModel(), &models.get<EnvParamVm>());
    // The workshop runs from the start: dialogs queue jobs before its page was ever opened.
    EXPECT_TRUE(models.has<WorkShopVm>());

    tapItem(1);
    QWidget* page = frame()->currentPage();
    // Models are found from a page widget without being passed in.
    EXPECT_EQ(AppModels::from(page), &models);
    // A dialog opened from a page finds the models too: its title shows the network badges.
    CustomDialogOptions options;
    options.showLumbra = true;
    CustomDialog* dialog = DialogUtil::showCustomDialog(page, u"打包"_s, u"内容"_s, options);
    EXPECT_NE(dialog->findChild<NetworkStateWidget*>(), nullptr);
    delete dialog;
}

TEST_F(FrameTest, SearchSuggestionsNavigateAndClearTheBox)
{
    QLineEdit* search = pane()->searchBox();
    EXPECT_EQ(search->placeholderText(), u"Search"_s);
    QTest::keyClick(m_app, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(search->hasFocus()) << "opening the search puts the focus into the box";

    // Typed one character at a time, as an input method would deliver them.
    for (const QChar c : u"管理"_s) {
        // Each character is sent as text with Key_unknown, as an input method delivers it.
        QTest::sendKeyEvent(QTest::Click, search, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QAbstractItemView* popup = pane()->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([popup] { return popup->isVisible(); }, 2000));
    QStringList suggested;
    for (int row = 0; row < pane()->completer()->completionCount(); ++row) {
        // Walks the completion rows to collect every suggestion in order.
        pane()->completer()->setCurrentRow(row);
        suggested.append(pane()->completer()->currentCompletion());
    }
    EXPECT_EQ(suggested, (QStringList{u"工程管理"_s, u"缓存文件管理"_s}));

    // Two Down presses and Return pick the second suggestion, whose route is "/cash_files".
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(m_app->router().location(), u"/cash_files"_s);
    // After navigating, the box clears and gives up focus.
    EXPECT_TRUE(QTest::qWaitFor([search] { return search->text().isEmpty() && !search->hasFocus(); }, 2000));
}

TEST_F(FrameTest, TitleBarMovesTheWindowAndCaptionButtonsChangeItsState)
{
    QWidget* drag = frame()->titleBar()->findChild<QWidget*>(u"workspaceTitle"_s);
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(frame()->titleBar()->height(), 50);
    EXPECT_EQ(frame()->titleBar()->windowButtons()->size(), QSize(138, 50));
    const QPoint before = m_app->pos();
    const QPoint grab(40, 25);
    // Dragging the workspace title by (60, 40) must move the window by exactly that offset.
    QTest::mousePress(drag, Qt::LeftButton, {}, grab);
    QTest::mouseMove(drag, grab + QPoint(60, 40));
    QTest::mouseRelease(drag, Qt::LeftButton, {}, grab + QPoint(60, 40));
    EXPECT_EQ(m_app->pos(), before + QPoint(60, 40));

    WindowButtons* buttons = frame()->titleBar()->windowButtons();
    // Each maximize click toggles the state; minimize is checked last so the window is not left
    // maximized.
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->isMaximized(); }, 2000));
    QTest::mouseClick(buttons->maximizeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_app->isMaximized(); }, 2000));
    QTest::mouseClick(buttons->minimizeButton(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_app->isMinimized(); }, 2000));
}

TEST_F(FrameTest, ToastsFromModelsShowOverTheWholeWindow)
{
    // The call names no window, yet the toast lands on the App's host, which covers the whole
    // window and centers the toast within 2 px.
    ToastUtil::showPrettyToast(u"打包任务已入列"_s);
    ASSERT_EQ(m_app->toastHost()->toasts().size(), 1);
    EXPECT_EQ(m_app->toastHost()->geometry(), m_app->rect());
    const QRect toast = m_app->toastHost()->toasts().front()->geometry();
    EXPECT_NEAR(toast.center().x(), m_app->width() / 2, 2);
    EXPECT_NEAR(toast.center().y(), m_app->height() / 2, 2);
}

TEST(FrameRoutes, FiveBranchesInPaneOrder)
{
    // Five branches in pane order; the pane tests rely on these indices.
    const QList<NavItem> items = originalItems(statefulRouter());
    const QList<std::pair<QString, QString>> expected{{u"首页"_s, u"/"_s},
                                                      {u"环境参数"_s, u"/env"_s},
                                                      {u"工程管理"_s, u"/project_manager"_s},
                                                      {u"作业工坊"_s, u"/work_shop"_s},
                                                      {u"缓存文件管理"_s, u"/cash_files"_s}};
    ASSERT_EQ(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].title, expected[i].first);
        EXPECT_EQ(items[i].key, expected[i].second);
    }
}

TEST(FrameRoutes, SelectedIndexIsTheFirstItemWithTheLocationAsKeyElseHome)
{
    QList<NavItem> items = originalItems(statefulRouter());
    // A keyless item at 1 shifts every real index by one; the duplicate "/env" at the end checks
    // that the first match wins (2, not 6).
    items.insert(1, NavItem{u"无键"_s, QString()});
    items.append(NavItem{u"重复"_s, u"/env"_s});
    struct Row
    {
        QString location;
        int index;
    };
    // Unknown, empty and differently cased locations fall back to 0; the empty location does not
    // pick the keyless item at 1, and matching is case-sensitive.
    const Row rows[] = {{u"/"_s, 0},          {u"/env"_s, 2},        {u"/project_manager"_s, 3},
                        {u"/work_shop"_s, 4}, {u"/cash_files"_s, 5}, {u"/nowhere"_s, 0},
                        {u""_s, 0},           {u"/ENV"_s, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.location.toStdString());
        EXPECT_EQ(calculateSelectedIndex(items, row.location), row.index);
    }
}

TEST(FrameRoutes, RegisteringAPathAgainReplacesItsPageAndKeepsItsPlace)
{
    RouteTable routes = statefulRouter();
    bool made = false;
    routes.registerPage(u"/work_shop"_s, [&made](AppModels&) -> QWidget* {
        made = true;
        return new QWidget();
    });
    // Re-registering keeps index 3 and the title but swaps in the new factory, which the call
    // below proves ran.
    ASSERT_EQ(routes.indexOf(u"/work_shop"_s), 3);
    EXPECT_EQ(routes.branches().at(3).title, u"作业工坊"_s);
    AppModels models;
    std::unique_ptr<QWidget> page(routes.branches().at(3).factory(models));
    EXPECT_TRUE(made);
    Router router(routes);
    // An unknown path lands on "/".
    router.go(u"/nowhere"_s);
    EXPECT_EQ(router.location(), u"/"_s) << "no other path exists";
}

} // namespace
} // namespace velmora
