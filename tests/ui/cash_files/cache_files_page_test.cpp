/*
 * Drives CacheFilesPage through Qt Test input against a FileRepoPeer that serves files written
 * into a temp folder. It checks the page's widgets, the saved preferences, the toasts and the
 * files that land in the save folder. The fixture builds the served tree, a model and a page over
 * it. Each test fills the host and path inputs, presses the main button and waits on the model's
 * counts, while hold and release on the peer keep the page in a chosen state. Retry waits are
 * shortened for the run, then restored after any dialogs left open are deleted.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/cache_files/cache_files_vm.h"
#include "models/cache_files/download_button_controller.h"
#include "models/toast/toast_util.h"
#include "support/file_repo_peer.h"
#include "support/preferences_sandbox.h"
#include "support/temp_dir.h"
#include "ui/cash_files/cache_files_page.h"
#include "ui/cash_files/download_button.h"
#include "ui/cash_files/loading_overlay.h"
#include "ui/comm/dialog_util.h"

using namespace velmora;
using namespace Qt::Literals::StringLiterals;
using velmora::test::FileRepoPeer;
using velmora::test::PreferencesSandbox;
using velmora::test::TempDir;

namespace {

// Parent folders are created first so nested served paths such as "m/lib/1.0/..." can be written;
// ASSERT_TRUE in a void helper returns from this helper only, not from the calling test.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Returns the first visible CustomDialog among the top-level widgets, or nullptr when none is
// shown; hidden dialogs are skipped.
CustomDialog* openDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(top); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Renders the widget into an image and reads one pixel, so colours are checked as painted rather
// than from style properties.
QColor pixel(QWidget& widget, int x, int y)
{
    return widget.grab().toImage().pixelColor(x, y);
}

// The page over a model of its own, a served folder "/m/lib/1.0/" and a save folder, on screen.
class CacheFilesPageTest : public ::testing::Test
{
protected:
    // Timings are global, so the previous values are saved before downloadRetryWait is cut to 20
    // ms and put back in the destructor; the served folder gets a small pom, a 512 KiB jar and a
    // 64 KiB sources jar.
    CacheFilesPageTest()
    {
        m_savedTimings = timings();
        timings().downloadRetryWait = std::chrono::milliseconds(20);
        writeFile(m_served.filePath(u"m/lib/1.0/lib-1.0.pom"_s), "<project/>\n");
        writeFile(m_served.filePath(u"m/lib/1.0/lib-1.0.jar"_s), QByteArray(512 * 1024, 'j'));
        writeFile(m_served.filePath(u"m/lib/1.0/lib-1.0-sources.jar"_s), QByteArray(64 * 1024, 's'));
        m_page = std::make_unique<CacheFilesPage>(m_vm);
        m_page->resize(1200, 800);
        m_page->show();
    }
    // Dialogs are top-level widgets outside the page, so they are deleted one by one until
    // openDialog finds none; the page is dropped before the timings are restored.
    ~CacheFilesPageTest() override
    {
        while (CustomDialog* dialog = openDialog()) {
            delete dialog;
        }
        m_page.reset();
        timings() = m_savedTimings;
    }

    // Each box is cleared and retyped key by key so the page sees real edits; the save folder is
    // set through the model's controller rather than through the picker.
    void fillInputs(const QString& host)
    {
        m_page->hostBox()->clear();
        QTest::keyClicks(m_page->hostBox(), host);
        m_page->pathBox()->clear();
        QTest::keyClicks(m_page->pathBox(), u"/m/lib/1.0/"_s);
        m_vm.saveFolderController().setText(m_save.path());
    }
    void press() { QTest::mouseClick(m_page->mainButton(), Qt::LeftButton); }
    // Looks a bar up by file name and gives nullptr when the list has none, so the checks do not
    // depend on the order of the bars.
    DownloadButton* bar(const QString& name) const
    {
        for (DownloadButton* button : m_page->downloadButtons()) {
            if (button->fileName() == name) {
                return button;
            }
        }
        return nullptr;
    }

    // Members are built in this order and destroyed in reverse: m_served must come before m_peer,
    // which is built from its path, and m_vm before m_page, which is built over it; the spy
    // records the arguments of every toast the notifier singleton requests.
    Timings m_savedTimings;
    PreferencesSandbox m_preferences;
    TempDir m_served;
    TempDir m_save;
    FileRepoPeer m_peer{m_served.path()};
    CacheFilesVm m_vm;
    std::unique_ptr<CacheFilesPage> m_page;
    QSignalSpy m_toasts{&ToastNotifier::instance(), &ToastNotifier::toastRequested};
};

TEST_F(CacheFilesPageTest, FirstOpenShowsTheDefaultSaveFolderAndTheButtonFollowsTheInputs)
{
    // On first open the save folder box shows the model's default path and is read-only, and the
    // list of bars stays hidden until a batch starts.
    EXPECT_EQ(m_page->saveFolderBox()->text(), CacheFilesVm::defaultMavenLocalPath());
    EXPECT_TRUE(m_page->saveFolderBox()->isReadOnly());
    EXPECT_EQ(m_page->mainButton()->text(), u"开始批量下载"_s);
    EXPECT_TRUE(m_page->mainButton()->styleSheet().contains(u"#323130"_s));
    EXPECT_FALSE(m_page->downloadList()->isVisible());

    // Typing alone writes both inputs to the preferences under hostInput and pathInput, and with
    // both filled the button's style sheet switches to the second colour.
    QTest::keyClicks(m_page->hostBox(), u"http://repo.example"_s);
    QTest::keyClicks(m_page->pathBox(), u"/m/"_s);
    EXPECT_EQ(PreferencesSandbox::open()->value(u"hostInput"_s).toString(), u"http://repo.example"_s);
    EXPECT_EQ(PreferencesSandbox::open()->value(u"pathInput"_s).toString(), u"/m/"_s);
    EXPECT_TRUE(m_page->mainButton()->styleSheet().contains(u"#0078d4"_s));

    // An empty input makes the press do nothing at all.
    m_page->hostBox()->clear();
    // One key and a Backspace empty the host through key events; the check on m_vm.host() confirms
    // the model saw the empty value before the press.
    QTest::keyClicks(m_page->hostBox(), u"x"_s);
    QTest::keyClick(m_page->hostBox(), Qt::Key_Backspace);
    EXPECT_TRUE(m_vm.host().isEmpty());
    press();
    QTest::qWait(100);
    EXPECT_FALSE(m_page->loadingOverlay()->isVisible());
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(m_peer.requests().empty());
}

TEST_F(CacheFilesPageTest, ABatchShowsItsBarsLocksTheInputsAndIgnoresTheButtonUntilItEnds)
{
    // The listing holds a parent link, which yields no bar, and four file links, one of them to a
    // file that was never written, so that bar fails with 404.
    m_peer.setPage("/m/lib/1.0/", 200,
                   R"(<a href="../">../</a><a href="lib-1.0.pom"></a><a href="lib-1.0.jar"></a>)"
                   R"(<a href="lib-1.0-missing.jar"></a><a href="lib-1.0-sources.jar"></a>)");
    // Holding the folder keeps the overlay up long enough to read its text; holding the jar keeps
    // one bar downloading after the listing has ended.
    m_peer.hold("/m/lib/1.0/");
    m_peer.hold("/m/lib/1.0/lib-1.0.jar");
    fillInputs(m_peer.base());

    press();
    ASSERT_TRUE(m_page->loadingOverlay()->isVisible());
    EXPECT_EQ(m_page->loadingOverlay()->text(), u"正在获取文件列表"_s);
    m_peer.release("/m/lib/1.0/");
    // Waits for uncompletedCount() to reach 3; the button then pairs that count with the total of
    // 4 bars, and the pom, which is not held, has already completed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.uncompletedCount() == 3; }, 10000));

    EXPECT_FALSE(m_page->loadingOverlay()->isVisible());
    EXPECT_TRUE(m_page->downloadList()->isVisible());
    EXPECT_EQ(m_page->mainButton()->text(), u"下载中 3/4"_s);
    EXPECT_TRUE(m_page->hostBox()->isReadOnly());
    EXPECT_TRUE(m_page->pathBox()->isReadOnly());
    ASSERT_EQ(m_page->downloadButtons().size(), 4);
    EXPECT_EQ(m_page->downloadButtons().first()->fileName(), u"lib-1.0.pom"_s);
    EXPECT_EQ(bar(u"lib-1.0.pom"_s)->controller().downloadState(), DownloadState::completed);
    DownloadButton* missing = bar(u"lib-1.0-missing.jar"_s);
    EXPECT_EQ(missing->stateText(), u"失败"_s);
    EXPECT_TRUE(missing->toolTip().contains(u"404"_s)) << missing->toolTip().toStdString();
    // x=350, y=25 is the middle of a bar 700 wide and 50 high, so the red-over-green check reads
    // the bar's own fill.
    EXPECT_EQ(pixel(*missing, 350, 25).red() > pixel(*missing, 350, 25).green(), true) << "a failed bar is red";
    EXPECT_EQ(bar(u"lib-1.0.jar"_s)->controller().downloadState(), DownloadState::downloading);

    // Pressing again during the batch does nothing.
    press();
    QTest::qWait(200);
    // The folder was requested only once, so the second press started no new listing and the model
    // still has the same 4 bars.
    EXPECT_EQ(m_peer.requestCount("/m/lib/1.0/"), 1);
    EXPECT_FALSE(m_page->loadingOverlay()->isVisible());
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(m_vm.totalCount(), 4);

    // Releasing the jar lets the last bar finish; the batch then ends, the list hides, the inputs
    // unlock, and a single toast reports 3 done and 1 failed.
    m_peer.release("/m/lib/1.0/lib-1.0.jar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.downloading(); }, 10000));
    EXPECT_FALSE(m_page->downloadList()->isVisible());
    EXPECT_EQ(m_page->mainButton()->text(), u"开始批量下载"_s);
    EXPECT_FALSE(m_page->hostBox()->isReadOnly());
    ASSERT_EQ(m_toasts.size(), 1);
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"下载完成 3 个, 失败 1 个"_s);
}

TEST_F(CacheFilesPageTest, AFailedListingOpensTheHintDialogAndANonOkStatusAToast)
{
    // Nothing listens on loopback port 1, so the listing fails with a refused connection; that
    // goes to the hint dialog rather than a toast and leaves no controllers in the model.
    fillInputs(u"http://127.0.0.1:1"_s);
    press();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() != nullptr; }, 10000));
    CustomDialog* dialog = openDialog();
    EXPECT_EQ(dialog->findChild<QLabel*>(u"dialogTitle"_s)->text(), u"提示"_s);
    EXPECT_TRUE(dialog->findChild<QLabel*>(u"dialogText"_s)->text().contains(u"refused"_s, Qt::CaseInsensitive));
    EXPECT_FALSE(m_page->loadingOverlay()->isVisible());
    EXPECT_TRUE(m_vm.downloadControllerMap().isEmpty());
    // Confirming closes the dialog; the wait lets it disappear before the second half checks
    // openDialog() again.
    dialog->confirm();
    ASSERT_TRUE(QTest::qWaitFor([] { return openDialog() == nullptr; }, 5000));

    // A 204 with an empty body yields a toast that names the status, with no dialog and no bars.
    m_peer.setPage("/m/lib/1.0/", 204, "");
    fillInputs(m_peer.base());
    press();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_toasts.isEmpty(); }, 10000));
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"没有找到任何可下载的文件 204"_s);
    EXPECT_FALSE(m_page->loadingOverlay()->isVisible());
    EXPECT_FALSE(m_page->downloadList()->isVisible());
    EXPECT_EQ(openDialog(), nullptr);
}

TEST_F(CacheFilesPageTest, TheBatchBelongsToTheModelAndOutlivesThePageThatStartedIt)
{
    // Both holds keep the batch unfinished: the listing while the page is destroyed, and the jar
    // while a second page is attached.
    m_peer.hold("/m/lib/1.0/");
    m_peer.hold("/m/lib/1.0/lib-1.0.jar");
    fillInputs(m_peer.base());
    press();
    ASSERT_TRUE(m_page->loadingOverlay()->isVisible());
    // The page goes while the listing is on its way; the model carries on.
    m_page.reset();
    m_peer.release("/m/lib/1.0/");
    // Without setPage the listing yields the three served files, as the three bars below show; 2
    // and then "2/3" follow with only the jar still held.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.uncompletedCount() == 2; }, 10000));

    // A new page over the same model takes the running batch at construction: the batch text, the
    // visible list and all three bars, with no overlay since the listing is over.
    CacheFilesPage later(m_vm);
    later.resize(1200, 800);
    later.show();
    EXPECT_EQ(later.mainButton()->text(), u"下载中 2/3"_s);
    EXPECT_TRUE(later.downloadList()->isVisible());
    ASSERT_EQ(later.downloadButtons().size(), 3);
    EXPECT_FALSE(later.loadingOverlay()->isVisible());

    m_peer.release("/m/lib/1.0/lib-1.0.jar");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.downloading(); }, 10000));
    EXPECT_EQ(later.mainButton()->text(), u"开始批量下载"_s);
    // All three files land under the save folder at the same relative path they have on the
    // server.
    EXPECT_EQ(QDir(m_save.path() + u"/m/lib/1.0"_s).entryList(QDir::Files).size(), 3);
}

TEST_F(CacheFilesPageTest, TheSaveFolderIsPickedWithTheButtonAndOpenedFromItsLabel)
{
    // The opener and picker are swapped for lambdas so no system browser or file dialog opens; the
    // opener records each local path it is asked to open and reports success.
    QStringList opened;
    m_page->setUrlOpener([&opened](const QUrl& url) {
        opened.append(url.toLocalFile());
        return true;
    });
    m_page->setFolderPicker([this](QWidget*, const QString&) { return m_save.path(); });
    EXPECT_EQ(m_page->folderButton()->toolTip(), u"选择存放目录"_s);

    QTest::mouseClick(m_page->folderButton(), Qt::LeftButton);
    // The picked folder is shown in the box and saved to the preferences with native separators.
    EXPECT_EQ(m_page->saveFolderBox()->text(), QDir::toNativeSeparators(m_save.path()));
    EXPECT_EQ(PreferencesSandbox::open()->value(u"saveFolder"_s).toString(), QDir::toNativeSeparators(m_save.path()));
    QTest::mouseClick(m_page->saveFolderLink(), Qt::LeftButton);
    EXPECT_EQ(opened, QStringList{m_save.path()});
    // No info bar appears when opening the folder succeeds.
    EXPECT_EQ(m_page->findChild<QWidget*>(u"infoBar"_s), nullptr);

    // A cancelled pick keeps the folder; a folder that is not there gives the error bar.
    m_page->setFolderPicker([](QWidget*, const QString&) { return QString(); });
    QTest::mouseClick(m_page->folderButton(), Qt::LeftButton);
    EXPECT_EQ(m_vm.saveFolder(), QDir::toNativeSeparators(m_save.path()));
    // A folder that does not exist is refused before the opener is called, so opened keeps its
    // single entry and the page shows the info bar with the error text.
    m_vm.saveFolderController().setText(m_save.filePath(u"not-there"_s));
    QTest::mouseClick(m_page->saveFolderLink(), Qt::LeftButton);
    EXPECT_EQ(opened.size(), 1);
    auto* info = m_page->findChild<QWidget*>(u"infoBar"_s);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->findChild<QLabel*>(u"infoBarContent"_s)->text(), u"打开资源浏览器失败，目录可能不存在..."_s);
}

TEST(DownloadButtonLook, ShowsEachStateAtItsRightEndAndTheProgressLayer)
{
    // The bar is driven through a shared controller alone; every step below acts on that same
    // controller, so each state follows the one before it.
    auto controller = std::make_shared<DownloadButtonController>();
    DownloadButton bar(QColor::fromRgba(0xFF006E5B), controller, u"lib-1.0.jar"_s);
    bar.show();
    EXPECT_EQ(bar.size(), QSize(700, 50));

    struct Step
    {
        const char* name;
        std::function<void()> act;
        QString text;
        int overlay;
    };
    // The overlay is the bar width times the percent, 700 × 42 / 100 = 294; a received count with
    // no length shows megabytes, 3 × 1024 × 1024 giving "3.0 MB" with no overlay, and completed
    // shows no text.
    const Step steps[] = {
        {"idle", [] {}, QString(), 0},
        {"started", [&] { controller->startDownload(); }, u"0%"_s, 0},
        {"at 42", [&] { controller->setProgressValue(42); }, u"42%"_s, 294},
        {"no length", [&] { controller->setReceivedBytes(3 * 1024 * 1024); }, u"3.0 MB"_s, 0},
        {"completed", [&] { controller->setProgressValue(100); }, QString(), 0},
        {"failed", [&] { controller->markFailed(u"HTTP 404 Not Found"_s); }, u"失败"_s, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(bar.stateText(), step.text);
        EXPECT_EQ(bar.overlayWidth(), step.overlay);
    }
    // After the failed step the failure message is the tooltip.
    EXPECT_EQ(bar.toolTip(), u"HTTP 404 Not Found"_s);

    // The white layer lightens the covered part of the bar only.
    controller->startDownload();
    controller->setProgressValue(50);
    const QColor covered = pixel(bar, 200, 45);
    const QColor uncovered = pixel(bar, 500, 45);
    EXPECT_GT(covered.lightness(), uncovered.lightness() + 20);
}

} // namespace
