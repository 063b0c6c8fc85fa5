/*
 * Tests a file downloader against a local peer that serves a folder and can fail the first
 * requests with given statuses, cut a body short, send a body chunked or hold it back. Each test
 * writes files into the served folder, starts a download, waits with a time limit for it to
 * finish, and then checks the result. The checks cover retries, the requests the peer saw, the
 * progress reports, the logged retry notices and the files left in the target folder. timings()
 * returns one shared set, so SetUp shortens the retry wait and TearDown puts the saved values
 * back.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "services/debug_capture.h"
#include "services/download/file_downloader.h"
#include "support/file_repo_peer.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace Qt::Literals::StringLiterals;
using velmora::test::DebugCapture;
using velmora::test::FileRepoPeer;
using velmora::test::TempDir;

namespace {

// Bytes that depend on their position, so a shifted, repeated or cut piece does not match; for
// example, i = 300 gives (2100 + 1) & 0xFF = 53.
QByteArray pattern(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as empty, which differs from every content the tests
    // expect.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first so served and target paths can be nested.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// A served folder with a few files, a downloader and a target folder; retries wait 20 ms.
class FileDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedTimings = timings();
        // 20 ms keeps the tests that retry quick.
        timings().downloadRetryWait = std::chrono::milliseconds(20);
        writeFile(m_served.filePath(u"repo/big.bin"_s), m_big);
        writeFile(m_served.filePath(u"repo/small.txt"_s), "hello\n");
    }
    void TearDown() override { timings() = m_savedTimings; }

    QUrl url(const QString& path) const { return QUrl(m_peer.base() + path); }
    QString target(const QString& name) const { return m_target.filePath(name); }

    // Starts the download and waits (bounded) for its end.
    FileDownload* fetch(const QUrl& address, const QString& file)
    {
        FileDownload* download = m_downloader.download(address, file);
        connect(download);
        // If the 20 s run out, a failure is recorded and the unfinished download is returned
        // anyway.
        EXPECT_TRUE(QTest::qWaitFor([download] { return download->isFinished(); }, 20000));
        return download;
    }
    void connect(FileDownload* download)
    {
        QObject::connect(download, &FileDownload::progress, download, [this](qint64 received, qint64 total) {
            m_progress.append({received, total});
        });
    }
    QStringList targetEntries() const
    {
        return QDir(m_target.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    Timings m_savedTimings;
    // 300 × 1024 + 17 = 307217 bytes.
    const QByteArray m_big = pattern(300 * 1024 + 17);
    TempDir m_served;
    TempDir m_target;
    // Declared after m_served, and members are built in declaration order, so the served folder
    // exists before the peer is made.
    FileRepoPeer m_peer{m_served.filePath(u"repo"_s)};
    FileDownloader m_downloader;
    // Each entry holds the received and total byte counts of one progress report.
    QList<std::pair<qint64, qint64>> m_progress;
};

TEST_F(FileDownloaderTest, WritesTheWholeBodyIntoMissingFoldersWithProgressUpToTheLength)
{
    FileDownload* download = fetch(url(u"/big.bin"_s), target(u"deep/er/big.bin"_s));

    EXPECT_TRUE(download->succeeded()) << download->errorText().toStdString();
    EXPECT_EQ(readFile(target(u"deep/er/big.bin"_s)), m_big);
    ASSERT_FALSE(m_progress.isEmpty());
    EXPECT_EQ(m_progress.last(), std::make_pair(qint64(m_big.size()), qint64(m_big.size())));
    // Received counts must rise strictly, so no report repeats an earlier one.
    for (qsizetype i = 1; i < m_progress.size(); ++i) {
        EXPECT_GT(m_progress[i].first, m_progress[i - 1].first);
    }
    // Only the finished file is left: the temporary file was renamed into place, readable by others
    // like any new file.
    EXPECT_EQ(QDir(target(u"deep/er"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"big.bin"_s});
    EXPECT_TRUE(QFileInfo(target(u"deep/er/big.bin"_s)).permissions().testFlag(QFileDevice::ReadOther));

    // A complete download replaces an older copy.
    writeFile(target(u"small.txt"_s), "an older, longer copy of the file");
    FileDownload* again = fetch(url(u"/small.txt"_s), target(u"small.txt"_s));
    EXPECT_TRUE(again->succeeded()) << again->errorText().toStdString();
    EXPECT_EQ(readFile(target(u"small.txt"_s)), "hello\n");
}

TEST_F(FileDownloaderTest, RetriesListedStatusesWithALogNoticeEachThenDownloads)
{
    // The first request gets 503, the second 429, and the third is served.
    m_peer.failFirst("/small.txt", {503, 429});
    DebugCapture log;

    FileDownload* download = fetch(url(u"/small.txt"_s), target(u"small.txt"_s));

    EXPECT_TRUE(download->succeeded()) << download->errorText().toStdString();
    EXPECT_EQ(download->retries(), 2);
    EXPECT_EQ(m_peer.requestCount("/small.txt"), 3);
    EXPECT_EQ(readFile(target(u"small.txt"_s)), "hello\n");
    // Notices are found by their fixed text. Each one names the attempt out of 3 and the status
    // that caused it.
    const QStringList notices = log.lines().filter(u"下载重试"_s);
    ASSERT_EQ(notices.size(), 2) << log.text().toStdString();
    EXPECT_TRUE(notices[0].contains(u"1/3"_s) && notices[0].contains(u"503"_s)) << notices[0].toStdString();
    EXPECT_TRUE(notices[1].contains(u"2/3"_s) && notices[1].contains(u"429"_s)) << notices[1].toStdString();
}

TEST_F(FileDownloaderTest, StatusesDecideBetweenRetryingAndFailingAtOnce)
{
    struct Case
    {
        const char* name;
        std::vector<int> statuses;
        int expectedRequests;
    };
    // For 404 and 403 one request is made with no retry. Five 500s allow the first request plus 3
    // retries, 4 in all, before giving up. The error text must name the status of the last
    // request, statuses[expectedRequests - 1]: 500 in the third row, 599 in the fourth.
    const Case cases[] = {
        {"404 is final", {404}, 1},
        {"403 is final", {403}, 1},
        {"500 three more times, then given up", {500, 500, 500, 500, 500}, 4},
        {"a mix of listed statuses", {408, 502, 504, 599, 599}, 4},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets its own peer and folder, so its request count starts from zero.
        TempDir peerFolder;
        FileRepoPeer peer(peerFolder.path());
        writeFile(peerFolder.filePath(u"f.bin"_s), "content");
        peer.failFirst("/f.bin", row.statuses);
        // The target file is named after the row, so rows do not share a target.
        const QString file = target(QString::fromLatin1(row.name) + u".bin"_s);

        FileDownload* download = fetch(QUrl(peer.base() + u"/f.bin"_s), file);

        EXPECT_FALSE(download->succeeded());
        EXPECT_EQ(peer.requestCount("/f.bin"), row.expectedRequests);
        EXPECT_TRUE(download->errorText().contains(QString::number(row.statuses[row.expectedRequests - 1])))
            << download->errorText().toStdString();
        // The error page is not the file.
        EXPECT_FALSE(QFile::exists(file));
    }
    // After all rows the target folder must be empty: no partial or temporary files.
    EXPECT_TRUE(targetEntries().isEmpty()) << targetEntries().join(u' ').toStdString();
}

TEST_F(FileDownloaderTest, ACutBodyNeverReplacesAGoodFileNorLeavesAnythingBehind)
{
    // The body stops after 102400 of its 307217 bytes.
    m_peer.cutAfter("/big.bin", 100 * 1024);
    writeFile(target(u"kept/big.bin"_s), "the good copy");

    FileDownload* overKept = fetch(url(u"/big.bin"_s), target(u"kept/big.bin"_s));
    FileDownload* fresh = fetch(url(u"/big.bin"_s), target(u"fresh/big.bin"_s));

    for (FileDownload* download : {overKept, fresh}) {
        EXPECT_FALSE(download->succeeded());
        // A connection lost mid-body is a transport failure: tried again, and cut again each time.
        EXPECT_EQ(download->retries(), DownloadRetry::kMaxRetries) << download->errorText().toStdString();
    }
    EXPECT_EQ(readFile(target(u"kept/big.bin"_s)), "the good copy");
    // Only the kept file remains; no temporary file is left next to it.
    EXPECT_EQ(QDir(target(u"kept"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"big.bin"_s});
    EXPECT_TRUE(QDir(target(u"fresh"_s)).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(FileDownloaderTest, AChunkedBodyWithoutLengthFinishesWithUnknownTotals)
{
    m_peer.serveChunked("/big.bin");

    FileDownload* download = fetch(url(u"/big.bin"_s), target(u"big.bin"_s));

    EXPECT_TRUE(download->succeeded()) << download->errorText().toStdString();
    EXPECT_EQ(readFile(target(u"big.bin"_s)), m_big);
    ASSERT_FALSE(m_progress.isEmpty());
    // A total of -1 means the length was never known.
    EXPECT_EQ(m_progress.last(), std::make_pair(qint64(m_big.size()), qint64(-1)));
}

TEST_F(FileDownloaderTest, AnUnreachableHostIsRetriedThenReportedWithTheTransportError)
{
    // Listening and then closing gives a port that has no listener, so connecting is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    DebugCapture log;

    FileDownload* download = fetch(QUrl(u"http://127.0.0.1:%1/x.jar"_s.arg(port)), target(u"x.jar"_s));

    EXPECT_FALSE(download->succeeded());
    EXPECT_EQ(download->retries(), DownloadRetry::kMaxRetries);
    // One notice per retry.
    EXPECT_EQ(log.lines().filter(u"下载重试"_s).size(), DownloadRetry::kMaxRetries);
    EXPECT_TRUE(download->errorText().contains(u"refused"_s, Qt::CaseInsensitive))
        << download->errorText().toStdString();
    EXPECT_TRUE(targetEntries().isEmpty());
}

TEST_F(FileDownloaderTest, CancelIsNeverRetried)
{
    // During a transfer, and while waiting for the next attempt.
    timings().downloadRetryWait = std::chrono::milliseconds(300);
    // big.bin is held back until released, so the first download is still transferring when it is
    // cancelled.
    m_peer.hold("/big.bin");
    // One 503, so with the 300 ms wait the second download is between attempts when it is
    // cancelled.
    m_peer.failFirst("/small.txt", {503});
    FileDownload* transferring = m_downloader.download(url(u"/big.bin"_s), target(u"big.bin"_s));
    FileDownload* waiting = m_downloader.download(url(u"/small.txt"_s), target(u"small.txt"_s));
    QSignalSpy retried(waiting, &FileDownload::retrying);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_peer.requestCount("/big.bin") == 1 && retried.size() == 1; }, 10000));

    transferring->cancel();
    waiting->cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return transferring->isFinished() && waiting->isFinished(); }, 10000));
    // The release comes after the cancel. The wait of 600 ms is twice the retry wait, so any retry
    // still pending would have reached the peer and raised a count.
    m_peer.release("/big.bin");
    QTest::qWait(600);

    EXPECT_FALSE(transferring->succeeded());
    EXPECT_FALSE(waiting->succeeded());
    EXPECT_EQ(transferring->retries(), 0);
    EXPECT_EQ(m_peer.requestCount("/big.bin"), 1);
    EXPECT_EQ(m_peer.requestCount("/small.txt"), 1);
    EXPECT_TRUE(targetEntries().isEmpty()) << targetEntries().join(u' ').toStdString();
}

} // namespace
