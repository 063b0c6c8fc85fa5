#pragma once

#include <QString>
#include <optional>

#include "store/records/job_history_entity.h"

namespace velmora {

// Why a Gradle run failed, taken from its output: every "* What went wrong:" block (the heading's own
// text included, blocks told apart by an empty line, a block repeated by a retry given once), or,
// when Gradle printed no such block, the first compiler error line ("e: ..." of Kotlin, "...: error:
// ..." of javac and aapt). Nothing when the output has neither.
std::optional<QString> gradleFailureReason(const QString& output);

// The failure text of a Gradle stage: the reason first, when one is found, then the given text
// unchanged, so the whole output stays readable below it.
QString withGradleFailureReason(const QString& failureText, const QString& output);

// The reason of a failed job in the history: that of the last failed stage's log, else that of the
// job's result text. Nothing for a job that succeeded or whose texts hold no reason.
std::optional<QString> jobFailureReason(const JobHistoryEntity& entry);

} // namespace velmora
