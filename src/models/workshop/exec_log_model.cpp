#include "models/workshop/exec_log_model.h"

#include <algorithm>

#include "models/workshop/work_shop_vm.h"

namespace velmora {

ExecLogModel::ExecLogModel(QObject* parent) : QAbstractListModel(parent) {}

ExecLogModel::~ExecLogModel() = default;

void ExecLogModel::follow(const WorkShopVm& vm)
{
    connect(&vm, &WorkShopVm::logLineAdded, this, &ExecLogModel::appendEntry);
    connect(&vm, &WorkShopVm::logCleared, this, &ExecLogModel::clear);
    clear();
    for (const QString& line : vm.execLog()) {
        appendEntry(line);
    }
    flush();
}

void ExecLogModel::appendEntry(const QString& entry)
{
    m_pending.append(entry);
    if (m_flushQueued) {
        return;
    }
    m_flushQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_flushQueued = false;
            flush();
        },
        Qt::QueuedConnection);
}

void ExecLogModel::clear()
{
    m_pending.clear();
    if (m_entries.isEmpty()) {
        return;
    }
    beginResetModel();
    m_entries.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_entryFirstRow.clear();
    m_entryFirstRow.shrink_to_fit();
    m_longestRow = -1;
    m_longestLength = -1;
    endResetModel();
}

void ExecLogModel::flush()
{
    if (m_pending.isEmpty()) {
        return;
    }
    const QList<QString> batch = std::exchange(m_pending, {});
    qsizetype added = 0;
    for (const QString& entry : batch) {
        added += entry.count(u'\n') + 1;
    }
    const int first = static_cast<int>(m_rows.size());
    beginInsertRows({}, first, first + static_cast<int>(added) - 1);
    m_rows.reserve(m_rows.size() + static_cast<std::size_t>(added));
    for (const QString& entry : batch) {
        const auto entryIndex = static_cast<quint32>(m_entries.size());
        m_entryFirstRow.push_back(static_cast<int>(m_rows.size()));
        qsizetype start = 0;
        while (true) {
            const qsizetype end = entry.indexOf(u'\n', start);
            const qsizetype length = (end < 0 ? entry.size() : end) - start;
            if (length > m_longestLength) {
                m_longestLength = static_cast<int>(length);
                m_longestRow = static_cast<int>(m_rows.size());
            }
            m_rows.push_back(Row{entryIndex, static_cast<quint32>(start)});
            if (end < 0) {
                break;
            }
            start = end + 1;
        }
        m_entries.append(entry);
    }
    endInsertRows();
}

int ExecLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ExecLogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return lineText(index.row());
}

int ExecLogModel::rowLength(int row) const
{
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    const auto next = static_cast<std::size_t>(row) + 1;
    if (next < m_rows.size() && m_rows[next].entry == r.entry) {
        return static_cast<int>(m_rows[next].start - r.start - 1);
    }
    return static_cast<int>(m_entries[r.entry].size() - r.start);
}

QStringView ExecLogModel::lineView(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return {};
    }
    const Row& r = m_rows[static_cast<std::size_t>(row)];
    return QStringView(m_entries[r.entry]).mid(r.start, rowLength(row));
}

QString ExecLogModel::lineText(int row) const
{
    return lineView(row).toString();
}

QString ExecLogModel::rowsText(QList<int> rows) const
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QString text;
    bool first = true;
    for (const int row : rows) {
        if (row < 0 || row >= rowCount()) {
            continue;
        }
        if (!first) {
            text += u'\n';
        }
        first = false;
        text += lineView(row);
    }
    return text;
}

Qt::CaseSensitivity ExecLogModel::caseFor(const QString& needle)
{
    const bool upper = std::any_of(needle.cbegin(), needle.cend(), [](QChar c) { return c.isUpper(); });
    return upper ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

int ExecLogModel::rowAt(int entry, qsizetype pos) const
{
    const auto begin = m_rows.begin() + m_entryFirstRow[static_cast<std::size_t>(entry)];
    const auto end = static_cast<std::size_t>(entry) + 1 < m_entryFirstRow.size()
                         ? m_rows.begin() + m_entryFirstRow[static_cast<std::size_t>(entry) + 1]
                         : m_rows.end();
    const auto after =
        std::upper_bound(begin, end, static_cast<quint32>(pos), [](quint32 p, const Row& r) { return p < r.start; });
    return static_cast<int>(after - m_rows.begin()) - 1;
}

std::optional<ExecLogModel::Match> ExecLogModel::find(const QString& needle, int row, int column, bool forward) const
{
    if (needle.isEmpty() || m_rows.empty()) {
        return std::nullopt;
    }
    const Qt::CaseSensitivity cs = caseFor(needle);
    row = std::clamp(row, 0, rowCount() - 1);
    const Row& from = m_rows[static_cast<std::size_t>(row)];
    const int startEntry = static_cast<int>(from.entry);
    const qsizetype startPos = from.start + std::clamp(column, 0, rowLength(row) + 1);
    const int entries = static_cast<int>(m_entries.size());

    const auto hit = [&](int entry, qsizetype pos) -> std::optional<Match> {
        const int at = rowAt(entry, pos);
        return Match{at, static_cast<int>(pos - m_rows[static_cast<std::size_t>(at)].start),
                     static_cast<int>(needle.size())};
    };
    // Every entry once, starting with the one holding the position; that one is looked at again
    // last for the part on the other side of the position.
    for (int step = 0; step <= entries; ++step) {
        const int entry = forward ? (startEntry + step) % entries : ((startEntry - step) % entries + entries) % entries;
        const QStringView text(m_entries[entry]);
        const bool first = step == 0;
        const bool last = step == entries;
        if (forward) {
            const qsizetype pos = text.indexOf(needle, first ? startPos : 0, cs);
            if (pos >= 0 && (!last || pos < startPos)) {
                return hit(entry, pos);
            }
        } else {
            if (first && startPos == 0) {
                continue;
            }
            const qsizetype pos = text.lastIndexOf(needle, first ? startPos - 1 : -1, cs);
            if (pos >= 0 && (!last || pos >= startPos)) {
                return hit(entry, pos);
            }
        }
    }
    return std::nullopt;
}

QList<int> ExecLogModel::matchColumns(int row, const QString& needle) const
{
    QList<int> columns;
    if (needle.isEmpty()) {
        return columns;
    }
    const QStringView line = lineView(row);
    const Qt::CaseSensitivity cs = caseFor(needle);
    for (qsizetype pos = line.indexOf(needle, 0, cs); pos >= 0; pos = line.indexOf(needle, pos + needle.size(), cs)) {
        columns.append(static_cast<int>(pos));
    }
    return columns;
}

} // namespace velmora
