#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace velmora::StageLimits {

// The ranges a stage limit may take. The command line refuses values outside them; a stored value
// outside them (written by an older version) is read as the workshop's default instead.
inline constexpr int kMinRetryTimes = 0;
inline constexpr int kMaxRetryTimes = 10;
inline constexpr int kMinPeriodMinutes = 1;
inline constexpr int kMaxPeriodMinutes = 240;

// The value of a retry count or time limit given as text (blanks around allowed); nothing when it is
// not a whole number inside its range.
std::optional<int> parseRetryTimes(const QString& text);
std::optional<int> parsePeriodMinutes(const QString& text);

// "stageTaskExecuteMaxRetryTimes" as the runner uses it: the default (5) when missing, not a whole
// number or above the range. A negative count stays negative: the stage then fails before any attempt.
int retryTimes();
// "stageTaskExecuteMaxPeriod" in minutes: the default (5) when missing, not a whole number or out of range.
int periodMinutes();
// The time limit of one attempt: periodMinutes() units of timings().stageLimitUnit.
std::chrono::milliseconds attemptLimit();

} // namespace velmora::StageLimits
