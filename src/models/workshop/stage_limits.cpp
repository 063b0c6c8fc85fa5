/*
 * Checks stage limits typed as text against fixed ranges, and reads the stored limits back for the
 * runner, putting the configured default in place of values outside the range. attemptLimit scales
 * the period by the timing unit to give one attempt's deadline.
 */
#include "models/workshop/stage_limits.h"

#include <algorithm>
#include <climits>

#include "core/timings.h"
#include "store/env_config/env_config_operator.h"

namespace velmora::StageLimits {

namespace {

std::optional<int> parseInRange(const QString& text, int low, int high)
{
    bool ok = false;
    // Trimming first lets " 7 " parse as 7; on a failed parse ok is false and the range check is
    // never reached.
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<int> parseRetryTimes(const QString& text)
{
    return parseInRange(text, kMinRetryTimes, kMaxRetryTimes);
}

std::optional<int> parsePeriodMinutes(const QString& text)
{
    return parseInRange(text, kMinPeriodMinutes, kMaxPeriodMinutes);
}

int retryTimes()
{
    const int stored = EnvConfigOperator::stageMaxRetryTimes();
    // Too many retries would hold the queue for days (and overflow the attempt count at INT_MAX).
    return stored > kMaxRetryTimes ? EnvConfigOperator::kDefaultStageMaxRetryTimes : stored;
}

int periodMinutes()
{
    const int stored = EnvConfigOperator::stageMaxPeriodMinutes();
    // Zero would time out every attempt at once.
    return stored < kMinPeriodMinutes || stored > kMaxPeriodMinutes ? EnvConfigOperator::kDefaultStageMaxPeriodMinutes
                                                                    : stored;
}

std::chrono::milliseconds attemptLimit()
{
    const qint64 limit = qint64(periodMinutes()) * timings().stageLimitUnit.count();
    // A timer interval is an int of milliseconds, so the product is clamped; 240 minutes at a
    // 60000 ms unit gives 14,400,000, well below it.
    return std::chrono::milliseconds(std::min<qint64>(limit, INT_MAX));
}

} // namespace velmora::StageLimits
