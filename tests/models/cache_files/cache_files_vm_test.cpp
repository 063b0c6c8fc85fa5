/*
 * Tests CacheFilesVm, which fetches a folder index over HTTP, keeps the plain file links, and
 * downloads each file into the save folder under the same path. Each file has a progress
 * controller, and one toast reports the counts when the batch ends. The fixture serves a temporary
 * folder on loopback through FileRepoPeer, sandboxes preferences and shortens the retry wait.
 * list() drives fetchFilesList until listing() turns false, and waitForBatchEnd() waits for
 * downloading() to turn false. Separate tests cover link parsing, target paths that must stay
 * inside the save folder, and preference persistence.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/cache_files/cache_files_vm.h"
#include "models/toast/toast_util.h"
#include "services/debug_capture.h"
#include "support/file_repo_peer.h"
#include "support/preferences_sandbox.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace Qt::Literals::StringLiterals;
using velmora::test::DebugCapture;
using velmora::test::FileRepoPeer;
using velmora::test::PreferencesSandbox;
using velmora::test::TempDir;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Creates parent folders first. The ASSERT in this void helper ends only the helper, not the
    // calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// What one listing reported through its two callbacks.
struct ListingCalls
{
    // loading holds every value passed to the loading callback, in order; errors holds every
    // message passed to the error callback.
    QList<bool> loading;
    QStringList errors;
};

// A repository folder "/g/a/1.0/" served on loopback, a save folder, sandboxed preferences and
// retries that wait 20 ms.
class CacheFilesVmTest : public ::testing::Test
{
protected:
    // Global timings are saved here and restored in TearDown; the 20 ms retry wait keeps the retry
    // tests short. Without setPage, the peer's own index for /g/a/1.0/ lists the two files and the
    // "sub" folder, and the later tests expect the folder never to be fetched.
    void SetUp() override
    {
        m_savedTimings = timings();
        timings().downloadRetryWait = std::chrono::milliseconds(20);
        writeFile(m_served.filePath(u"g/a/1.0/a.pom"_s), "<project>a</project>\n");
        writeFile(m_served.filePath(u"g/a/1.0/a-1.0.jar"_s), QByteArray(200 * 1024, 'j'));
        writeFile(m_served.filePath(u"g/a/1.0/sub/inner.txt"_s), "not part of the folder\n");
        // init loads the stored preferences into the boxes, so the texts set afterwards override
        // whatever was stored.
        m_vm.init();
        m_vm.hostController().setText(m_peer.base());
        m_vm.pathController().setText(u"/g/a/1.0/"_s);
        m_vm.saveFolderController().setText(m_save.path());
    }
    void TearDown() override { timings() = m_savedTimings; }

    // Runs fetchFilesList and waits (bounded) for the listing to end.
    ListingCalls list()
    {
        ListingCalls calls;
        m_vm.fetchFilesList([&calls](bool loading) { calls.loading.append(loading); },
                            [&calls](const QString& message) { calls.errors.append(message); });
        // Bounded at 10 s. EXPECT lets the calls gathered so far be returned even on a timeout.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_vm.listing(); }, 10000));
        return calls;
    }
    bool waitForBatchEnd()
    {
        // Bounded at 20 s; returns false on a timeout, which callers ASSERT on.
        return QTest::qWaitFor([&] { return !m_vm.downloading(); }, 20000);
    }
    // Looks up a file's controller by name and returns nullptr when the name is not in the batch.
    // Callers dereference the result directly, so they rely on the name being present.
    const DownloadButtonController* controller(const QString& name) const
    {
        for (const CacheFilesVm::Entry& entry : m_vm.downloadControllerMap()) {
            if (entry.name == name) {
                return entry.controller.get();
            }
        }
        return nullptr;
    }
    QStringList batchNames() const
    {
        QStringList names;
        for (const CacheFilesVm::Entry& entry : m_vm.downloadControllerMap()) {
            names.append(entry.name);
        }
        return names;
    }

    // Members are built in declaration order, so m_served exists before m_peer reads its path, and
    // the preferences sandbox exists before m_vm.
    Timings m_savedTimings;
    PreferencesSandbox m_preferences;
    TempDir m_served;
    TempDir m_save;
    FileRepoPeer m_peer{m_served.path()};
    CacheFilesVm m_vm;
    // Records every toastRequested from the shared notifier: argument 0 is the text and argument 1
    // is the success flag.
    QSignalSpy m_toasts{&ToastNotifier::instance(), &ToastNotifier::toastRequested};
};

// The rows show the parsing rules. Only lowercase href with double quotes counts. Names with a
// slash or backslash, empty names and "." or ".." or "..." are dropped, ".hidden" is kept, and
// duplicates stay in page order.
TEST(CacheFilesParse, KeepsOnlyPlainFileNamesInDoubleQuotesInPageOrder)
{
    struct Case
    {
        const char* name;
        QString html;
        QStringList expected;
    };
    const Case cases[] = {
        {"folder index", uR"(<a href="../">../</a><a href="a/">a/</a><a href="x.jar">x.jar</a>)"_s, {u"x.jar"_s}},
        {"single quotes, absolute and full links",
         uR"(<a href='y.jar'>y</a><a href="/abs.jar">a</a><a href="http://h/z.jar">z</a><a href="x.jar">)"_s,
         {u"x.jar"_s}},
        {"duplicates kept in order",
         uR"(href="b.pom" href="a.jar" href="b.pom")"_s,
         {u"b.pom"_s, u"a.jar"_s, u"b.pom"_s}},
        {"dot names and backslashes",
         uR"(href="." href=".." href="..." href="a\b.jar" href=".hidden")"_s,
         {u".hidden"_s}},
        {"case-sensitive attribute, empty link", uR"(HREF="up.jar" href="" href="ok.jar")"_s, {u"ok.jar"_s}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CacheFilesVm::_parseHtmlString(row.html), row.expected);
    }
}

TEST(CacheFilesTarget, StaysInsideTheSaveFolder)
{
    // Native separators, so the comparisons hold on both Windows and Posix.
    const QString root = QDir::toNativeSeparators(u"/save/repo"_s);
    EXPECT_EQ(cacheFileTarget(root, u"/g/a/1.0/"_s, u"a.pom"_s).valueOr({}),
              QDir::toNativeSeparators(u"/save/repo/g/a/1.0/a.pom"_s));
    // ".." inside the path is resolved: g/x/../a/ becomes g/a, which is still inside the root.
    EXPECT_EQ(cacheFileTarget(root, u"g/x/../a/"_s, u"a.pom"_s).valueOr({}),
              QDir::toNativeSeparators(u"/save/repo/g/a/a.pom"_s));
    // Each path climbs above the root, and the error must quote the path as typed.
    for (const QString& path : {u"/../"_s, u"/g/../../other/"_s, u"../repo2/"_s}) {
        SCOPED_TRACE(path.toStdString());
        const Result<QString> target = cacheFileTarget(root, path, u"a.pom"_s);
        ASSERT_FALSE(target.ok());
        EXPECT_TRUE(target.error().contains(path));
    }
}

TEST(CacheFilesPreferences, FirstRunStoresTheDefaultSaveFolderAndLaterRunsReadTheInputs)
{
    PreferencesSandbox sandbox;
    {
        // Before init the boxes are empty; the first init stores the default Maven folder both in
        // the box and in preferences.
        CacheFilesVm first;
        EXPECT_TRUE(first.saveFolder().isEmpty()) << "the boxes stay empty until init";
        first.init();
        EXPECT_EQ(first.saveFolder(), CacheFilesVm::defaultMavenLocalPath());
        EXPECT_EQ(PreferencesSandbox::open()->value(u"saveFolder"_s).toString(), CacheFilesVm::defaultMavenLocalPath());
        EXPECT_TRUE(first.host().isEmpty());
        EXPECT_FALSE(first.enableDownload());

        QSignalSpy changed(&first, &CacheFilesVm::changed);
        first.hostController().setText(u"http://repo.example"_s);
        first.pathController().setText(u"/g/"_s);
        first.saveFolderController().setText(u"/data/m2"_s);
        // Each setText emits changed once, giving three emissions; download is enabled only when
        // host, path and save folder are all set, as the empty path below shows.
        EXPECT_EQ(changed.size(), 3);
        EXPECT_TRUE(first.enableDownload());
        first.pathController().setText(QString());
        EXPECT_FALSE(first.enableDownload());
        first.pathController().setText(u"/g/a/"_s);
    }
    // A new instance after the first is destroyed reads back the last texts typed, "/g/a/" rather
    // than "/g/".
    CacheFilesVm second;
    second.init();
    EXPECT_EQ(second.host(), u"http://repo.example"_s);
    EXPECT_EQ(second.path(), u"/g/a/"_s);
    EXPECT_EQ(second.saveFolder(), u"/data/m2"_s);
}

TEST_F(CacheFilesVmTest, DownloadsEveryListedFileUnderThePathOfTheSaveFolder)
{
    DebugCapture log;
    const ListingCalls calls = list();

    // The loading callback gets true and then false around a listing that succeeds.
    EXPECT_EQ(calls.loading, (QList<bool>{true, false}));
    EXPECT_TRUE(calls.errors.isEmpty());
    // The batch follows the index order. Each file is fetched once and the "sub/" folder never.
    EXPECT_EQ(batchNames(), (QStringList{u"a-1.0.jar"_s, u"a.pom"_s}));
    ASSERT_TRUE(waitForBatchEnd());
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/a.pom"), 1);
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/sub/"), 0);
    const QString pom = QDir::toNativeSeparators(m_save.path() + u"/g/a/1.0/a.pom"_s);
    EXPECT_EQ(readFile(pom), readFile(m_served.filePath(u"g/a/1.0/a.pom"_s)));
    EXPECT_EQ(readFile(m_save.path() + u"/g/a/1.0/a-1.0.jar"_s), QByteArray(200 * 1024, 'j'));
    EXPECT_EQ(m_vm.totalCount(), 2);
    EXPECT_EQ(m_vm.uncompletedCount(), 2);
    for (const CacheFilesVm::Entry& entry : m_vm.downloadControllerMap()) {
        EXPECT_EQ(entry.controller->downloadState(), DownloadState::completed);
        EXPECT_EQ(entry.controller->progressValue(), 100);
    }
    EXPECT_TRUE(log.text().contains(m_peer.base() + u"/g/a/1.0/a.pom 下载成功，保存在 "_s + pom))
        << log.text().toStdString();
    // One toast at batch end; the flag is true when no file failed.
    ASSERT_EQ(m_toasts.size(), 1);
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"下载完成 2 个"_s);
    EXPECT_TRUE(m_toasts.first().at(1).toBool());
}

TEST_F(CacheFilesVmTest, AnIndexWithLinksOfEveryKindGivesEachPlainFileOnce)
{
    // The page mixes folder, single-quoted, absolute and repeated links. Parsing alone would keep
    // both a.pom links, but the batch holds the name once and requests it once.
    m_peer.setPage("/g/a/1.0/", 200,
                   R"(<a href="../">../</a> <a href="a/">a/</a> <a href="a.pom">a.pom</a> <a href='a-1.0.jar'>q</a>)"
                   R"( <a href="/abs.jar">abs</a> <a href="a.pom">a.pom again</a>)");

    list();

    EXPECT_EQ(batchNames(), QStringList{u"a.pom"_s});
    EXPECT_EQ(m_vm.totalCount(), 1);
    ASSERT_TRUE(waitForBatchEnd());
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/a.pom"), 1);
    EXPECT_EQ(m_peer.requestCount("/abs.jar"), 0);
}

TEST_F(CacheFilesVmTest, AListingThatFailsOrHoldsNothingLeavesTheBatchEmpty)
{
    // A 204 is a toast; an unreachable host is the error callback with the failure's text.
    m_peer.setPage("/g/a/1.0/", 204, "");
    ListingCalls calls = list();
    EXPECT_EQ(calls.loading, (QList<bool>{true, false}));
    EXPECT_TRUE(calls.errors.isEmpty());
    ASSERT_EQ(m_toasts.size(), 1);
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"没有找到任何可下载的文件 204"_s);
    EXPECT_EQ(m_vm.totalCount(), 0);

    // Port 1 on loopback refuses the connection; the error callback must carry the network layer's
    // text.
    m_vm.hostController().setText(u"http://127.0.0.1:1"_s);
    calls = list();
    EXPECT_EQ(calls.loading, (QList<bool>{true, false}));
    ASSERT_EQ(calls.errors.size(), 1);
    EXPECT_TRUE(calls.errors.first().contains(u"refused"_s, Qt::CaseInsensitive)) << calls.errors.first().toStdString();
    EXPECT_TRUE(m_vm.downloadControllerMap().isEmpty());
    EXPECT_FALSE(m_vm.downloading());

    // An error status is a failure of the listing too.
    m_vm.hostController().setText(m_peer.base());
    m_vm.pathController().setText(u"/missing/"_s);
    calls = list();
    ASSERT_EQ(calls.errors.size(), 1);
    EXPECT_TRUE(calls.errors.first().contains(u"Not Found"_s, Qt::CaseInsensitive))
        << calls.errors.first().toStdString();
    EXPECT_EQ(m_vm.totalCount(), 0);

    // So is a body that is not text, even when it happens to hold a link.
    m_vm.pathController().setText(u"/g/a/1.0/"_s);
    // The explicit length keeps the embedded zero byte. The body is rejected as non-text, and the
    // link inside it is never followed.
    m_peer.setPage("/g/a/1.0/", 200, std::string("\xff\xfe\x00<a href=\"a.pom\">\x80\x81</a>", 25));
    calls = list();
    ASSERT_EQ(calls.errors.size(), 1);
    EXPECT_TRUE(calls.errors.first().contains(u"不是文本"_s)) << calls.errors.first().toStdString();
    EXPECT_EQ(m_vm.totalCount(), 0);
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/a.pom"), 0);
}

TEST_F(CacheFilesVmTest, FailedFilesAreMarkedAndTheBatchStillEndsWithTheirCount)
{
    // busy.jar answers 503 twice and then serves its file; gone.jar is never written, so it
    // answers 404; stream.jar is sent without a length.
    writeFile(m_served.filePath(u"g/a/1.0/busy.jar"_s), "busy server, then fine");
    writeFile(m_served.filePath(u"g/a/1.0/stream.jar"_s), QByteArray(100 * 1024, 's'));
    m_peer.setPage("/g/a/1.0/", 200, R"(<a href="busy.jar"></a><a href="gone.jar"></a><a href="stream.jar"></a>)");
    m_peer.failFirst("/g/a/1.0/busy.jar", {503, 503});
    m_peer.serveChunked("/g/a/1.0/stream.jar");
    DebugCapture log;

    list();
    ASSERT_TRUE(waitForBatchEnd());

    EXPECT_EQ(m_vm.totalCount(), 3);
    EXPECT_EQ(m_vm.uncompletedCount(), 3);
    EXPECT_EQ(m_vm.failedCount(), 1);
    EXPECT_EQ(controller(u"busy.jar"_s)->downloadState(), DownloadState::completed)
        << controller(u"busy.jar"_s)->failureReason().toStdString() << "\n"
        << log.text().toStdString();
    // Three requests: two 503 answers and then success, so 503 is retried.
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/busy.jar"), 3);
    EXPECT_EQ(readFile(m_save.path() + u"/g/a/1.0/busy.jar"_s), "busy server, then fine");
    EXPECT_EQ(controller(u"stream.jar"_s)->downloadState(), DownloadState::completed);
    EXPECT_EQ(readFile(m_save.path() + u"/g/a/1.0/stream.jar"_s), QByteArray(100 * 1024, 's'));

    EXPECT_EQ(controller(u"gone.jar"_s)->downloadState(), DownloadState::failed);
    EXPECT_TRUE(controller(u"gone.jar"_s)->failureReason().contains(u"404"_s));
    // A 404 is not retried: exactly one request.
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/gone.jar"), 1);
    // Hidden files are included, so any leftover partial file of gone.jar would show up here.
    EXPECT_EQ(QDir(m_save.path() + u"/g/a/1.0"_s).entryList(QDir::Files | QDir::Hidden),
              (QStringList{u"busy.jar"_s, u"stream.jar"_s}));
    EXPECT_TRUE(log.text().contains(u"下载失败: "_s + m_peer.base() + u"/g/a/1.0/gone.jar, 错误信息: "_s))
        << log.text().toStdString();

    ASSERT_EQ(m_toasts.size(), 1);
    // The toast counts successes and failures, and the flag is false because one file failed.
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"下载完成 2 个, 失败 1 个"_s);
    EXPECT_FALSE(m_toasts.first().at(1).toBool());
}

TEST_F(CacheFilesVmTest, AFileCutOffMidBodyFailsAndLeavesNothingInTheSaveFolder)
{
    // Alone in its batch: a server that keeps cutting connections also upsets the requests queued
    // behind it on the same connection, which the downloader's own tests cover.
    writeFile(m_served.filePath(u"g/a/1.0/cut.jar"_s), QByteArray(256 * 1024, 'c'));
    m_peer.setPage("/g/a/1.0/", 200, R"(<a href="cut.jar"></a>)");
    // The peer drops the connection after 64 KiB of the 256 KiB body.
    m_peer.cutAfter("/g/a/1.0/cut.jar", 64 * 1024);

    list();
    ASSERT_TRUE(waitForBatchEnd());

    EXPECT_EQ(controller(u"cut.jar"_s)->downloadState(), DownloadState::failed);
    EXPECT_FALSE(controller(u"cut.jar"_s)->failureReason().isEmpty());
    // Tried again three times; the network layer may resend a request on a closed connection itself.
    EXPECT_GE(m_peer.requestCount("/g/a/1.0/cut.jar"), 1 + 3);
    // No partial or hidden file of cut.jar may remain after the failure.
    EXPECT_TRUE(QDir(m_save.path() + u"/g/a/1.0"_s).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ASSERT_EQ(m_toasts.size(), 1);
    EXPECT_EQ(m_toasts.first().at(0).toString(), u"下载完成 0 个, 失败 1 个"_s);
}

TEST_F(CacheFilesVmTest, AFileWithoutLengthShowsItsSizeUntilItEnds)
{
    m_peer.setPage("/g/a/1.0/", 200, R"(<a href="a-1.0.jar"></a>)");
    // Chunked serving sends no length, so the controller cannot know the total.
    m_peer.serveChunked("/g/a/1.0/a-1.0.jar");
    QList<std::pair<bool, qint64>> seen;
    bool watching = false;
    // The controller exists only once the batch is built, so the test connects to it on the first
    // changed where it appears; watching stops it from connecting twice.
    QObject::connect(&m_vm, &CacheFilesVm::changed, &m_vm, [&] {
        const DownloadButtonController* bar = controller(u"a-1.0.jar"_s);
        if (bar == nullptr || watching) {
            return;
        }
        watching = true;
        QObject::connect(bar, &DownloadButtonController::changed, &m_vm, [&seen, bar] {
            if (bar->downloadState() == DownloadState::downloading) {
                seen.append({bar->lengthKnown(), bar->receivedBytes()});
            }
        });
    });

    list();
    ASSERT_TRUE(waitForBatchEnd());

    ASSERT_FALSE(seen.isEmpty());
    // The last downloading update reports the length as unknown and all 200 KiB as received.
    EXPECT_EQ(seen.last(), std::make_pair(false, qint64(200 * 1024)));
    EXPECT_EQ(controller(u"a-1.0.jar"_s)->downloadState(), DownloadState::completed);
}

TEST_F(CacheFilesVmTest, APathLeadingOutsideTheSaveFolderIsRefusedBeforeAnythingIsFetched)
{
    // The path climbs out of the save folder. It is refused before the loading callback runs and
    // before any request reaches the peer.
    m_vm.pathController().setText(u"/g/../../../etc/"_s);

    const ListingCalls calls = list();

    ASSERT_EQ(calls.errors.size(), 1);
    EXPECT_TRUE(calls.errors.first().contains(u"/g/../../../etc/"_s)) << calls.errors.first().toStdString();
    EXPECT_TRUE(calls.loading.isEmpty());
    EXPECT_TRUE(m_peer.requests().empty());
}

TEST_F(CacheFilesVmTest, TheMainButtonIsIgnoredDuringABatchAndANewBatchStartsEmpty)
{
    // Holding a.pom keeps the batch running, so a second start can be tried in the middle of it.
    m_peer.hold("/g/a/1.0/a.pom");
    int errors = 0;
    // startBatch fetches the listing itself and returns true when a batch starts.
    ASSERT_TRUE(m_vm.startBatch({}, [&errors](const QString&) { ++errors; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.downloading() && m_vm.uncompletedCount() == 1; }, 10000));

    // While a batch runs, startBatch returns false without fetching the index again, so the index
    // count stays 1.
    EXPECT_FALSE(m_vm.startBatch({}, {}));
    EXPECT_EQ(m_peer.requestCount("/g/a/1.0/"), 1);
    EXPECT_EQ(m_vm.totalCount(), 2);

    m_peer.release("/g/a/1.0/a.pom");
    ASSERT_TRUE(waitForBatchEnd());
    // After the first batch ends, the index is cut to a.pom alone. The first changed of the new
    // batch must report zero items, so the old batch is cleared before the new one fills.
    m_peer.setPage("/g/a/1.0/", 200, R"(<a href="a.pom"></a>)");
    QList<int> sizesSeen;
    QObject::connect(&m_vm, &CacheFilesVm::changed, &m_vm, [&] { sizesSeen.append(m_vm.totalCount()); });
    ASSERT_TRUE(m_vm.startBatch({}, {}));
    ASSERT_TRUE(waitForBatchEnd() &&
                QTest::qWaitFor([&] { return m_vm.totalCount() == 1 && !m_vm.downloading(); }, 10000));
    ASSERT_FALSE(sizesSeen.isEmpty());
    EXPECT_EQ(sizesSeen.first(), 0) << "the old batch is emptied first";
    EXPECT_EQ(errors, 0);

    // With no host, startBatch refuses to start.
    m_vm.hostController().setText(QString());
    EXPECT_FALSE(m_vm.startBatch({}, {}));
}

} // namespace
