#include "models/workshop/log_match_index.h"

namespace velmora {

void LogMatchIndex::reset(const ExecLogModel& model, const QString& needle)
{
    m_needle = needle;
    m_total = 0;
    m_before.clear();
    extend(model);
}

void LogMatchIndex::extend(const ExecLogModel& model)
{
    if (m_needle.isEmpty()) {
        return;
    }
    const int rows = model.rowCount();
    m_before.reserve(static_cast<std::size_t>(rows));
    for (int row = static_cast<int>(m_before.size()); row < rows; ++row) {
        m_before.push_back(m_total);
        m_total += static_cast<int>(model.matchColumns(row, m_needle).size());
    }
}

int LogMatchIndex::ordinal(const ExecLogModel& model, const ExecLogModel::Match& match) const
{
    if (match.row < 0 || static_cast<std::size_t>(match.row) >= m_before.size()) {
        return 0;
    }
    const QList<int> columns = model.matchColumns(match.row, m_needle);
    const qsizetype at = columns.indexOf(match.column);
    return at < 0 ? 0 : m_before[static_cast<std::size_t>(match.row)] + static_cast<int>(at) + 1;
}

} // namespace velmora
