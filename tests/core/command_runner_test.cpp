/*
 * Tests how CommandUtil runs the print_chunks fixture and streams its output to a callback. Most
 * tests start a process through execute, wait for it to end with ProcessWait::finished, and call
 * _stopExec before checking what the callback collected. The streaming tests check trimming, the
 * Latin-1 fallback, chunks split inside a character, and output written just before exit. The
 * registry tests check three things: failed starts leave allProcess unchanged, running processes
 * stay listed until stopped, and stopAllExec kills both running and still-starting processes and
 * cuts off their callbacks. The last test checks variable expansion in echoCmd. All tests share
 * the one CommandUtil instance.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "core/core_test_support.h"
#include "core/process_wait.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::coreFixture;
using test::Pieces;
using test::runTask;
using test::runVoidTask;

// Shared limit in milliseconds for every wait below, including the run that prints 20000 lines.
constexpr int kWaitMs = 20000;

// Starts the chunk printer with the given arguments; fails the test when it does not start.
ProcessPtr startPrinter(const Pieces& pieces, const QStringList& arguments)
{
    // The fixture runs in the system temp folder; an empty optional (the task did not complete)
    // and a null pointer (the start failed) both count as failure.
    std::optional<ProcessPtr> process = runTask(CommandUtil::getInstance().execute(
        pieces.callback(), coreFixture(u"print_chunks"_s), arguments, QDir::tempPath()));
    EXPECT_TRUE(process.has_value() && *process) << "print_chunks did not start";
    // Returns null on failure so callers can ASSERT_TRUE on it and stop the test, since the
    // EXPECT_TRUE above only records the failure.
    return process.value_or(nullptr);
}

// Callers assert on this so that output is read only after the process has ended.
bool waitEnded(const ProcessPtr& process)
{
    return runVoidTask(ProcessWait::finished(process), kWaitMs);
}

// Each row runs one printer mode and compares the exact list of pieces. The "both" mode is checked
// apart with contains, because it only requires that both texts arrive, in whatever pieces and
// order.
TEST(CommandRunnerStreaming, DeliversTrimmedDecodedPiecesOfBothStreams)
{
    struct Row
    {
        const char* name;
        QStringList arguments;
        QStringList expected;
    };
    // Comparisons are exact. In the first row the blank line after the word must yield no empty
    // second piece. In the second row the bytes must come back as Latin-1 text, one character per
    // byte.
    const std::vector<Row> rows{
        {"word then blank line gives one piece", {u"word"_s}, {u"word"_s}},
        {"GBK bytes arrive as Latin-1", {u"gbk"_s}, {QString::fromLatin1("\xd6\xd0\xce\xc4")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pieces pieces;
        const ProcessPtr process = startPrinter(pieces, row.arguments);
        ASSERT_TRUE(process);
        ASSERT_TRUE(waitEnded(process));
        // Stopping after the end removes the entry from the shared registry, so entries do not
        // pile up in the singleton across rows and tests.
        CommandUtil::getInstance()._stopExec(process);
        EXPECT_EQ(*pieces.list, row.expected);
    }

    Pieces pieces;
    const ProcessPtr process = startPrinter(pieces, {u"both"_s});
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitEnded(process));
    CommandUtil::getInstance()._stopExec(process);
    // Joining both streams' pieces makes the check independent of how they were split or
    // interleaved.
    const QString all = pieces.list->join(u'\n');
    EXPECT_TRUE(all.contains(u"to-stdout"_s)) << all.toStdString();
    EXPECT_TRUE(all.contains(u"to-stderr"_s)) << all.toStdString();
}

// For each shape the callback reads utf8() before text() and records both. Exactly one piece must
// arrive, and its bytes must equal the UTF-8 form of its text, even where that text came from the
// Latin-1 fallback.
TEST(CommandRunnerStreaming, EveryPieceReadsTheSameAsBytesAndAsText)
{
    struct Row
    {
        const char* shape;
        QString expected;
    };
    const std::vector<Row> rows{
        {"word", u"word"_s},
        {"utf8", u"编译完成 ok"_s},
        {"gbk", QString::fromLatin1("\xd6\xd0\xce\xc4")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        // The bytes are read first, as the workshop log does, then the text.
        auto seen = std::make_shared<std::vector<std::pair<QByteArray, QString>>>();
        const OutputCallback callback = [seen](const OutputPiece& piece) {
            // Stored as an owning copy that the test can compare after the callback has returned.
            const QByteArray bytes = piece.utf8().toByteArray();
            seen->emplace_back(bytes, piece.text());
        };
        std::optional<ProcessPtr> process = runTask(CommandUtil::getInstance().execute(
            callback, coreFixture(u"print_chunks"_s), {QString::fromLatin1(row.shape)}, QDir::tempPath()));
        ASSERT_TRUE(process.has_value() && *process);
        ASSERT_TRUE(waitEnded(*process));
        CommandUtil::getInstance()._stopExec(*process);
        // One piece per shape; a second one would mean the output was split, and the checks below
        // would see only part of it.
        ASSERT_EQ(seen->size(), 1U);
        EXPECT_EQ(seen->front().second, row.expected);
        // Each high byte taken as Latin-1 becomes two UTF-8 bytes, so the gbk row's four input
        // bytes compare here as eight.
        EXPECT_EQ(seen->front().first, row.expected.toUtf8());
    }
}

// The split mode prints a letter and the start of a multi-byte character, then waits for input
// before printing the rest and another letter. Each chunk is decoded on its own, so both halves
// fall back to Latin-1 instead of being joined.
TEST(CommandRunnerStreaming, UtfEightCharacterSplitAcrossChunksFallsBackToLatinOneForBoth)
{
    Pieces pieces;
    const ProcessPtr process = startPrinter(pieces, {u"split"_s});
    ASSERT_TRUE(process);
    // Writing only after the first piece has arrived keeps the halves in separate reads. The
    // expected list then shows that an incomplete character is not held back for the next chunk.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pieces.list->isEmpty(); }, kWaitMs));
    // The printer sends the rest of the character only now, so it is surely a second chunk.
    process->write("go\n");
    ASSERT_TRUE(waitEnded(process));
    CommandUtil::getInstance()._stopExec(process);
    EXPECT_EQ(*pieces.list, (QStringList{QString::fromLatin1("a\xe4\xb8"), QString::fromLatin1("\xad"
                                                                                               "b")}));
}

// The count and the first and last lines must match, so the final chunk, read around the time the
// process exits, must still reach the callback.
TEST(CommandRunnerStreaming, OutputWrittenRightBeforeTheEndIsNotLost)
{
    Pieces pieces;
    const ProcessPtr process = startPrinter(pieces, {u"lines"_s, u"20000"_s});
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitEnded(process));
    CommandUtil::getInstance()._stopExec(process);
    // Each piece is trimmed at its ends, so joining with line feeds puts back the breaks removed
    // at chunk edges before splitting into lines.
    const QStringList lines = pieces.list->join(u'\n').split(u'\n');
    ASSERT_EQ(lines.size(), 20000);
    EXPECT_EQ(lines.first(), u"line 1"_s);
    EXPECT_EQ(lines.last(), u"line 20000"_s);
}

// Each row is a start that must fail: no process, no registry entry and no output. The registry
// size taken before the loop must hold after every row.
TEST(CommandRunnerRegistry, FailedStartsRegisterNothing)
{
    CommandUtil& util = CommandUtil::getInstance();
    const std::size_t before = util.allProcess().size();
    struct Row
    {
        const char* name;
        QString executable;
        QString folder;
    };
    const std::vector<Row> rows{
        {"missing executable", u"/nonexistent/velmora-no-such-tool"_s, QDir::tempPath()},
        {"missing working folder", coreFixture(u"print_chunks"_s), u"/nonexistent/velmora-no-such-folder"_s},
        {"empty executable", QString(), QDir::tempPath()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Pieces pieces;
        const std::optional<ProcessPtr> process =
            runTask(util.execute(pieces.callback(), row.executable, {u"word"_s}, row.folder), kWaitMs);
        ASSERT_TRUE(process.has_value()) << "execute did not complete";
        // A completed task holding a null pointer is how execute reports a failed start.
        EXPECT_FALSE(*process);
        EXPECT_EQ(util.allProcess().size(), before);
        EXPECT_TRUE(pieces.list->isEmpty());
    }
}

TEST(CommandRunnerRegistry, RunningProcessIsRegisteredUntilStopped)
{
    CommandUtil& util = CommandUtil::getInstance();
    Pieces pieces;
    const ProcessPtr process = startPrinter(pieces, {u"word"_s});
    ASSERT_TRUE(process);
    // Re-reads allProcess on every call and matches entries by pointer identity, so it reflects
    // the registry at the moment of the check.
    const auto holds = [&util, &process] {
        return std::any_of(util.allProcess().begin(), util.allProcess().end(),
                           [&process](const MyProcess& entry) { return entry.process == process; });
    };
    EXPECT_TRUE(holds());
    ASSERT_TRUE(waitEnded(process));
    // Stopping a process that has already ended is harmless and still unregisters it.
    util._stopExec(process);
    EXPECT_FALSE(holds());
    // Passing null must not crash; nothing is checked after it.
    util._stopExec(nullptr);
}

// Both ticking printers must have produced output before stopAllExec, so the stop hits processes
// that are in the middle of writing.
TEST(CommandRunnerRegistry, StopAllEndsEveryProcessAndCancelsItsOutput)
{
    CommandUtil& util = CommandUtil::getInstance();
    Pieces first;
    Pieces second;
    const ProcessPtr a = startPrinter(first, {u"ticks"_s});
    const ProcessPtr b = startPrinter(second, {u"ticks"_s});
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.list->isEmpty() && !second.list->isEmpty(); }, kWaitMs));

    util.stopAllExec();
    // The registry must be empty right after the call, even before the processes have actually
    // ended.
    EXPECT_TRUE(util.allProcess().empty());
    // Counts taken right after the stop; any piece added later would come from output the stop
    // must cancel.
    const qsizetype firstCount = first.list->size();
    const qsizetype secondCount = second.list->size();
    ASSERT_TRUE(waitEnded(a));
    ASSERT_TRUE(waitEnded(b));
    // CrashExit shows the processes were ended by the stop rather than finishing on their own.
    EXPECT_EQ(a->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(b->exitStatus(), QProcess::CrashExit);
    // Let any output still on its way be processed; none of it may reach the callbacks.
    QTest::qWait(200);
    EXPECT_EQ(first.list->size(), firstCount);
    EXPECT_EQ(second.list->size(), secondCount);
}

// The start task has not yet reached the process launch when stopAllExec runs. The command must
// still start, must not stay in the registry, and must then be killed.
TEST(CommandRunnerRegistry, StopAllDuringAStartEndsThatCommandOnceItRuns)
{
    CommandUtil& util = CommandUtil::getInstance();
    Pieces pieces;
    // The start completes on a later turn of the event loop; the stop comes before it.
    QCoro::Task<ProcessPtr> starting =
        util.execute(pieces.callback(), coreFixture(u"print_chunks"_s), {u"ticks"_s}, QDir::tempPath());
    util.stopAllExec();
    // Resuming the task after the stop must still hand back a live process.
    const std::optional<ProcessPtr> process = runTask(std::move(starting));
    ASSERT_TRUE(process.has_value() && *process) << "print_chunks did not start";
    EXPECT_TRUE(util.allProcess().empty());
    ASSERT_TRUE(waitEnded(*process));
    EXPECT_EQ((*process)->exitStatus(), QProcess::CrashExit);
}

// Defined %NAME% references are replaced by their value and undefined ones are kept as written.
// The result is trimmed and is also passed once to the callback.
TEST(CommandRunnerEcho, ExpandsDefinedVariablesAndKeepsUndefinedOnes)
{
    // The value contains a blank to show that it is inserted as it is; the undefined variable is
    // cleared so the "kept" rows hold.
    qputenv("VELMORA_ECHO_SDK", "/opt/android sdk");
    qunsetenv("VELMORA_ECHO_UNDEFINED");
    struct Row
    {
        QString text;
        QString expected;
    };
    // In the third row the undefined reference is kept, and its closing percent sign then opens
    // the next reference, which is defined. A lone percent sign, as in the last row, stays and
    // only the outer blanks go.
    const std::vector<Row> rows{
        {u"%VELMORA_ECHO_SDK%"_s, u"/opt/android sdk"_s},
        {u"%VELMORA_ECHO_UNDEFINED%"_s, u"%VELMORA_ECHO_UNDEFINED%"_s},
        {u"a %VELMORA_ECHO_UNDEFINED%VELMORA_ECHO_SDK% b"_s, u"a %VELMORA_ECHO_UNDEFINED/opt/android sdk b"_s},
        {u"  100% sure  "_s, u"100% sure"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        Pieces pieces;
        const std::optional<QString> echoed = runTask(CommandUtil::getInstance().echoCmd(pieces.callback(), row.text));
        ASSERT_TRUE(echoed.has_value());
        EXPECT_EQ(*echoed, row.expected);
        EXPECT_EQ(*pieces.list, QStringList{row.expected});
    }
}

} // namespace
} // namespace velmora
