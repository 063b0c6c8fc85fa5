#pragma once

#include <QString>
#include <vector>

#include "models/workshop/exec_log_model.h"
#include "models/workshop/log_needle.h"

namespace velmora {

// How many times a search text occurs in a log and which of them a match is, for "3/120" next to a
// log's search box. Counts the occurrences the log view's search steps through, left to right and
// without overlaps, over the log's bytes. The count of a long log can be spread over event-loop
// turns (restart, then advance until caught up); after that a match's ordinal costs one line. The
// log may grow at its end but must not change otherwise while it is used.
class LogMatchIndex final
{
public:
    // Counts needle in the model's lines, all at once; an empty needle counts nothing.
    void reset(const ExecLogModel& model, const QString& needle);

    // Starts counting needle afresh; nothing is counted yet.
    void restart(const QString& needle);
    // Counts on for about sliceNs of time (all when negative), and over minBytes of the log at least;
    // true once every inserted row is counted.
    bool advance(const ExecLogModel& model, qint64 sliceNs, qsizetype minBytes = 0);

    const QString& needle() const { return m_search.text(); }
    int total() const { return m_total; }
    // 1 for the first occurrence in the log; 0 when the match is not one of the counted occurrences.
    int ordinal(const ExecLogModel& model, const ExecLogModel::Match& match) const;

private:
    bool caughtUp(const ExecLogModel& model) const;

    LogNeedle m_search;
    int m_total = 0;
    // Bytes of the log looked at so far, and where the last counted occurrence ends.
    qsizetype m_counted = 0;
    qsizetype m_lastEnd = 0;
    // For each row counted, the occurrences in the rows before it.
    std::vector<int> m_before;
};

} // namespace velmora
