#pragma once

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <optional>
#include <vector>

#include "models/workshop/exec_log.h"
#include "models/workshop/log_needle.h"

namespace velmora {

class WorkShopVm;

// The workshop's log as display lines, for a view that must stay smooth at a million of them.
//
// The lines are the log's UTF-8 bytes split at line breaks (an entry, often a whole chunk of a
// program's output, may hold many); the model keeps only where each row starts and decodes a row
// when it is asked for. Entries appended during one event-loop turn are inserted together at the
// end of the turn, and while output floods in, at most once per insertion interval, so a flood
// costs the view a few insertions a second, not one per line. Main thread only.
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

    // Appends an entry to the model's own log (when it follows no workshop); its rows appear at the
    // end of the current event-loop turn (or at flush()).
    void appendEntry(const QString& entry);
    // Drops every row and every queued entry.
    void clear();
    // Inserts the rows of the entries appended since the last insertion now, in one insertion.
    void flush();
    bool hasPending() const { return m_log->size() != m_indexedEntries; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The text of a row, without its line break; empty for a row out of range.
    QString lineText(int row) const;
    QByteArrayView lineBytes(int row) const;
    // The row whose line has the most bytes; -1 while there is none.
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
    static Qt::CaseSensitivity caseFor(const QString& needle) { return LogNeedle::caseFor(needle); }
    // Forward: the first match starting at (row, column) or after it; backward: the last match
    // starting before it. Wraps around the ends. Nothing for an empty needle or when it never occurs.
    std::optional<Match> find(const QString& needle, int row, int column, bool forward) const;
    // Where needle occurs within one row's line, left to right, without overlaps.
    QList<int> matchColumns(int row, const QString& needle) const;

    // For searches done in slices: the inserted rows' bytes, a (row, column) as a byte position in
    // them (past the line's end: the next row's start), and a match at a byte position.
    QByteArrayView indexedBytes() const;
    qsizetype bytePosition(int row, int column) const;
    Match matchAt(qsizetype pos, const QString& needle) const;
    // The row holding the byte at pos.
    int rowAt(qsizetype pos) const;

    // How long a flood waits between two insertions.
    static constexpr int kInsertIntervalMs = 25;

private:
    void onLogAppended();
    void scheduleFlush();
    qsizetype rowEnd(int row) const;

    ExecLog m_own;
    const ExecLog* m_log = &m_own;
    quint64 m_generation = 0;
    // Where each inserted row starts in the log's bytes.
    std::vector<qsizetype> m_rowStarts;
    int m_rowCount = 0;
    qsizetype m_indexedEntries = 0;
    qsizetype m_indexedBytes = 0;
    int m_longestRow = -1;
    qsizetype m_longestLength = -1;
    QTimer m_flushTimer;
    QElapsedTimer m_sinceFlush;
};

} // namespace velmora
