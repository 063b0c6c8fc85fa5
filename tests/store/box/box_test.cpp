/*
 * Tests the single-file box store through BoxStorage: the exact frame written for each change,
 * replay on reopen, case-insensitive names with lock files, cutting a damaged tail, refusing
 * frames whose checksum passes but whose content does not decode, leftover compaction files,
 * compaction thresholds and failures, clearing, and undoing failed writes. Each fixture registers
 * the PairRecord adapter and points BoxStorage at a fresh temporary folder, and TearDown closes
 * every box so no lock outlives a test. Helpers open the box "testBox" and build paths from
 * "testbox", because files carry the lowercased name. Compaction tests call processEvents to let a
 * scheduled compaction run.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <csignal>
#include <functional>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include "box_test_support.h"
#include "store/box/box.h"
#include "store/box/box_frame.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

class BoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerPairRecord();
        BoxStorage::init(m_dir.path());
    }
    void TearDown() override { BoxStorage::closeAll(); }

    Box* open(const QString& name = QStringLiteral("testBox"))
    {
        const BoxOpenResult result = BoxStorage::openBox(name);
        // A failed open is reported through describe(), but the box pointer is still returned so
        // callers can assert it is not null.
        EXPECT_TRUE(result.ok()) << result.describe().toStdString();
        return result.box;
    }
    // Closes every box and opens this one again, as a restart of the application would.
    Box* reopen(const QString& name = QStringLiteral("testBox"))
    {
        BoxStorage::closeAll();
        return open(name);
    }
    // The default is lowercase because the file takes the lowercased box name, as the MixedCase
    // test shows.
    QString boxFile(const QString& name = QStringLiteral("testbox")) const
    {
        return m_dir.filePath(name + QStringLiteral(".vbox"));
    }
    QString compactionFile(const QString& name = QStringLiteral("testbox")) const
    {
        return m_dir.filePath(name + QStringLiteral(".vboxc"));
    }
    static QStringList texts(const Box* box)
    {
        QStringList list;
        for (const BoxValue& value : box->values()) {
            // Non-text values go through pairText, so a record that is not a pair reads as "<not a
            // pair>".
            list.append(value.is<QString>() ? *value.get<QString>() : pairText(value));
        }
        return list;
    }

    TempDir m_dir;
};

using BoxFile = BoxFixture;

TEST_F(BoxFile, WritesTheDocumentedBytesForARecordAndItsDeletion)
{
    Box* box = open();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->add(BoxRecordPtr(pair(QStringLiteral("k"), QStringLiteral("v")))), 0u);
    // Hex with spaces on both sides makes a mismatch readable byte by byte; the record is written
    // as one frame holding its length, body and checksum.
    EXPECT_EQ(readFile(boxFile()).toHex(' '),
              fromHex("1d000000 00 00000000 21 02 01 04 01000000 6b 02 04 01000000 76 3aeeae11").toHex(' '));
    // Deleting appends a frame instead of rewriting, so the first frame stays and the check below
    // skips its 29 bytes.
    EXPECT_TRUE(box->deleteAt(0));
    EXPECT_EQ(readFile(boxFile()).mid(29).toHex(' '), fromHex("0d000000 00 00000000 f9f34617").toHex(' '));
    EXPECT_EQ(box->length(), 0);
}

TEST_F(BoxFile, ReopeningReplaysEveryChangeInKeyOrder)
{
    Box* box = open();
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 5; ++i) {
        // These adds take integer keys 0 to 4.
        box->add(QStringLiteral("v%1").arg(i));
    }
    ASSERT_TRUE(box->put(QStringLiteral("b"), QStringLiteral("text b")));
    ASSERT_TRUE(box->put(QStringLiteral("a"), QStringLiteral("text a")));
    // An explicit integer key 10 raises the counter, so the next add gets 11.
    ASSERT_TRUE(box->put(std::uint32_t{10}, QStringLiteral("v10")));
    // putAt replaces index 1 ("v1") and keeps key 1, leaving one stale frame.
    ASSERT_TRUE(box->putAt(1, BoxRecordPtr(pair(QStringLiteral("x"), QStringLiteral("y")))));
    // Index 2 is now "v2"; the expected list shows integer keys first, then text keys in sorted
    // order.
    ASSERT_TRUE(box->deleteAt(2));
    const QStringList expected = {QStringLiteral("v0"),    QStringLiteral("x|y"), QStringLiteral("v3"),
                                  QStringLiteral("v4"),    QStringLiteral("v10"), QStringLiteral("text a"),
                                  QStringLiteral("text b")};
    EXPECT_EQ(texts(box), expected);

    box = reopen();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(texts(box), expected);
    // "a" is at index 5 because text keys come after the five integer-keyed entries.
    EXPECT_TRUE(box->keyAt(5) == BoxKey(QStringLiteral("a")));
    EXPECT_EQ(box->keyCounter(), 10);
    EXPECT_EQ(box->deletedEntryCount(), 2); // one replacement, one deletion
    EXPECT_EQ(box->add(QStringLiteral("next")), 11u);
}

TEST_F(BoxFile, NamesAreCaseInsensitiveAndTheHomeFolderIsMadeWithParents)
{
    const QString home = m_dir.filePath(QStringLiteral("a/b/c"));
    // The trailing slash is dropped by homeDirectory and the missing folders a/b/c are created.
    BoxStorage::init(home + u'/');
    EXPECT_EQ(BoxStorage::homeDirectory(), home);
    Box* box = open(QStringLiteral("MixedCase"));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/mixedcase.vbox")));
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/mixedcase.lock")));
    EXPECT_EQ(BoxStorage::box(QStringLiteral("MIXEDCASE")), box);
    EXPECT_EQ(BoxStorage::openBox(QStringLiteral("mixedcase")).box, box);
    box->close();
    // Closing one box removes its lock file and unregisters it, so lookup by any case returns
    // null.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/mixedcase.lock")));
    EXPECT_EQ(BoxStorage::box(QStringLiteral("mixedcase")), nullptr);
}

// A box of three text entries "v0", "v1", "v2" written through the box, then closed.
class BoxRecovery : public BoxFixture
{
protected:
    QByteArray writeThree()
    {
        Box* box = open();
        for (int i = 0; i < 3; ++i) {
            box->add(QStringLiteral("v%1").arg(i));
        }
        BoxStorage::closeAll();
        return readFile(boxFile());
    }
};

TEST_F(BoxRecovery, CutsAtTheFirstBadFrameAndKeepsTheFramesBefore)
{
    struct Row
    {
        const char* name;
        std::function<QByteArray(QByteArray, const QList<qint64>&)> damage;
        QStringList survivors;
        int cutAtFrame; // frame index whose start becomes the file's end; 3 = the end of the good frames
    };
    const std::vector<Row> rows = {
        {"tail cut mid-frame",
         [](QByteArray f, const QList<qint64>&) { return f.left(f.size() - 5); },
         {QStringLiteral("v0"), QStringLiteral("v1")},
         2},
        {"flipped byte in the middle frame",
         [](QByteArray f, const QList<qint64>& at) {
             // Flipping a bit 12 bytes into the second frame breaks its checksum; the intact third
             // frame is lost too, because everything from the first bad frame on is cut.
             f[at[1] + 12] = static_cast<char>(f.at(at[1] + 12) ^ 0x20);
             return f;
         },
         {QStringLiteral("v0")},
         1},
        {"three stray bytes at the end",
         [](QByteArray f, const QList<qint64>&) { return f + QByteArray(3, 'x'); },
         {QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")},
         3},
        {"length below 8 at the end",
         [](QByteArray f, const QList<qint64>&) { return f + fromHex("04000000 00000000"); },
         {QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")},
         3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray good = writeThree();
        QList<qint64> starts = frameOffsets(good);
        ASSERT_EQ(starts.size(), 3);
        // Appending the file size lets cutAtFrame 3 mean the end of all good frames.
        starts.append(good.size());
        writeFile(boxFile(), row.damage(good, starts));

        MessageCapture messages;
        Box* box = open();
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(messages.contains(QStringLiteral("Recovering corrupted box.")));
        EXPECT_EQ(texts(box), row.survivors);
        // The file on disk itself is shortened to the cut, not just the loaded values.
        EXPECT_EQ(readFile(boxFile()), good.left(starts[row.cutAtFrame]));

        // The next write lands where the cut was, and everything reads back.
        box->add(QStringLiteral("after"));
        box = reopen();
        EXPECT_EQ(texts(box), row.survivors + QStringList{QStringLiteral("after")});
        BoxStorage::closeAll();
        // Removing the file lets the next row's writeThree start from an empty box.
        QFile::remove(boxFile());
    }
}

TEST_F(BoxRecovery, ADecodableChecksumWithBadContentFailsOpeningAndChangesNothing)
{
    struct Row
    {
        const char* name;
        const char* body;
        QString message;
    };
    const std::vector<Row> rows = {
        {"unknown key type", "05 00000000 03 01", QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {"unknown type id", "00 07000000 2b 00",
         QStringLiteral("Cannot read, unknown typeId: 43. Did you forget to register an adapter?")},
        {"value past the frame", "00 07000000 04 ff000000 61", QStringLiteral("Not enough bytes available.")},
        {"record the adapter rejects", "00 07000000 21 01 01 04 01000000 6b",
         QStringLiteral("PairRecord needs fields 1 and 2")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray good = writeThree();
        // A copy of the first good frame follows the bad one, so the failure cannot be mistaken
        // for a torn tail and cut off.
        const QByteArray damaged = good + frameAround(fromHex(row.body)) + good.left(frameOffsets(good).at(1));
        writeFile(boxFile(), damaged);

        MessageCapture messages;
        for (int attempt = 0; attempt < 2; ++attempt) { // the failed open releases the lock
            const BoxOpenResult result = BoxStorage::openBox(QStringLiteral("testBox"));
            EXPECT_FALSE(result.ok());
            EXPECT_EQ(result.error, row.message);
            // The reported offset is the start of the bad frame, the end of the three good ones.
            EXPECT_EQ(result.offset, good.size());
            EXPECT_EQ(result.filePath, boxFile());
            EXPECT_TRUE(result.describe().contains(QDir::toNativeSeparators(boxFile())));
        }
        EXPECT_EQ(BoxStorage::box(QStringLiteral("testBox")), nullptr);
        EXPECT_FALSE(messages.contains(QStringLiteral("Recovering corrupted box.")));
        // Unlike checksum damage, a content error leaves the file byte for byte as it was.
        EXPECT_EQ(readFile(boxFile()), damaged);
        QFile::remove(boxFile());
    }
}

TEST_F(BoxFile, DateTimesAndBigIntegersOfOtherSoftwareAreReadWithTheRestOfTheBox)
{
    // A box written by other software: a text, a date-time, a big integer and a UTC date-time.
    const QByteArray file =
        frameAround(fromHex("00 00000000 04 01000000 61")) + frameAround(fromHex("00 01000000 10 00008056febc7842")) +
        frameAround(fromHex("00 02000000 11 03 2d3432")) + frameAround(fromHex("00 03000000 12 00008056febc7842 01"));
    writeFile(boxFile(), file);
    Box* box = open();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->length(), 4);
    const QList<BoxValue> values = box->values();
    EXPECT_TRUE(values[0] == BoxValue(QStringLiteral("a")));
    // The second and fourth values differ only in the third BoxDateTime field, unset here and true
    // below.
    EXPECT_TRUE(values[1] == BoxValue(BoxDateTime{1700000000000, std::nullopt}));
    EXPECT_TRUE(values[2] == BoxValue(BoxBigInteger{QStringLiteral("-42")}));
    EXPECT_TRUE(values[3] == BoxValue(BoxDateTime{1700000000000, true}));
    EXPECT_EQ(readFile(boxFile()), file) << "nothing cut off";
}

TEST_F(BoxRecovery, ALeftoverCompactionFileIsDeletedAndALoneOneBecomesTheBoxFile)
{
    const QByteArray good = writeThree();
    // The compaction file holds only the first frame; with the box file present it is deleted
    // without a restore.
    writeFile(compactionFile(), good.left(frameOffsets(good).at(1)));
    {
        MessageCapture messages;
        Box* box = open();
        EXPECT_EQ(texts(box), (QStringList{QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")}));
        EXPECT_FALSE(QFileInfo::exists(compactionFile()));
        EXPECT_FALSE(messages.contains(QStringLiteral("Restoring compacted file.")));
    }
    BoxStorage::closeAll();
    // With the box file moved away, the compaction file is the only copy and is restored as the
    // box file.
    ASSERT_TRUE(QFile::rename(boxFile(), compactionFile()));
    MessageCapture messages;
    Box* box = open();
    EXPECT_TRUE(messages.contains(QStringLiteral("Restoring compacted file.")));
    EXPECT_EQ(texts(box), (QStringList{QStringLiteral("v0"), QStringLiteral("v1"), QStringLiteral("v2")}));
    EXPECT_FALSE(QFileInfo::exists(compactionFile()));
    // The restored file matches the original byte for byte.
    EXPECT_EQ(readFile(boxFile()), good);
}

class BoxCompaction : public BoxFixture
{
protected:
    // Adds records, then replaces the first ones, each replacement one write.
    Box* fill(int records, int replacements)
    {
        Box* box = open();
        for (int i = 0; i < records; ++i) {
            box->add(BoxRecordPtr(pair(QStringLiteral("key%1").arg(i), QStringLiteral("old"))));
        }
        for (int i = 0; i < replacements; ++i) {
            box->putAt(i, BoxRecordPtr(pair(QStringLiteral("key%1").arg(i), QStringLiteral("new"))));
        }
        return box;
    }
    // Counts frames up to the first that does not decode.
    int framesInFile() { return static_cast<int>(frameOffsets(readFile(boxFile())).size()); }
    static void settle() { QCoreApplication::processEvents(); }
    // The file's identity on the disk (0 where not available).
    static std::uint64_t inodeOf(const QString& path)
    {
#ifndef _WIN32
        struct stat info
        {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_ino;
#else
        Q_UNUSED(path);
        return 0;
#endif
    }
};

TEST_F(BoxCompaction, RunsWhenMoreThan60StaleFramesAreMoreThan15PercentOfTheEntries)
{
    struct Row
    {
        const char* name;
        int records;
        int replacements;
        int framesAfter;
    };
    // 60 stale frames are not more than 60; 61 out of 100 entries is 61 percent, so compaction
    // leaves 100; 61 out of 500 is 12.2 percent, below 15, so 561 frames stay.
    const std::vector<Row> rows = {
        {"100 records, 60 replacements: too few stale frames", 100, 60, 160},
        {"100 records, 61 replacements: compacted", 100, 61, 100},
        {"500 records, 61 replacements: below 15 percent", 500, 61, 561},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Box* box = fill(row.records, row.replacements);
        const std::uint64_t fileBefore = inodeOf(boxFile());
        settle();
        EXPECT_EQ(framesInFile(), row.framesAfter);
        // A compaction writes a new file and renames it over the old one, never rewriting in place.
        if (fileBefore != 0) {
            // The inode changes exactly in the row that compacts, since compaction replaces the
            // file.
            EXPECT_EQ(inodeOf(boxFile()) != fileBefore, row.framesAfter == row.records);
        }
        EXPECT_FALSE(QFileInfo::exists(compactionFile()));
        // The count of stale frames is the frames beyond one per entry: 60, 0 and 61 in the three
        // rows.
        EXPECT_EQ(box->deletedEntryCount(), row.framesAfter - row.records);

        // The frames moved by a compaction are found at their new offsets by the next one.
        for (int i = 0; i < 100; ++i) {
            // Replaces the last 50 entries in turn, 100 writes, settling after each so compactions
            // can run between them.
            box->putAt(row.records - 1 - (i % 50), BoxRecordPtr(pair(QStringLiteral("tail"), QString::number(i))));
            settle();
        }
        box->add(BoxRecordPtr(pair(QStringLiteral("last"), QStringLiteral("x"))));
        const QList<BoxValue> before = box->values();
        box = reopen();
        ASSERT_EQ(box->length(), before.size());
        for (int i = 0; i < box->length(); ++i) {
            ASSERT_EQ(pairText(box->valueAt(i)), pairText(before[i])) << i;
        }
        // The add of "last" took key records, the highest integer key, and a reopen keeps it.
        EXPECT_EQ(box->keyCounter(), row.records);
        BoxStorage::closeAll();
        QFile::remove(boxFile());
    }
}

TEST_F(BoxCompaction, RemovingEveryEntryCompactsToAnEmptyFile)
{
    Box* box = fill(70, 0);
    for (int i = 0; i < 70; ++i) {
        // 70 adds and 70 deletions leave only stale frames, so compaction writes an empty file.
        box->deleteAt(0);
    }
    settle();
    EXPECT_EQ(readFile(boxFile()).size(), 0);
    EXPECT_EQ(box->add(QStringLiteral("again")), 70u); // the counter is kept while the box is open
}

TEST_F(BoxCompaction, AFileShorterThanItsFramesStopsCompactingAndLeavesTheBoxFileAlone)
{
    // 60 replacements sit at the threshold; the extra putAt makes 61 and schedules a compaction.
    Box* box = fill(100, 60);
    box->putAt(60, BoxRecordPtr(pair(QStringLiteral("key60"), QStringLiteral("new"))));
    // Something outside shortens the file before the scheduled compaction runs.
    {
        QFile file(boxFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Halving the file makes compaction reach the end of the file before it has read every
        // frame.
        ASSERT_TRUE(file.resize(file.size() / 2));
    }
    const QByteArray shortened = readFile(boxFile());
    MessageCapture messages;
    settle();
    EXPECT_EQ(messages.count(QStringLiteral("Could not compact box: Unexpected EOF.")), 1);
    // The partial compaction file stays and the box file is untouched.
    EXPECT_TRUE(QFileInfo::exists(compactionFile()));
    EXPECT_EQ(readFile(boxFile()), shortened);
    // The loaded values are unaffected, including the replacement made before the file was
    // shortened.
    EXPECT_EQ(box->length(), 100);
    EXPECT_EQ(pairText(box->valueAt(60)), QStringLiteral("key60|new"));

    for (int i = 0; i < 70; ++i) {
        box->putAt(i, BoxRecordPtr(pair(QStringLiteral("key%1").arg(i), QStringLiteral("newer"))));
        settle();
    }
    // Still one message: after that failure no compaction is tried again, though stale frames keep
    // growing.
    EXPECT_EQ(messages.count(QStringLiteral("Could not compact box: Unexpected EOF.")), 1);
    // 61 stale frames before, plus 70 replacements, gives at least 131.
    EXPECT_GE(box->deletedEntryCount(), 131);

    BoxStorage::closeAll();
    open();
    // Reopening deletes the leftover compaction file, as when the box file is present.
    EXPECT_FALSE(QFileInfo::exists(compactionFile()));
}

TEST_F(BoxFile, ClearingEmptiesTheFileAndRestartsKeysAtZero)
{
    Box* box = open();
    for (int i = 0; i < 4; ++i) {
        box->add(QStringLiteral("v%1").arg(i));
    }
    // Deleting index 3 leaves three entries, the count clear returns.
    box->deleteAt(3);
    EXPECT_EQ(QCoro::waitFor(box->clear()), 3);
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(readFile(boxFile()).size(), 0);
    // A counter of -1 on an empty box makes the next add take key 0.
    EXPECT_EQ(box->keyCounter(), -1);
    EXPECT_EQ(box->add(QStringLiteral("first")), 0u);
    box = reopen();
    EXPECT_EQ(texts(box), QStringList{QStringLiteral("first")});
    EXPECT_TRUE(box->keyAt(0) == BoxKey(std::uint32_t{0}));
}

#ifndef _WIN32
// Lowers the file size limit of this process so the next appends fail, as on a full disk.
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ is ignored so going past the limit makes the write fail instead of ending the
        // process; the destructor restores limit and handler.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};

TEST_F(BoxFile, AFailedWriteIsUndoneInMemoryAndTheNextWriteStartsAtTheOldEnd)
{
    Box* box = open();
    box->add(QStringLiteral("kept"));
    box->add(QStringLiteral("second"));
    const QByteArray before = readFile(boxFile());
    QSignalSpy failures(box, &Box::writeFailed);
    {
        // Room for a few bytes: the frame is cut short by the limit.
        FileSizeLimit limit(static_cast<rlim_t>(before.size() + 6));
        ASSERT_TRUE(limit.ok());
        // This frame is cut short by the limit; the box must undo both the file and the in-memory
        // entry.
        box->add(QStringLiteral("appended"));
        EXPECT_FALSE(box->putAt(0, QStringLiteral("replaced")));
        EXPECT_FALSE(box->deleteAt(1));
        EXPECT_FALSE(box->put(QStringLiteral("text key"), QStringLiteral("new key")));
    }
    // Each of the four writes emits writeFailed once, and the message names the box file.
    EXPECT_EQ(failures.count(), 4);
    EXPECT_TRUE(failures.first().first().toString().contains(QDir::toNativeSeparators(boxFile())));
    EXPECT_EQ(texts(box), (QStringList{QStringLiteral("kept"), QStringLiteral("second")}));
    // The failed add's key 2 is not kept, so the next add gets 2 again.
    EXPECT_EQ(box->keyCounter(), 1);
    EXPECT_EQ(box->deletedEntryCount(), 0);
    // The partial bytes of the failed frame are gone from the file.
    EXPECT_EQ(readFile(boxFile()), before);

    EXPECT_EQ(box->add(QStringLiteral("later")), 2u);
    box = reopen();
    EXPECT_EQ(texts(box), (QStringList{QStringLiteral("kept"), QStringLiteral("second"), QStringLiteral("later")}));
}

#endif

TEST_F(BoxFile, AValueThatCannotBeWrittenChangesNothing)
{
    struct Unregistered final : BoxRecord
    {};
    Box* box = open();
    QSignalSpy failures(box, &Box::writeFailed);
    // No adapter is registered for this type, so encoding fails before anything reaches the file.
    box->add(BoxRecordPtr(std::make_shared<Unregistered>()));
    ASSERT_EQ(failures.count(), 1);
    EXPECT_TRUE(failures.first().first().toString().startsWith(QStringLiteral("Cannot write, unknown type: ")));
    EXPECT_EQ(box->length(), 0);
    EXPECT_EQ(readFile(boxFile()).size(), 0);
}

} // namespace
} // namespace velmora::test
