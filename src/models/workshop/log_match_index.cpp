/*
 * Counts non-overlapping occurrences of a LogNeedle over an ExecLogModel's indexed bytes, keeping
 * for each row how many occurrences lie in the rows before it. advance scans in 1 MiB pieces and
 * checks the clock between pieces, so restart followed by repeated advance calls spreads a long
 * count over several turns; reset does it all at once. ordinal then needs only that per-row count
 * plus a scan of the match's own row.
 */
#include "models/workshop/log_match_index.h"

#include <QElapsedTimer>
#include <algorithm>

namespace velmora {

namespace {

// Bytes searched between two looks at the clock.
constexpr qsizetype kPiece = 1 << 20;

} // namespace

void LogMatchIndex::reset(const ExecLogModel& model, const QString& needle)
{
    restart(needle);
    advance(model, -1);
}

void LogMatchIndex::restart(const QString& needle)
{
    m_search = LogNeedle(needle);
    m_total = 0;
    m_counted = 0;
    m_lastEnd = 0;
    m_before.clear();
}

bool LogMatchIndex::caughtUp(const ExecLogModel& model) const
{
    return m_search.isEmpty() || static_cast<int>(m_before.size()) >= model.rowCount();
}

bool LogMatchIndex::advance(const ExecLogModel& model, qint64 sliceNs, qsizetype minBytes)
{
    if (caughtUp(model)) {
        return true;
    }
    const QByteArrayView bytes = model.indexedBytes();
    // Having counted past the indexed bytes means the log shrank, so counting starts over with the
    // same text.
    if (m_counted > bytes.size()) {
        // The log was emptied and filled again since.
        restart(QString(m_search.text()));
    }
    const qsizetype minEnd = m_counted + minBytes;
    QElapsedTimer clock;
    clock.start();
    do {
        const qsizetype end = std::min(bytes.size(), m_counted + kPiece);
        m_search.forEach(bytes, m_counted, end, [&](qsizetype at) {
            // Overlapping occurrences count once, as the view highlights them.
            if (at >= m_lastEnd) {
                // The row and any skipped rows before it receive the total before this occurrence,
                // so m_before[row] counts only earlier rows.
                const auto row = static_cast<std::size_t>(model.rowAt(at));
                while (m_before.size() <= row) {
                    m_before.push_back(m_total);
                }
                ++m_total;
                m_lastEnd = at + m_search.byteSize();
            }
            return true;
        });
        m_counted = end;
    } while (m_counted < bytes.size() && (sliceNs < 0 || m_counted < minEnd || clock.nsecsElapsed() < sliceNs));
    if (m_counted < bytes.size()) {
        return false;
    }
    // Rows after the last occurrence.
    while (static_cast<int>(m_before.size()) < model.rowCount()) {
        m_before.push_back(m_total);
    }
    return true;
}

int LogMatchIndex::ordinal(const ExecLogModel& model, const ExecLogModel::Match& match) const
{
    if (m_search.isEmpty() || match.row < 0 || static_cast<std::size_t>(match.row) >= m_before.size()) {
        return 0;
    }
    // The row's own occurrences before the match, counted as the whole log was.
    const QByteArrayView bytes = model.indexedBytes();
    const qsizetype target = model.bytePosition(match.row, match.column);
    int ordinal = m_before[static_cast<std::size_t>(match.row)];
    qsizetype lastEnd = 0;
    bool found = false;
    // The scan runs from the row's start to one byte past the target, so a match starting at the
    // target is included. found holds only if the last counted occurrence is the target.
    m_search.forEach(bytes, model.bytePosition(match.row, 0), target + 1, [&](qsizetype at) {
        if (at >= lastEnd) {
            ++ordinal;
            lastEnd = at + m_search.byteSize();
            found = at == target;
        }
        return true;
    });
    return found ? ordinal : 0;
}

} // namespace velmora
