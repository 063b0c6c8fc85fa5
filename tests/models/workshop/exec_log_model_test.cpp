/*
 * Tests ExecLogModel, a list model of log lines. Appended entries wait until the current
 * event-loop turn ends, or until flush is called, and then go in as one row insertion split at
 * each newline. The tests also cover reading rows, finding the longest row, copying rows as text,
 * clear, and find and matchColumns, whose columns count characters. The follow tests attach the
 * model to a WorkShopVm and check that it mirrors that log, including lines logged before and a
 * cleanLog.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "models/workshop/exec_log_model.h"
#include "workshop_fixture.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// Reads the display text of each row in order.
QStringList rows(const ExecLogModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out.append(model.data(model.index(row, 0)).toString());
    }
    return out;
}

TEST(ExecLogModel, EntriesOfOneTurnArriveAsOneInsertionSplitIntoLines)
{
    ExecLogModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Four entries make nine rows. The first gives one row; the second gives its text plus three
    // empty rows after its breaks. The third gives three rows, keeping its carriage return since
    // only newlines split, and the empty entry gives one empty row.
    model.appendEntry(u"t1        first"_s);
    model.appendEntry(u"t2        \n\n\n"_s);
    model.appendEntry(u"> Task :app:assemble\r\nBUILD 成功\n"_s);
    model.appendEntry(QString());
    EXPECT_EQ(model.rowCount(), 0) << "nothing is inserted before the turn ends";
    // The wait lets the event loop finish the turn in which the entries were queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted.count() > 0; }, 5000));
    ASSERT_EQ(inserted.count(), 1);
    // The signal's second and third arguments are the first and last inserted rows.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 8) << "rows 0 to 8";
    EXPECT_EQ(rows(model), (QStringList{u"t1        first"_s, u"t2        "_s, QString(), QString(), QString(),
                                        u"> Task :app:assemble\r"_s, u"BUILD 成功"_s, QString(), QString()}));

    // Later turns append after the rows already there.
    model.appendEntry(u"next"_s);
    model.flush();
    EXPECT_EQ(model.rowCount(), 10);
    EXPECT_EQ(model.lineText(9), u"next"_s);
    // Row 5, the Task line with its carriage return at 21 characters, is the longest.
    EXPECT_EQ(model.longestRow(), 5);
    // Rows out of range read as empty text.
    EXPECT_EQ(model.lineText(-1), QString());
    EXPECT_EQ(model.lineText(10), QString());

    // Rows are put in ascending order and a repeated row appears once; they are joined by newlines
    // with none after the last.
    EXPECT_EQ(model.rowsText({9, 0, 6, 0}), u"t1        first\nBUILD 成功\nnext"_s);
    EXPECT_EQ(model.rowsText({2, 1}), u"t2        \n"_s) << "an empty first row still counts";
}

TEST(ExecLogModel, RowsSplitAtEveryBreakWhereverItFallsAndTheLongestIsFound)
{
    // Breaks on both sides of every eight-byte border, runs of breaks, and bytes that differ from a
    // break only in the top bit ("Ê" is C3 8A) or the low bits (\v, \f).
    const QStringList entries{
        u"1234567\n12345678\n123456789012345\n\n\n6"_s,
        u"Ê\nÊÊÊÊÊÊÊÊ\vx\fy"_s,
        QString(),
        u"\n"_s,
        u"the longest line of them all, far longer than any other"_s,
        u"tail without a break"_s,
    };
    ExecLogModel model;
    for (const QString& entry : entries) {
        model.appendEntry(entry);
    }
    model.flush();
    // Each entry becomes its own rows, as joining all entries with newlines and splitting again
    // shows: an empty entry is one empty row and a lone newline is two.
    const QStringList expected = entries.join(u'\n').split(u'\n');
    EXPECT_EQ(rows(model), expected);
    EXPECT_EQ(model.lineText(model.longestRow()), u"the longest line of them all, far longer than any other"_s);

    // A second flush goes on from where the first ended.
    model.appendEntry(u"ab\ncd"_s);
    model.flush();
    const QStringList more{u"ab"_s, u"cd"_s};
    EXPECT_EQ(rows(model), expected + more);

    // Breaks on both sides of the borders of the 16- and 64-byte blocks the split looks at.
    QString blocks(260, u'x');
    for (const int at : {0, 15, 16, 62, 63, 64, 65, 127, 128, 191, 255, 259}) {
        blocks[at] = u'\n';
    }
    // Ê takes two bytes, so every break after position 100 sits one byte later than its character
    // position.
    blocks[100] = u'Ê';
    ExecLogModel blockModel;
    blockModel.appendEntry(blocks);
    blockModel.flush();
    // The rows must match a plain split of the same text.
    EXPECT_EQ(rows(blockModel), blocks.split(u'\n'));
}

TEST(ExecLogModel, ClearDropsRowsAndEntriesNotYetInserted)
{
    ExecLogModel model;
    model.appendEntry(u"a\nb"_s);
    model.flush();
    model.appendEntry(u"pending"_s);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // clear drops the row already inserted and the queued pending entry, with a single model
    // reset.
    model.clear();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
    // With no rows, the longest row is -1.
    EXPECT_EQ(model.longestRow(), -1);
    model.appendEntry(u"after"_s);
    // An entry appended after clear is still inserted at the end of its turn, and the dropped
    // pending entry never appears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() > 0; }, 5000));
    EXPECT_EQ(rows(model), QStringList{u"after"_s});
}

TEST(ExecLogModel, FindStepsThroughMatchesBothWaysAndWrapsAround)
{
    ExecLogModel model;
    // The rows are 0 alpha Error one, 1 nothing here, 2 error two error, 3 ERROR three.
    model.appendEntry(u"alpha Error one\nnothing here"_s);
    model.appendEntry(u"error two error"_s);
    model.appendEntry(u"ERROR three"_s);
    model.flush();
    using M = ExecLogModel::Match;
    // A Match holds the row, the starting column and the length; nullopt means no match.
    struct Row
    {
        const char* name;
        QString needle;
        int row;
        int column;
        bool forward;
        std::optional<M> expected;
    };
    // A lower-case needle matches any case, while one with a capital matches exactly. Forward
    // search includes the start position, backward search finds only matches before it, and both
    // wrap around the log. Error searched forward from row 1 matches neither row 2 nor row 3, so
    // it wraps to row 0, column 6.
    const Row table[] = {
        {"lower-case needle ignores case", u"error"_s, 0, 0, true, M{0, 6, 5}},
        {"starts at the position itself", u"error"_s, 2, 0, true, M{2, 0, 5}},
        {"moves on within a line", u"error"_s, 2, 1, true, M{2, 10, 5}},
        {"crosses entries", u"error"_s, 2, 11, true, M{3, 0, 5}},
        {"wraps past the end", u"error"_s, 3, 1, true, M{0, 6, 5}},
        {"backward finds the one before", u"error"_s, 2, 10, false, M{2, 0, 5}},
        {"backward crosses entries", u"error"_s, 2, 0, false, M{0, 6, 5}},
        {"backward wraps past the start", u"error"_s, 0, 6, false, M{3, 0, 5}},
        {"upper-case needle keeps case", u"ERROR"_s, 0, 0, true, M{3, 0, 5}},
        {"mixed case keeps case", u"Error"_s, 1, 0, true, M{0, 6, 5}},
        {"a single occurrence finds itself again", u"nothing"_s, 1, 1, true, M{1, 0, 7}},
        {"absent text", u"missing"_s, 0, 0, true, std::nullopt},
        {"empty needle", QString(), 0, 0, true, std::nullopt},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model.find(row.needle, row.row, row.column, row.forward), row.expected);
    }
    // matchColumns lists every start column in one row: rr sits at 1 and 11 in error two error.
    EXPECT_EQ(model.matchColumns(2, u"error"_s), (QList<int>{0, 10}));
    EXPECT_EQ(model.matchColumns(2, u"rr"_s), (QList<int>{1, 11}));
    EXPECT_TRUE(model.matchColumns(2, QString()).isEmpty());
    EXPECT_FALSE(ExecLogModel().find(u"x"_s, 0, 0, true)) << "an empty log has no match";
}

TEST(ExecLogModel, ColumnsCountCharactersNotBytes)
{
    ExecLogModel model;
    // In the first entry, Error starts at character 6, 模块 at 15 and error at 18: columns count
    // characters, not bytes.
    model.appendEntry(u"构建失败: Error in 模块 error"_s);
    model.appendEntry(u"é error"_s);
    model.flush();
    using M = ExecLogModel::Match;
    EXPECT_EQ(model.find(u"error"_s, 0, 0, true), (M{0, 6, 5}));
    EXPECT_EQ(model.find(u"error"_s, 0, 7, true), (M{0, 18, 5})) << "a column after wide characters";
    // Searching backward from row 1 finds the last match in row 0.
    EXPECT_EQ(model.find(u"error"_s, 1, 0, false), (M{0, 18, 5}));
    EXPECT_EQ(model.find(u"模块"_s, 1, 0, true), (M{0, 15, 2}));
    EXPECT_EQ(model.find(u"error"_s, 1, 0, true), (M{1, 2, 5}));
    EXPECT_EQ(model.matchColumns(0, u"error"_s), (QList<int>{6, 18}));
    // Row 0 is longer than é error by characters and by bytes alike.
    EXPECT_EQ(model.longestRow(), 0);
}

class ExecLogFollow : public WorkshopTest
{};

TEST_F(ExecLogFollow, ShowsTheWorkshopLogAndEmptiesWithIt)
{
    WorkShopVm vm;
    vm.addNewLogLine(u"already there"_s);
    ExecLogModel model;
    model.follow(vm);
    ASSERT_EQ(model.rowCount(), 1) << "lines logged before are shown at once";
    // Logged lines get a stamp and eight spaces ahead of their text, so only the ending is
    // compared.
    EXPECT_TRUE(model.lineText(0).endsWith(u"        already there"_s));

    // A line with a break stamps only its first row, and an empty log line gives an empty row with
    // no stamp.
    vm.addNewLogLine(u"line one\nline two"_s);
    vm.addNewLogLine(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 4; }, 5000));
    EXPECT_TRUE(model.lineText(1).endsWith(u"        line one"_s));
    EXPECT_EQ(model.lineText(2), u"line two"_s);
    EXPECT_EQ(model.lineText(3), QString());

    // The line logged just before cleanLog never shows; the short wait lets any queued insertion
    // run before the count is checked.
    vm.addNewLogLine(u"dropped with the log"_s);
    vm.cleanLog();
    QTest::qWait(50);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(vm.execLog().isEmpty());
}

TEST_F(ExecLogFollow, ProgramOutputIsStoredAsItsBytesAndReadsAsText)
{
    WorkShopVm vm;
    QStringList heard;
    // Records every line the signal carries, for comparison with the stored log.
    QObject::connect(&vm, &WorkShopVm::logLineAdded, &vm, [&heard](const QString& line) { heard.append(line); });
    QString scratch;
    // Output given as bytes passes through OutputPiece with a scratch string. The two pieces make
    // three rows, with a stamp only on each piece's first line.
    vm.addOutputLine(OutputPiece(QByteArrayView("> Task :app:assembleRelease\nBUILD SUCCESSFUL"), scratch));
    vm.addOutputLine(OutputPiece(u"编译完成"_s));
    ExecLogModel model;
    model.follow(vm);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(model.lineText(0).endsWith(u"        > Task :app:assembleRelease"_s));
    EXPECT_EQ(model.lineText(1), u"BUILD SUCCESSFUL"_s);
    EXPECT_TRUE(model.lineText(2).endsWith(u"        编译完成"_s));
    EXPECT_TRUE(vm.execLog().bytes().endsWith("        \xe7\xbc\x96\xe8\xaf\x91\xe5\xae\x8c\xe6\x88\x90"));
    EXPECT_EQ(heard, vm.execLog().toStringList()) << "listeners get the same lines, stamp included";
}

TEST_F(ExecLogFollow, ALogEmptiedAndFilledAgainWithinOneTurnShowsOnlyTheNewLines)
{
    WorkShopVm vm;
    ExecLogModel model;
    model.follow(vm);
    vm.addNewLogLine(u"old one"_s);
    // The flush inserts the first line; everything after it happens within one turn.
    model.flush();
    ASSERT_EQ(model.rowCount(), 1);
    vm.addNewLogLine(u"old two"_s);
    // old two is queued, then the log is emptied and filled again before the turn ends, so the
    // model must show only the two new rows.
    vm.cleanLog();
    vm.addNewLogLine(u"新的\nsecond"_s);
    // hasPending turning false means nothing is left queued for insertion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 2 && !model.hasPending(); }, 5000));
    EXPECT_TRUE(model.lineText(0).endsWith(u"        新的"_s)) << model.lineText(0).toStdString();
    EXPECT_EQ(model.lineText(1), u"second"_s);
}

} // namespace
} // namespace velmora::test
