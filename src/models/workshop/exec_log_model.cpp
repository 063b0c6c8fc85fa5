/*
 * Presents an ExecLog as list rows, one per line of its UTF-8 bytes, decoded only when a row is
 * asked for. flush scans just the bytes appended since the last flush for line breaks, records
 * each new row's start and the longest new row, and inserts them with one beginInsertRows. A
 * single-shot timer limits flushes to one per kInsertIntervalMs while entries keep arriving. The
 * log's generation tells flush that a clear happened which the model has not handled yet. The
 * search helpers convert between (row, UTF-16 column) and byte positions and leave matching to
 * LogNeedle.
 */
#include "models/workshop/exec_log_model.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "models/workshop/work_shop_vm.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

// Calls found(position) for every line break in bytes from the position on, in order.
template <typename Found> void forEachLineBreak(QByteArrayView bytes, qsizetype from, Found&& found)
{
    const char* const base = bytes.data();
    qsizetype at = from;
#if defined(__SSE2__)
    // Sixty-four bytes at a time into a mask of the breaks among them: a flood of short lines would
    // otherwise cost one library call per line.
    const __m128i breaks = _mm_set1_epi8('\n');
    // Only whole 64-byte windows take the vector path; the remaining tail of fewer than 64 bytes
    // goes to memchr below, starting where `at` stopped.
    for (; at + 64 <= bytes.size(); at += 64) {
        quint64 mask = 0;
        for (int part = 0; part < 4; ++part) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at + 16 * part));
            // movemask gives one bit per byte of a 16-byte chunk; shifting by 16 * part lays the
            // four chunks into one mask, where bit n stands for byte at + n.
            const auto hits = static_cast<quint32>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, breaks)));
            mask |= static_cast<quint64>(hits) << (16 * part);
        }
        // mask &= mask - 1 clears the lowest set bit, so breaks are reported in ascending order;
        // mask 0b1010 reports at + 1, then at + 3.
        for (; mask != 0; mask &= mask - 1) {
            found(at + std::countr_zero(mask));
        }
    }
#endif
    const char* const end = base + bytes.size();
    for (const char* next = base + at; next < end;) {
        const void* hit = std::memchr(next, '\n', static_cast<std::size_t>(end - next));
        if (!hit) {
            return;
        }
        found(static_cast<const char*>(hit) - base);
        next = static_cast<const char*>(hit) + 1;
    }
}

} // namespace

ExecLogModel::ExecLogModel(QObject* parent) : QAbstractListModel(parent)
{
    m_flushTimer.setSingleShot(true);
    connect(&m_flushTimer, &QTimer::timeout, this, &ExecLogModel::flush);
}

ExecLogModel::~ExecLogModel() = default;

void ExecLogModel::follow(const WorkShopVm& vm)
{
    clear();
    // From here on the model reads the vm's log instead of m_own. Taking its generation means a
    // later mismatch signals that the vm cleared it.
    m_log = &vm.execLog();
    m_generation = m_log->generation();
    connect(&vm, &WorkShopVm::logAppended, this, &ExecLogModel::onLogAppended);
    connect(&vm, &WorkShopVm::logCleared, this, &ExecLogModel::clear);
    flush();
}

void ExecLogModel::appendEntry(const QString& entry)
{
    m_own.append(entry);
    onLogAppended();
}

void ExecLogModel::onLogAppended()
{
    // A running timer already covers this entry; restarting it on every append would keep pushing
    // the flush later.
    if (!m_flushTimer.isActive()) {
        scheduleFlush();
    }
}

void ExecLogModel::scheduleFlush()
{
    // The first entry after a quiet spell shows at the end of the turn; a flood is inserted in steps.
    const qint64 since = m_sinceFlush.isValid() ? m_sinceFlush.elapsed() : kInsertIntervalMs;
    m_flushTimer.start(static_cast<int>(std::max<qint64>(0, kInsertIntervalMs - since)));
}

void ExecLogModel::clear()
{
    m_flushTimer.stop();
    // Only the model's own log is emptied; a followed log belongs to the vm.
    if (m_log == &m_own) {
        m_own.clear();
    }
    // Adopting the log's current generation keeps flush from calling clear again for the same
    // change.
    m_generation = m_log->generation();
    const bool hadRows = m_rowCount > 0;
    // Reset signals go out only when rows existed, so clearing an empty model tells no view
    // anything.
    if (hadRows) {
        beginResetModel();
    }
    m_rowStarts = {};
    m_rowCount = 0;
    m_longestRow = -1;
    m_longestLength = -1;
    // What the log holds now (nothing, unless it was filled again before this call) shows afresh.
    m_indexedEntries = 0;
    m_indexedBytes = 0;
    if (hadRows) {
        endResetModel();
    }
    if (hasPending()) {
        scheduleFlush();
    }
}

void ExecLogModel::flush()
{
    m_flushTimer.stop();
    // The log was cleared before logCleared reached the model. Resetting first keeps old row
    // starts from being applied to the new bytes.
    if (m_log->generation() != m_generation) {
        clear();
    }
    if (!hasPending()) {
        return;
    }
    const QByteArrayView bytes = m_log->bytes();
    // Every entry after the first begins after a line break, so rows are the bytes split at breaks.
    if (m_indexedEntries == 0) {
        m_rowStarts.push_back(0);
    }
    // Entries arrive whole, so the rows inserted before are final; only the new ones are measured.
    const std::size_t firstNew = static_cast<std::size_t>(m_rowCount);
    const auto measureLastRow = [this, firstNew](qsizetype end) {
        const std::size_t row = m_rowStarts.size() - 1;
        // Only rows at or after firstNew are measured. The row that was last before this flush is
        // not, because new entries begin after a break.
        if (row >= firstNew && end - m_rowStarts.back() > m_longestLength) {
            m_longestLength = end - m_rowStarts.back();
            m_longestRow = static_cast<int>(row);
        }
    };
    // Each break at p ends the current last row at p and opens a row at p + 1; "ab\ncd" gives row
    // starts 0 and 3, both rows two bytes long.
    forEachLineBreak(bytes, m_indexedBytes, [&](qsizetype at) {
        measureLastRow(at);
        m_rowStarts.push_back(at + 1);
    });
    // The final row runs to the end of the bytes, since the last entry has no trailing break.
    measureLastRow(bytes.size());
    m_indexedEntries = m_log->size();
    m_indexedBytes = bytes.size();
    const int count = static_cast<int>(m_rowStarts.size());
    if (count > m_rowCount) {
        beginInsertRows({}, m_rowCount, count - 1);
        m_rowCount = count;
        endInsertRows();
    }
    // scheduleFlush measures the throttle from this point.
    m_sinceFlush.start();
}

int ExecLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant ExecLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return lineText(index.row());
}

qsizetype ExecLogModel::rowEnd(int row) const
{
    const auto next = static_cast<std::size_t>(row) + 1;
    // A row ends one byte before the next row's start, at its break. The last row ends at
    // m_indexedBytes, so bytes appended after the last flush stay hidden.
    return next < m_rowStarts.size() ? m_rowStarts[next] - 1 : m_indexedBytes;
}

QByteArrayView ExecLogModel::lineBytes(int row) const
{
    if (row < 0 || row >= m_rowCount) {
        return {};
    }
    const qsizetype start = m_rowStarts[static_cast<std::size_t>(row)];
    return m_log->bytes().sliced(start, rowEnd(row) - start);
}

QString ExecLogModel::lineText(int row) const
{
    return QString::fromUtf8(lineBytes(row));
}

QString ExecLogModel::rowsText(QList<int> rows) const
{
    // Sorting and dropping duplicates makes the text follow log order, whatever the selection
    // order was.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QByteArray text;
    bool first = true;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount()) {
            continue;
        }
        if (!first) {
            text += '\n';
        }
        first = false;
        text += lineBytes(row);
    }
    return QString::fromUtf8(text);
}

QByteArrayView ExecLogModel::indexedBytes() const
{
    return m_log->bytes().first(m_indexedBytes);
}

int ExecLogModel::rowAt(qsizetype pos) const
{
    // upper_bound finds the first row starting after pos, and the row before it holds pos; with
    // starts {0, 3}, pos 3 gives row 1 and pos 2 gives row 0.
    const auto after = std::upper_bound(m_rowStarts.begin(), m_rowStarts.begin() + m_rowCount, pos);
    return static_cast<int>(after - m_rowStarts.begin()) - 1;
}

qsizetype ExecLogModel::bytePosition(int row, int column) const
{
    if (m_rowCount == 0) {
        return 0;
    }
    row = std::clamp(row, 0, m_rowCount - 1);
    const QString line = lineText(row);
    if (column > line.size()) {
        return std::min(rowEnd(row) + 1, m_indexedBytes);
    }
    // The UTF-8 length of the prefix turns the UTF-16 column into bytes: column 1 after a two-byte
    // character gives start + 2. A negative column counts as 0.
    return m_rowStarts[static_cast<std::size_t>(row)] + QStringView(line).first(std::max(column, 0)).toUtf8().size();
}

ExecLogModel::Match ExecLogModel::matchAt(qsizetype pos, const QString& needle) const
{
    const int row = rowAt(pos);
    const qsizetype start = m_rowStarts[static_cast<std::size_t>(row)];
    // Decoding from the row's start up to pos gives the column in UTF-16 units.
    const auto column = QString::fromUtf8(m_log->bytes().sliced(start, pos - start)).size();
    return Match{row, static_cast<int>(column), static_cast<int>(needle.size())};
}

std::optional<ExecLogModel::Match> ExecLogModel::find(const QString& needle, int row, int column, bool forward) const
{
    if (needle.isEmpty() || m_rowCount == 0) {
        return std::nullopt;
    }
    const LogNeedle search(needle);
    const QByteArrayView bytes = indexedBytes();
    const qsizetype from = bytePosition(row, column);
    // The part on the far side of the position is looked at last: the search wraps around.
    qsizetype at = -1;
    // Forward search looks in [from, end), then wraps to [0, from). Backward search looks for the
    // last match in [0, from), then wraps to the last match at or after from.
    if (forward) {
        at = search.findFirst(bytes, from, bytes.size());
        if (at < 0) {
            at = search.findFirst(bytes, 0, from);
        }
    } else {
        at = search.findLast(bytes, 0, from);
        if (at < 0) {
            at = search.findLast(bytes, from, bytes.size());
        }
    }
    if (at < 0) {
        return std::nullopt;
    }
    return matchAt(at, needle);
}

QList<int> ExecLogModel::matchColumns(int row, const QString& needle) const
{
    QList<int> columns;
    if (needle.isEmpty()) {
        return columns;
    }
    const QString line = lineText(row);
    const Qt::CaseSensitivity cs = caseFor(needle);
    // Each search resumes after the previous match's end, so "aa" in "aaaa" gives columns 0 and 2.
    for (qsizetype pos = line.indexOf(needle, 0, cs); pos >= 0; pos = line.indexOf(needle, pos + needle.size(), cs)) {
        columns.append(static_cast<int>(pos));
    }
    return columns;
}

} // namespace velmora
