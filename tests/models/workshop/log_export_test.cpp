#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "models/workshop/exec_log_model.h"
#include "models/workshop/log_export.h"
#include "models/workshop/log_match_index.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// Steps forward from the top as the log view does and gives each match's ordinal, `steps` times.
std::vector<int> ordinalsStepping(const ExecLogModel& model, const LogMatchIndex& index, int steps, bool forward)
{
    std::vector<int> ordinals;
    std::optional<ExecLogModel::Match> match = model.find(index.needle(), 0, 0, true);
    for (int step = 0; step < steps && match; ++step) {
        ordinals.push_back(index.ordinal(model, *match));
        match = model.find(index.needle(), match->row, forward ? match->column + 1 : match->column, forward);
    }
    return ordinals;
}

TEST(LogMatchIndex, CountsAndOrdersEveryMatchOfAHundredThousandLineLog)
{
    // Every 997th line holds the word once, every 4999th twice; chunks as a program's output comes.
    constexpr int kLines = 100000;
    ExecLogModel model;
    int expected = 0;
    QString chunk;
    for (int line = 0; line < kLines; ++line) {
        chunk += u"> Task :app:compile%1 UP-TO-DATE"_s.arg(line);
        if (line % 997 == 0) {
            chunk += u" Warning: deprecated"_s;
            ++expected;
        }
        if (line % 4999 == 0) {
            chunk += u" warning again"_s;
            ++expected;
        }
        if (line % 1000 == 999 || line == kLines - 1) {
            model.appendEntry(chunk);
            chunk.clear();
        } else {
            chunk += u'\n';
        }
    }
    model.flush();
    ASSERT_EQ(model.rowCount(), kLines);

    LogMatchIndex index;
    index.reset(model, u"warning"_s);
    EXPECT_EQ(index.total(), expected);

    // Forward through all of them and around to the first again.
    std::vector<int> forward = ordinalsStepping(model, index, expected + 1, true);
    ASSERT_EQ(forward.size(), static_cast<std::size_t>(expected + 1));
    for (int i = 0; i < expected; ++i) {
        ASSERT_EQ(forward[static_cast<std::size_t>(i)], i + 1) << "step " << i;
    }
    EXPECT_EQ(forward.back(), 1) << "wraps to the first";

    // Backward from the first: the last, then down.
    std::vector<int> backward = ordinalsStepping(model, index, 3, false);
    EXPECT_EQ(backward, (std::vector<int>{1, expected, expected - 1}));

    // An upper-case letter makes the search exact: only "Warning".
    index.reset(model, u"Warning"_s);
    EXPECT_EQ(index.total(), (kLines - 1) / 997 + 1);
    index.reset(model, u"absent"_s);
    EXPECT_EQ(index.total(), 0);
    index.reset(model, QString());
    EXPECT_EQ(index.total(), 0);
    EXPECT_EQ(index.ordinal(model, {0, 0, 1}), 0);
}

TEST(LogExport, JobLogIsEveryStageBlockInOrder)
{
    JobHistoryEntity entry;
    entry.stageRecordList = QList<StageRecordEntityPtr>{
        std::make_shared<StageRecordEntity>(u"工程同步"_s, 4, u"Already up to date."_s, u"全量日志待定"_s, true),
        nullptr,
        std::make_shared<StageRecordEntity>(u"生成apk"_s, std::nullopt, u"BUILD FAILED\nline 2"_s, QString(), false),
    };
    EXPECT_EQ(jobLogText(entry), u"== 工程同步 4s 成功 ==\nAlready up to date.\n全量日志待定\n\n"
                                 u"== 生成apk 0s 失败 ==\nBUILD FAILED\nline 2"_s);
    EXPECT_EQ(stageLogText(StageRecordEntity(u"s"_s, 1, uR"({"code":0})"_s, {}, true)), u"{\n  \"code\": 0\n}"_s);
    EXPECT_EQ(jobLogText(JobHistoryEntity()), QString());
}

TEST(LogExport, SavedFileHoldsTheLogByteForByteAndAFailedSaveLeavesTheOldFile)
{
    TempDir dir;
    const QString path = dir.path() + u"/stage.log"_s;
    QString log;
    for (int line = 0; line < 20000; ++line) {
        log += u"第 %1 行 \t tab, CR\r, 表情 😀\n"_s.arg(line);
    }
    log += u"no final line break"_s;
    ASSERT_TRUE(saveLogFile(path, log).ok());
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), log.toUtf8());
    saved.close();

    // Overwriting replaces the whole content.
    ASSERT_TRUE(saveLogFile(path, u"short"_s).ok());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("short"));
    saved.close();

    // No such folder, and a folder in the file's place: a failure naming the path.
    for (const QString& bad : {dir.path() + u"/missing/stage.log"_s, dir.path()}) {
        const Result<void> failed = saveLogFile(bad, log);
        ASSERT_FALSE(failed.ok()) << bad.toStdString();
        EXPECT_TRUE(failed.error().contains(bad)) << failed.error().toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{u"stage.log"_s}) << "no temporary file left";
}

} // namespace
} // namespace velmora::test
