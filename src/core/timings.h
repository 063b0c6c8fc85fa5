#pragma once

#include <QString>
#include <chrono>

namespace velmora {

// Every duration the application fixes, in one place so tests can shorten them. The defaults are
// the product's behaviour and are never changed by tests except through this object.
struct Timings
{
    std::chrono::milliseconds queuePollInterval{1000};  // workshop polling tick
    std::chrono::milliseconds failedRetryPause{30000};  // pause after a failed stage attempt
    std::chrono::milliseconds timedOutRetryPause{3000}; // pause after a timed-out stage attempt
    std::chrono::milliseconds stageLimitUnit{60000};    // one unit of "stageTaskExecuteMaxPeriod"
    std::chrono::milliseconds stageCounterTick{1000};   // a stage's elapsed-time counter
    std::chrono::milliseconds pgyPollInterval{5000};    // Pgyer build-info polling
    std::chrono::milliseconds downloadRetryWait{15000}; // cache-file download retry
    std::chrono::milliseconds toastDuration{2300};
    std::chrono::milliseconds toastFade{250};
    std::chrono::milliseconds versionCheckLimit{30000}; // a tool's --version that has not ended by then is stopped
    std::chrono::milliseconds processStopGrace{2000};   // terminate signal to kill signal of a stopped command
    std::chrono::milliseconds peerAnswerLimit{2000};    // a process serving the stores, silent by then, is gone
    std::chrono::milliseconds storeRetryInterval{1000}; // a window waiting for held stores tries again
};

// The process-wide timings; tests assign shorter values before they start the work.
Timings& timings();

// Applies "name=milliseconds" pairs separated by commas (names as the members above) to timings(),
// so that tests can shorten the durations of a program they start as a separate process. Gives the
// first pair it could not use, or the empty text; nothing is changed then.
QString applyTimingOverrides(const QString& overrides);

} // namespace velmora
