#pragma once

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
// the arrow buttons), wrapping around.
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
    // into view. False when there is none.
    bool findNext();
    bool findPrevious();
    std::optional<ExecLogModel::Match> currentMatch() const { return m_match; }
    QString searchText() const;

    // The selected rows' text, as copy puts it on the clipboard.
    QString selectedText() const;
    void copySelection() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool step(bool forward, bool fromCurrent);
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
    int m_longestMeasured = -1;
    int m_contentWidth = 0;
};

} // namespace velmora
