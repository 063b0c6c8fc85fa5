/*
 * Tests the helpers that pull a failure reason from build output. gradleFailureReason takes the
 * text of each What went wrong block; failing that, it takes the first compiler or resource error
 * line, and it gives nullopt when there is neither. withGradleFailureReason puts that reason ahead
 * of a failure message, and jobFailureReason looks for a reason in a history entry's stages and
 * then its result. Two recorded Gradle outputs are read from the fixtures directory.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "models/app_info/my_app_info.h"
#include "models/workshop/build_failure.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// The reason expected for the recorded Kotlin failure: the three lines of its block, kept with
// their leading > marks and indentation.
const QString kKotlinBlock = u"Execution failed for task ':app:compileReleaseKotlin'.\n"
                             "> A failure occurred while executing "
                             "org.jetbrains.kotlin.compilerRunner.GradleCompilerRunnerWithWorkers$"
                             "GradleKotlinCompilerWorkAction\n"
                             "   > Compilation error. See log for more details"_s;
// The reason expected for the recorded javac output: the first error line in full, with path and
// line number.
const QString kJavacLine =
    u"/work/demo/app/src/main/java/com/velmora/demo/Settings.java:31: error: cannot find symbol"_s;

// Reads a recorded output from the directory named by VELMORA_FIXTURES_DIR; a file that fails to
// open is reported as a failure and gives empty text.
QString fixture(const QString& name)
{
    QFile file(QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/gradle-output/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

TEST(GradleFailureReason, TakesTheWhatWentWrongBlocksElseTheFirstCompilerError)
{
    // Two blocks: the first ends at its Try section and the second at the separator line. The
    // reason joins them with a blank line between.
    const QString twoFailures = u"FAILURE: Build completed with 2 failures.\n\n"
                                "1: Task failed with an exception.\n-----------\n"
                                "* What went wrong:\nExecution failed for task ':app:lintRelease'.\n"
                                "> Lint found errors in the project; aborting build.\n\n"
                                "* Try:\n> Run with --stacktrace option to get the stack trace.\n"
                                "==============================================================================\n\n"
                                "2: Task failed with an exception.\n-----------\n"
                                "* What went wrong:\nExecution failed for task ':app:mergeReleaseResources'.\n"
                                "> Resource compilation failed\n"
                                "==============================================================================\n"
                                "BUILD FAILED in 3s\n"_s;
    // The same block appears twice with CRLF endings; the reason holds it once, with the carriage
    // returns gone.
    const QString retried = u"* What went wrong:\r\nCould not resolve all files.\r\n\r\n* Try:\r\n"
                            "* What went wrong:\r\nCould not resolve all files.\r\n\r\n* Try:\r\n"_s;
    const struct
    {
        const char* name;
        QString output;
        std::optional<QString> reason;
    } cases[] = {
        // The block wins over the compiler lines printed before it.
        {"recorded Kotlin failure", fixture(u"what-went-wrong.txt"_s), kKotlinBlock},
        {"recorded javac errors", fixture(u"compiler-errors.txt"_s), kJavacLine},
        {"two failures", twoFailures,
         u"Execution failed for task ':app:lintRelease'.\n> Lint found errors in the project; aborting build.\n\n"
         "Execution failed for task ':app:mergeReleaseResources'.\n> Resource compilation failed"_s},
        {"block repeated by a retry, Windows line ends", retried, u"Could not resolve all files."_s},
        {"reason on the heading's line", u"FAILURE: x\n* What went wrong: fixture asked to fail\n"_s,
         u"fixture asked to fail"_s},
        {"Kotlin error line", u"> Task :app:compileDebugKotlin\ne: file:///A.kt:3:1 Expecting member\ne: second\n"_s,
         u"e: file:///A.kt:3:1 Expecting member"_s},
        {"aapt error", u"ERROR: /res/values/x.xml:4: AAPT: error: resource string/nope not found.\n"_s,
         u"ERROR: /res/values/x.xml:4: AAPT: error: resource string/nope not found."_s},
        {"no reason in the output", u"> Task :app:preBuild\nsomething else went on\nBUILD FAILED in 1s\n"_s,
         std::nullopt},
        {"empty output", QString(), std::nullopt},
    };
    // The cases also show a reason taken from the heading's own line and, with no block, the first
    // e: line or ERROR line; output with neither gives nullopt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gradleFailureReason(c.output), c.reason);
    }
}

TEST(GradleFailureReason, FailureTextPutsTheReasonFirstAndKeepsTheWholeText)
{
    const QString output = fixture(u"what-went-wrong.txt"_s);
    const QString original = u"打包失败，详情请看日志 \n "_s + output;
    // The reason goes first under 失败原因:, then a blank line, then the original message unchanged.
    EXPECT_EQ(withGradleFailureReason(original, output), u"失败原因:\n"_s + kKotlinBlock + u"\n\n"_s + original);
    // Without a reason, the message comes back as it was.
    EXPECT_EQ(withGradleFailureReason(u"打包失败"_s, u"no reason here"_s), u"打包失败"_s);
}

TEST(GradleFailureReason, HistoryEntryTakesTheLastFailedStageThenTheResultText)
{
    // Builds a bare stage record with only its outcome and log.
    auto stage = [](bool success, const QString& log) {
        auto record = std::make_shared<StageRecordEntity>();
        record->success = success;
        record->executeLog = log;
        return record;
    };
    MyAppInfo info;
    // The stamped lines around the e: line are not part of the reason, so only that line is taken
    // when the result is used.
    info.errMessage = u"2026年01月01日 10:00:00 \ne: from the result\n，任务总共花费时间1秒"_s;
    // The job result holds the app info as JSON, and its errMessage carries the text the fallback
    // reads.
    JobHistoryEntity entry(false, info.toJsonString(), 0, false);

    // The successful stage's e: line is ignored; the reason comes from the failed stage's block.
    entry.stageRecordList = QList<StageRecordEntityPtr>{stage(true, u"e: a stage that succeeded"_s),
                                                        stage(false, u"* What went wrong:\nfrom the stage\n"_s)};
    EXPECT_EQ(jobFailureReason(entry), u"from the stage"_s);

    // A failed stage without a reason: the result text, a build-info record or plain text.
    entry.stageRecordList = QList<StageRecordEntityPtr>{stage(false, u"git said no"_s)};
    EXPECT_EQ(jobFailureReason(entry), u"e: from the result"_s);
    entry.jobResult = u"上传失败 error: plain text"_s;
    EXPECT_EQ(jobFailureReason(entry), std::nullopt) << "\"error:\" counts only at a line's start or after \": \"";
    entry.jobResult = u"上传失败\nerror: plain text"_s;
    EXPECT_EQ(jobFailureReason(entry), u"error: plain text"_s);

    entry.success = true;
    EXPECT_EQ(jobFailureReason(entry), std::nullopt) << "a job that succeeded has no reason";
}

} // namespace
} // namespace velmora::test
