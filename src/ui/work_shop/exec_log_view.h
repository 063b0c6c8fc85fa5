#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "models/workshop/exec_log_model.h"

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;

namespace velmora {

// The job log: a search row over a list of the model's lines, one uniform-height row each, drawn
// only for the rows on screen.
//
// The list follows the end of the log only while its viewport is at the bottom: a reader who
// scrolls up keeps his place while lines arrive, and scrolling back to the end follows again. Rows
// can be selected (click, shift/ctrl-click, Ctrl+A) and copied (Ctrl+C, context menu). The search
// box highlights every occurrence in the visible rows and steps through them (Enter, Shift+Enter,
// the arrow buttons), wrapping around. A step through a long log is looked for in slices of a few
// milliseconds per event-loop turn, so the window stays live while it runs.
class ExecLogView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExecLogView)

public:
    explicit ExecLogView(ExecLogModel& model, QWidget* parent = nullptr);

    QTableView* list() const { return m_list; }
    QLineEdit* searchBox() const { return m_search; }
    QLabel* searchStatus() const { return m_status; }
    const ExecLogModel& model() const { return m_model; }

    // Whether new rows pull the viewport to the end.
    bool followsTail() const { return m_follow; }
    // Goes to the end when following (the workshop's scroll request); a reader keeps his place.
    void scrollToEndIfFollowing();

    // Steps to the next or previous occurrence of the search text, selects its row and brings it
    // into view. True when it was found at once; a search still running ends in searchFinished.
    bool findNext();
    bool findPrevious();
    bool searching() const { return m_run.has_value(); }
    // How many bytes a search looks at between two looks at the clock, and how long it may go on
    // per event-loop turn (one piece at least). Tests make both small to see a search span turns.
    void setSearchSlice(qsizetype pieceBytes, qint64 sliceNs);
    std::optional<ExecLogModel::Match> currentMatch() const { return m_match; }
    QString searchText() const;

    // The selected rows' text, as copy puts it on the clipboard.
    QString selectedText() const;
    void copySelection() const;

Q_SIGNALS:
    // A step's search is over: found or not.
    void searchFinished(bool found);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One step's search over the log's bytes, resumed turn after turn.
    struct SearchRun
    {
        LogNeedle needle;
        bool forward = true;
        // Where it started, and the bytes the log had then.
        qsizetype origin = 0;
        qsizetype end = 0;
        // The next byte to look at: forward, up from origin to end and then from 0 to origin;
        // backward, down from origin to 0 and then from end to origin.
        qsizetype cursor = 0;
        bool wrapped = false;
    };
    bool step(bool forward, bool fromCurrent);
    // Searches on for a slice of time; true when the run ended.
    bool advance();
    void endSearch(std::optional<ExecLogModel::Match> found);
    void showMatch();
    void onRowsInserted();
    void updateColumnWidth();

    ExecLogModel& m_model;
    QTableView* m_list;
    QLineEdit* m_search;
    QToolButton* m_previous;
    QToolButton* m_next;
    QLabel* m_status;
    bool m_follow = true;
    std::optional<ExecLogModel::Match> m_match;
    std::optional<SearchRun> m_run;
    qsizetype m_searchPiece;
    qint64 m_searchSliceNs;
    QTimer m_runTimer;
    int m_longestMeasured = -1;
    int m_contentWidth = 0;
};

} // namespace velmora
