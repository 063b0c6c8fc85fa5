/*
 * Exercises StageLogPanel over a generated hundred-thousand-line log: search counting, stepping
 * with wrap-around, searches and counts spread over several event-loop turns, column widening for
 * wide glyphs, and saving or copying with toasts. The save picker and the job-log source are
 * injected as lambdas, so no dialog opens, and toasts are observed through ToastNotifier's signal.
 * longLog fixes where the matches fall, and the expected counts and rows below all follow from
 * that layout.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "models/toast/toast_util.h"
#include "support/temp_dir.h"
#include "ui/comm/stage_log_panel.h"
#include "ui/work_shop/exec_log_view.h"
#include "ui/work_shop/log_match_label.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// A Gradle-like log of `lines` lines; every 250th holds "FAILURE" once, after Chinese text.
QString longLog(int lines)
{
    QString log;
    for (int line = 0; line < lines; ++line) {
        log += u"> Task :lib%1:compileReleaseKotlin"_s.arg(line);
        if (line % 250 == 0) {
            // Wide characters before the match: columns count characters, not bytes.
            log += u" 构建失败 FAILURE"_s;
        }
        log += u'\n';
    }
    // The last line has no newline, so longLog(100000) yields 100001 rows.
    log += u"BUILD FAILED in 1m 2s"_s;
    return log;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A marker instead of empty bytes, so a file that was never written cannot pass as empty
    // content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

TEST(StageLogPanel, SearchCountsAndStepsThroughEveryMatchOfAHundredThousandLines)
{
    const QString log = longLog(100000);
    // The third argument returns the whole job log; nothing is saved here, so it returns an empty
    // string.
    StageLogPanel panel(log, u"生成apk"_s, [] { return QString(); });
    panel.resize(900, 400);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // 100000 newline-ended lines plus the trailing BUILD FAILED line.
    ASSERT_EQ(panel.model().rowCount(), 100001);

    QLineEdit* box = panel.view()->searchBox();
    QToolButton* next = panel.view()->findChild<QToolButton*>(u"logSearchNext"_s);
    QToolButton* previous = panel.view()->findChild<QToolButton*>(u"logSearchPrevious"_s);
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    // Matches 400 in total, on rows 0 through 99750.
    const int total = 400;

    // The log holds upper-case FAILURE, so the 400 matches found with a lower-case query show the
    // search ignores case.
    box->setText(u"failure"_s);
    EXPECT_EQ(panel.matchCount()->text(), u"1/%1"_s.arg(total));
    for (int step = 2; step <= total; ++step) {
        next->click();
        ASSERT_EQ(panel.matchCount()->text(), u"%1/%2"_s.arg(step).arg(total)) << "step " << step;
        // Step n lands on row (n - 1) * 250; for example step 400 lands on row 99750.
        ASSERT_EQ(panel.view()->currentMatch()->row, (step - 1) * 250);
    }
    next->click();
    EXPECT_EQ(panel.matchCount()->text(), u"1/%1"_s.arg(total)) << "wraps to the first";
    previous->click();
    EXPECT_EQ(panel.matchCount()->text(), u"%1/%1"_s.arg(total)) << "and back to the last";
    // Wrapping forward to 1 and then back leaves the last match current, on row 99750.
    EXPECT_EQ(panel.view()->list()->currentIndex().row(), 99750);

    // Return steps forward, Shift+Return back; the count follows once the view has moved.
    QTest::keyClick(box, Qt::Key_Return);
    // Key presses are waited on because the count changes only after the view has moved.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"1/%1"_s.arg(total); }, 2000))
        << panel.matchCount()->text().toStdString();
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"2/%1"_s.arg(total); }, 2000))
        << panel.matchCount()->text().toStdString();
    QTest::keyClick(box, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"1/%1"_s.arg(total); }, 2000))
        << panel.matchCount()->text().toStdString();

    // A step searched in slices over several event-loop turns: the count follows once it ends.
    panel.view()->setSearchSlice(256, 1);
    next->click();
    // searching() being true right after the click shows the step did not finish inside the call.
    EXPECT_TRUE(panel.view()->searching()) << "the step spans turns";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"2/%1"_s.arg(total); }, 5000))
        << panel.matchCount()->text().toStdString();
    previous->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"1/%1"_s.arg(total); }, 5000))
        << panel.matchCount()->text().toStdString();

    // Whole-log searches in larger pieces, still over several turns.
    panel.view()->setSearchSlice(64 * 1024, 1);
    box->setText(u"BUILD FAILED"_s);
    // Before the step has finished, the label shows only the total; once it has, the label
    // switches to the position form.
    EXPECT_EQ(panel.matchCount()->text(), u"共 1 处"_s) << "counted while the step still runs";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.matchCount()->text() == u"1/1"_s; }, 5000))
        << panel.matchCount()->text().toStdString();
    box->setText(u"nowhere"_s);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.view()->searching(); }, 5000));
    // With no match the label keeps the total-only form, with zero.
    EXPECT_EQ(panel.matchCount()->text(), u"共 0 处"_s);
    box->clear();
    // An empty query clears the label completely.
    EXPECT_EQ(panel.matchCount()->text(), QString());
}

TEST(StageLogPanel, ALongCountSpansTurnsAndANewTextReplacesTheCountUnderWay)
{
    StageLogPanel panel(longLog(100000), u"生成apk"_s, [] { return QString(); });
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    auto* count = qobject_cast<LogMatchLabel*>(panel.matchCount());
    ASSERT_NE(count, nullptr);
    // A tiny slice forces the count of a hundred thousand lines to run over many turns.
    count->setCountSlice(1, 0);
    QLineEdit* box = panel.view()->searchBox();

    box->setText(u"compilereleasekotlin"_s);
    EXPECT_TRUE(count->counting()) << "a hundred thousand lines are not counted in one slice";
    EXPECT_EQ(count->text(), QString()) << "no number before the count is done";
    // Another text while the count runs: the first count is dropped, never shown.
    box->setText(u"failure"_s);
    QStringList shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Records every distinct non-empty text the label shows while waiting, so the loop
            // below can prove that no result of the abandoned query ever appeared.
            if (!count->text().isEmpty() && (shown.isEmpty() || shown.last() != count->text())) {
                shown.append(count->text());
            }
            return !count->counting() && !panel.view()->searching();
        },
        10000));
    EXPECT_EQ(count->text(), u"1/400"_s);
    for (const QString& text : shown) {
        // Only results for "failure" may appear; a count of the first query would be about 100000,
        // not 400.
        EXPECT_TRUE(text.endsWith(u"/400"_s) || text == u"共 400 处"_s) << text.toStdString();
    }
}

TEST(StageLogPanel, ALineWiderThanTheLongestInBytesWidensTheLogOnceDrawn)
{
    // The column is sized by the line with the most bytes; a shorter line of wide letters is
    // measured when it is drawn, and the column grows to hold it.
    const QString narrow(200, u'i');
    // The narrow line has more characters, and so more bytes, yet the wide line needs more room on
    // screen; the assertion below makes sure the font really differs.
    const QString wide(120, u'W');
    StageLogPanel panel(narrow + u'\n' + wide, u"生成apk"_s, [] { return QString(); });
    panel.resize(500, 300);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QTableView* list = panel.view()->list();
    const QFontMetrics metrics(list->font());
    ASSERT_GT(metrics.horizontalAdvance(wide), metrics.horizontalAdvance(narrow)) << "the font must tell W from i";
    // The column widens only once the wide row has been drawn, so the width is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->columnWidth(0) >= metrics.horizontalAdvance(wide); }, 5000))
        << list->columnWidth(0) << " < " << metrics.horizontalAdvance(wide);
    // A scroll range above zero shows the widened column no longer fits the 500 px panel.
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0);
}

TEST(StageLogPanel, SavesTheStageOrTheJobLogByteForByteAndReportsAFailedSave)
{
    TempDir dir;
    // The tail adds CR LF, a tab, CJK text and an emoji outside the BMP, so a byte-for-byte UTF-8
    // comparison catches any re-encoding or line-ending change.
    const QString log = longLog(3000) + u"\r\n\t末尾 😀"_s;
    const QString jobLog = u"== 工程同步 4s 成功 ==\nAlready up to date.\n\n== 生成apk 62s 失败 ==\n"_s + log;
    StageLogPanel panel(log, u"生成apk"_s, [&] { return jobLog; });
    QString answer;
    QStringList asked;
    // Records the title and the file-name part of the suggested path, then returns answer; an
    // empty answer stands for a cancelled picker.
    panel.setSavePicker([&](QWidget*, const QString& title, const QString& suggested) {
        asked.append(title + u'|' + suggested.section(u'/', -1));
        return answer;
    });
    QList<QVariantList> toasts;
    QObject context;
    QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &context,
                     [&](const QString& text, bool success) {
                         toasts.append({text, success});
                     });

    answer = dir.path() + u"/stage.log"_s;
    panel.saveStageButton()->click();
    EXPECT_EQ(fileBytes(answer), log.toUtf8());
    answer = dir.path() + u"/job.log"_s;
    panel.saveJobButton()->click();
    EXPECT_EQ(fileBytes(answer), jobLog.toUtf8());
    // The stage save suggests the stage name plus .log; the job save suggests a fixed name.
    EXPECT_EQ(asked, (QStringList{u"保存本阶段日志|生成apk.log"_s, u"保存整个作业日志|作业日志.log"_s}));
    ASSERT_EQ(toasts.size(), 2);
    // The success toast gives the path with native separators and true for success.
    EXPECT_EQ(toasts.at(1), (QVariantList{u"日志已保存到 "_s + QDir::toNativeSeparators(answer), true}));

    // Cancelled: nothing written, nothing said.
    answer.clear();
    // saveStageLog returns false on cancel and emits no toast.
    EXPECT_FALSE(panel.saveStageLog());
    EXPECT_EQ(toasts.size(), 2);

    // A folder that does not exist: a failure toast naming the path.
    answer = dir.path() + u"/gone/stage.log"_s;
    EXPECT_FALSE(panel.saveStageLog());
    ASSERT_EQ(toasts.size(), 3);
    EXPECT_EQ(toasts.at(2).at(1), false);
    // The failure toast starts with the path exactly as the picker returned it, followed by the
    // error details.
    EXPECT_TRUE(toasts.at(2).at(0).toString().startsWith(u"日志保存失败: 无法写入 "_s + answer))
        << toasts.at(2).at(0).toString().toStdString();

    panel.copyButton()->click();
    // Copy puts only the stage log on the clipboard, not the job log.
    EXPECT_EQ(QApplication::clipboard()->text(), log);
}

} // namespace
} // namespace velmora::test
