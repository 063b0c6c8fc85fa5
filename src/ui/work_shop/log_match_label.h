#pragma once

#include <QLabel>
#include <QTimer>

#include "models/workshop/log_match_index.h"

namespace velmora {

class ExecLogView;

// Beside a log's search box: "i/N" while a match is current, "共 N 处" otherwise, empty without a
// search text or while a long log is still being counted. Follows a log that grows (new rows are
// counted as they arrive) or is emptied. Counting a long log is spread over event-loop turns, a
// slice of a few milliseconds each, so the window stays live.
class LogMatchLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogMatchLabel)

public:
    explicit LogMatchLabel(const ExecLogView& view, QWidget* parent = nullptr);

    void refresh();
    // How long one slice of counting may take, and how many bytes the first slice takes in at
    // least; tests make both small to see a count span turns.
    void setCountSlice(qint64 sliceNs, qsizetype firstSliceBytes)
    {
        m_sliceNs = sliceNs;
        m_firstSliceBytes = firstSliceBytes;
    }
    bool counting() const { return m_countTimer.isActive(); }

private:
    // Drops the count shown or under way and counts needle from the start.
    void startCount(const QString& needle);
    // Counts what is not counted yet, the first slice at once.
    void countOn();
    // Counts on for one slice; shows the result once caught up, or comes back next turn.
    void countSlice(qsizetype minBytes);
    void showCount();

    const ExecLogView& m_view;
    LogMatchIndex m_index;
    QTimer m_countTimer;
    qint64 m_sliceNs = 10'000'000;
    qsizetype m_firstSliceBytes = 8 << 20;
};

} // namespace velmora
