#pragma once

#include <QString>
#include <vector>

#include "models/workshop/exec_log_model.h"

namespace velmora {

// How many times a search text occurs in a log and which of them a match is, for "3/120" next to a
// log's search box. Counts what the log view highlights: the occurrences within each line, left to
// right, without overlaps, the case rule of ExecLogModel::caseFor. One pass over the log per search
// text; after that a match's ordinal costs one line. The log may grow at its end (see extend) but
// must not change otherwise while it is used.
class LogMatchIndex final
{
public:
    // Counts needle in the model's lines; an empty needle counts nothing.
    void reset(const ExecLogModel& model, const QString& needle);
    // Counts the rows appended to the model since the last reset or extend.
    void extend(const ExecLogModel& model);

    const QString& needle() const { return m_needle; }
    int total() const { return m_total; }
    // 1 for the first occurrence in the log; 0 when the match is not one of the counted occurrences.
    int ordinal(const ExecLogModel& model, const ExecLogModel::Match& match) const;

private:
    QString m_needle;
    int m_total = 0;
    // For each row, the occurrences in the rows before it.
    std::vector<int> m_before;
};

} // namespace velmora
