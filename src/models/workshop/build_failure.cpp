/*
 * Pulls a short failure reason out of a Gradle run's text. The output is split into lines at CRLF,
 * LF or CR. The "What went wrong" blocks are gathered first, and only when there are none does the
 * first compiler error line serve instead. withGradleFailureReason puts that reason above a
 * stage's failure text. jobFailureReason applies the same extraction to a stored history entry:
 * first to its last failed stage's log, then to its result text.
 */
#include "models/workshop/build_failure.h"

#include <QRegularExpression>
#include <QStringList>

#include "models/app_info/my_app_info.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QString kHeading = u"* What went wrong:"_s;

// Gradle closes the block with its next "* Something:" section, the multi-failure separator or the
// closing verdict.
bool endsBlock(const QString& trimmed)
{
    // The test runs on the trimmed line, so an indented "* Try:" also ends a block. Another "*
    // What went wrong:" heading ends the block too, and the outer loop then reads it as a new
    // block.
    return trimmed.startsWith(u"* "_s) || trimmed.startsWith(u"BUILD FAILED"_s) || trimmed.startsWith(u"====="_s);
}

QString trimEnd(const QString& line)
{
    // Only trailing whitespace is cut, so the indentation of continuation lines inside a block
    // stays.
    qsizetype end = line.size();
    while (end > 0 && line.at(end - 1).isSpace()) {
        --end;
    }
    return line.left(end);
}

QStringList whatWentWrongBlocks(const QStringList& lines)
{
    QStringList blocks;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines.at(i).trimmed();
        if (!trimmed.startsWith(kHeading)) {
            continue;
        }
        QStringList block;
        // Text after the heading on the same line, as in "* What went wrong: Execution failed",
        // becomes the block's first line.
        const QString sameLine = trimmed.mid(kHeading.size()).trimmed();
        if (!sameLine.isEmpty()) {
            block.append(sameLine);
        }
        qsizetype next = i + 1;
        for (; next < lines.size() && !endsBlock(lines.at(next).trimmed()); ++next) {
            block.append(trimEnd(lines.at(next)));
        }
        // After ++i the outer loop resumes at the line that ended the block, so a heading there is
        // not skipped.
        i = next - 1;
        // Blank lines at either end are dropped, but blank lines inside the block stay.
        while (!block.isEmpty() && block.first().isEmpty()) {
            block.removeFirst();
        }
        while (!block.isEmpty() && block.last().isEmpty()) {
            block.removeLast();
        }
        const QString text = block.join(u'\n');
        // A block identical to one already kept is added once, and an all-blank block is dropped.
        if (!text.isEmpty() && !blocks.contains(text)) {
            blocks.append(text);
        }
    }
    return blocks;
}

std::optional<QString> firstCompilerError(const QStringList& lines)
{
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        // Kotlin's "e: " prefix, a line starting "error:", or "file:line: error:" anywhere in the
        // line; the trimmed line is returned.
        if (trimmed.startsWith(u"e: "_s) || trimmed.startsWith(u"error:"_s) || trimmed.contains(u": error:"_s)) {
            return trimmed;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> gradleFailureReason(const QString& output)
{
    // "\r?\n" comes first in the alternation, so CRLF counts as one break rather than two.
    static const QRegularExpression kLineBreak(u"\r?\n|\r"_s);
    const QStringList lines = output.split(kLineBreak);
    const QStringList blocks = whatWentWrongBlocks(lines);
    if (!blocks.isEmpty()) {
        return blocks.join(u"\n\n"_s);
    }
    return firstCompilerError(lines);
}

QString withGradleFailureReason(const QString& failureText, const QString& output)
{
    const std::optional<QString> reason = gradleFailureReason(output);
    if (!reason) {
        return failureText;
    }
    return u"失败原因:\n"_s + *reason + u"\n\n"_s + failureText;
}

std::optional<QString> jobFailureReason(const JobHistoryEntity& entry)
{
    // An unknown success counts as a failure; only an explicit true returns nothing.
    if (entry.success.value_or(false)) {
        return std::nullopt;
    }
    const QList<StageRecordEntityPtr> stages = entry.stageRecordList.value_or(QList<StageRecordEntityPtr>());
    // Stages are walked from the end and null ones skipped. Only the last failed stage is tried;
    // if its log gives no reason, break falls through to the job result rather than to earlier
    // failed stages.
    for (auto stage = stages.crbegin(); stage != stages.crend(); ++stage) {
        if (*stage && !(*stage)->success.value_or(false)) {
            if (std::optional<QString> reason = gradleFailureReason((*stage)->executeLog.value_or(QString()))) {
                return reason;
            }
            break;
        }
    }
    // A packaging job keeps its failure text as the errMessage of a build-info record, a fast upload
    // as plain text.
    const QString result = entry.jobResult.value_or(QString());
    // When the result parses as the build-info JSON its errMessage is searched, otherwise the raw
    // text.
    const Result<MyAppInfo> info = MyAppInfo::fromJsonString(result);
    return gradleFailureReason(info ? info->errMessage.value_or(QString()) : result);
}

} // namespace velmora
