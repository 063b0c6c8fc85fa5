#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace velmora {

class WorkShopVm;

// The workshop's log as display lines, for a view that must stay smooth at a million of them.
//
// A log entry (one addNewLogLine, often a whole chunk of a program's output) is split at its line
// breaks into rows; the model keeps the entry texts themselves (shared with the workshop, not
// copied) and eight bytes per row. Entries handed in during one event-loop turn are inserted
// together at the end of the turn, so a flood of output costs one insertion per turn, not one per
// line. Main thread only.
class ExecLogModel final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExecLogModel)

public:
    explicit ExecLogModel(QObject* parent = nullptr);
    ~ExecLogModel() override;

    // Shows vm's log: its lines now at once, then each new line (batched), emptied whenever the
    // log is. vm must outlive the model or be destroyed with it.
    void follow(const WorkShopVm& vm);

    // Queues an entry; its rows appear at the end of the current event-loop turn (or at flush()).
    void appendEntry(const QString& entry);
    // Drops every row and every queued entry.
    void clear();
    // Inserts the queued entries now, in one insertion.
    void flush();
    bool hasPending() const { return !m_pending.isEmpty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The text of a row, without its line break; empty for a row out of range.
    QString lineText(int row) const;
    QStringView lineView(int row) const;
    // The row whose line has the most characters; -1 while there is none.
    int longestRow() const { return m_longestRow; }
    // The rows' texts in ascending row order, joined by line breaks (what "copy" puts on the clipboard).
    QString rowsText(QList<int> rows) const;

    struct Match
    {
        int row = -1;
        int column = 0;
        int length = 0;
        bool operator==(const Match&) const = default;
    };
    // Searching ignores case unless the needle holds an upper-case letter.
    static Qt::CaseSensitivity caseFor(const QString& needle);
    // Forward: the first match starting at (row, column) or after it; backward: the last match
    // starting before it. Wraps around the ends. Nothing for an empty needle or when it never occurs.
    std::optional<Match> find(const QString& needle, int row, int column, bool forward) const;
    // Where needle occurs within one row's line, left to right, without overlaps.
    QList<int> matchColumns(int row, const QString& needle) const;

private:
    struct Row
    {
        quint32 entry;
        quint32 start;
    };
    // The row holding position `pos` of entry `entry`.
    int rowAt(int entry, qsizetype pos) const;
    int rowLength(int row) const;

    QList<QString> m_entries;
    std::vector<Row> m_rows;
    // The first row of each entry.
    std::vector<int> m_entryFirstRow;
    QList<QString> m_pending;
    bool m_flushQueued = false;
    int m_longestRow = -1;
    int m_longestLength = -1;
};

} // namespace velmora
