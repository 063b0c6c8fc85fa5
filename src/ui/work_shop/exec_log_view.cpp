/*
 * Shows an ExecLogModel as a one-column table of log lines, with a search bar above it.
 * LogLineDelegate paints each line with its match highlights and reports lines wider than the
 * column, which widens the column through a queued updateColumnWidth. Search runs in slices over
 * the model's indexed bytes. step builds a SearchRun starting at the current match or the top
 * visible row, and advance scans it piece by piece until the slice budget is spent, then
 * reschedules itself on a zero timer. endSearch stores the result, updates the status label and
 * emits searchFinished. The list keeps to the end of the log only while its scroll bar sits at the
 * maximum.
 */
#include "ui/work_shop/exec_log_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

const QColor kMatchColor = QColor::fromRgba(0xFFFFE58F);
const QColor kCurrentMatchColor = QColor::fromRgba(0xFFFFA940);
const QColor kSelectionColor = QColor::fromRgba(0xFFCCE4F7);
// Left padding of the text. The delegate, the width measurements and showMatch all add it, so
// highlight rectangles line up with the drawn glyphs.
constexpr int kTextInset = 6;
// A search looks at this many bytes between two looks at the clock, and yields to the event loop
// once a slice has taken this long.
constexpr qsizetype kSearchPiece = 1 << 20;
// 15'000'000 ns is 15 ms, so a long search yields to the event loop roughly every 15 ms plus the
// time of one piece.
constexpr qint64 kSearchSliceNs = 15'000'000;

// Tabs and carriage returns drawn as blanks, one for one, so columns keep their positions.
QString drawnText(QString text)
{
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r') {
            c = u' ';
        }
    }
    return text;
}

// Draws one log line with its search matches; asks the view to widen when a line is wider than it.
class LogLineDelegate final : public QStyledItemDelegate
{
public:
    // The view becomes the delegate's QObject parent, so the delegate is deleted with it. The
    // const_cast exists only because the parent pointer is non-const.
    LogLineDelegate(const ExecLogView& view, std::function<void(int)> widen)
        : QStyledItemDelegate(const_cast<ExecLogView*>(&view)), m_view(view), m_widen(std::move(widen))
    {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int row = index.row();
        const QString text = drawnText(m_view.model().lineText(row));
        const QFontMetrics metrics(option.font);
        painter->save();
        if (option.state & QStyle::State_Selected) {
            painter->fillRect(option.rect, kSelectionColor);
        }
        const QString needle = m_view.searchText();
        const std::optional<ExecLogModel::Match> current = m_view.currentMatch();
        // Each match column is a character offset into the line. Its x is the advance of the text
        // before it, which places highlights correctly in a proportional font.
        for (const int column : m_view.model().matchColumns(row, needle)) {
            const int x = option.rect.left() + kTextInset + metrics.horizontalAdvance(text.left(column));
            const int width = metrics.horizontalAdvance(text.mid(column, needle.size()));
            // The current match is recognised by equal row and column and gets the stronger
            // colour.
            const bool isCurrent = current && current->row == row && current->column == column;
            painter->fillRect(QRect(x, option.rect.top() + 1, width, option.rect.height() - 2),
                              isCurrent ? kCurrentMatchColor : kMatchColor);
        }
        painter->setFont(option.font);
        painter->setPen(QColor::fromRgba(0xFF24292E));
        const QRect textRect = option.rect.adjusted(kTextInset, 0, 0, 0);
        // The drawn text's extent comes with the drawing: measuring it again would lay the line
        // out a second time, on every row of every frame while a job prints.
        QRect drawn;
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text, &drawn);
        painter->restore();
        // Example: a line drawn 900 wide needs 912 with both insets. In an 800-wide cell,
        // m_widen(912) is called, and the view widens only if 912 exceeds its recorded content
        // width.
        const int needed = drawn.width() + 2 * kTextInset;
        if (needed > option.rect.width()) {
            m_widen(needed);
        }
    }

private:
    const ExecLogView& m_view;
    std::function<void(int)> m_widen;
};

// The list itself; Ctrl+C copies every selected row instead of the current one only.
class LogTable final : public QTableView
{
public:
    explicit LogTable(std::function<void()> copy, QWidget* parent) : QTableView(parent), m_copy(std::move(copy)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The copy key is consumed here, so QTableView's own copy handling never runs.
        if (event == QKeySequence::Copy) {
            m_copy();
            event->accept();
            return;
        }
        QTableView::keyPressEvent(event);
    }

private:
    std::function<void()> m_copy;
};

} // namespace

ExecLogView::ExecLogView(ExecLogModel& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_list(new LogTable([this] { copySelection(); }, this)),
      m_search(new QLineEdit(this)), m_previous(new QToolButton(this)), m_next(new QToolButton(this)),
      m_status(new QLabel(this)), m_searchPiece(kSearchPiece), m_searchSliceNs(kSearchSliceNs)
{
    setObjectName(QStringLiteral("execLogView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* searchRow = new QHBoxLayout();
    searchRow->setSpacing(4);
    m_search->setObjectName(QStringLiteral("logSearchBox"));
    m_search->setPlaceholderText(QStringLiteral("搜索日志..."));
    m_search->setToolTip(QStringLiteral("回车：下一个；Shift+回车：上一个"));
    m_search->setClearButtonEnabled(true);
    m_search->setFont(appFont(14, QFont::Normal));
    // The filter catches Return and Enter in the box before QLineEdit handles them.
    m_search->installEventFilter(this);
    m_previous->setObjectName(QStringLiteral("logSearchPrevious"));
    m_previous->setArrowType(Qt::UpArrow);
    m_previous->setToolTip(QStringLiteral("上一个"));
    m_next->setObjectName(QStringLiteral("logSearchNext"));
    m_next->setArrowType(Qt::DownArrow);
    m_next->setToolTip(QStringLiteral("下一个"));
    m_status->setObjectName(QStringLiteral("logSearchStatus"));
    m_status->setFont(appFont(14, QFont::Normal));
    m_status->setMinimumWidth(90);
    searchRow->addWidget(m_search, 1);
    searchRow->addWidget(m_previous);
    searchRow->addWidget(m_next);
    searchRow->addWidget(m_status);
    column->addLayout(searchRow);

    const QFont font = withVisibleWeight(appFont(16));
    m_list->setObjectName(QStringLiteral("execLogList"));
    m_list->setFont(font);
    m_list->setModel(&m_model);
    m_list->horizontalHeader()->hide();
    m_list->verticalHeader()->hide();
    // Fixed, equal row heights: the list never asks a row for its size, whatever the row count.
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Lowering the minimum lets the row height set next apply even if it falls below the header's
    // usual minimum.
    m_list->verticalHeader()->setMinimumSectionSize(1);
    // Example: a 20-pixel font line gives 24-pixel rows.
    m_list->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    // The single column is never stretched. updateColumnWidth sets its width, so long lines scroll
    // sideways.
    m_list->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideNone);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Per-row vertical scrolling keeps the vertical scroll bar's values in rows. Per-pixel
    // horizontal scrolling is what showMatch's pixel offsets assume.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    m_list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setFrameShape(QFrame::NoFrame);
    // The delegate calls this while painting. Because m_contentWidth only grows, repeated reports
    // of the same line queue nothing. The column resize then happens after the paint, not during
    // it.
    m_list->setItemDelegate(new LogLineDelegate(*this, [this](int width) {
        if (width > m_contentWidth) {
            m_contentWidth = width;
            QMetaObject::invokeMethod(this, &ExecLogView::updateColumnWidth, Qt::QueuedConnection);
        }
    }));
    m_list->setStyleSheet(QStringLiteral("QTableView { background: white; border-radius: 6px; }"));

    auto* copy = new QAction(QStringLiteral("复制"), m_list);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &ExecLogView::copySelection);
    auto* selectAll = new QAction(QStringLiteral("全选"), m_list);
    selectAll->setShortcut(QKeySequence::SelectAll);
    selectAll->setShortcutContext(Qt::WidgetShortcut);
    connect(selectAll, &QAction::triggered, m_list, &QTableView::selectAll);
    m_list->addAction(copy);
    m_list->addAction(selectAll);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    column->addWidget(m_list, 1);
    // Viewport resizes reach eventFilter, which keeps the column at least as wide as the visible
    // area.
    m_list->viewport()->installEventFilter(this);

    QScrollBar* bar = m_list->verticalScrollBar();
    // Any move by the reader decides whether the list follows; a longer log only pulls it along
    // while it follows.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_follow = value >= bar->maximum(); });
    // New rows grow the range. If the reader was at the bottom, the list jumps to the new maximum,
    // and valueChanged then keeps m_follow true.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_follow) {
            bar->setValue(maximum);
        }
    });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, &ExecLogView::onRowsInserted);
    // A reset cancels a pending run with searchFinished(false). It then forgets the match and the
    // measured widths, since the old rows and byte positions no longer apply.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        if (m_run) {
            m_run.reset();
            m_runTimer.stop();
            Q_EMIT searchFinished(false);
        }
        m_match.reset();
        m_longestMeasured = -1;
        m_contentWidth = 0;
        m_follow = true;
        updateColumnWidth();
        m_status->clear();
    });

    // Each expiry of this single-shot timer runs one more slice of advance, which restarts the
    // timer only while the run is unfinished.
    m_runTimer.setSingleShot(true);
    connect(&m_runTimer, &QTimer::timeout, this, &ExecLogView::advance);
    // Clearing the match makes new text search from the top visible row rather than from past an
    // old match.
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        m_match.reset();
        step(true, false);
    });
    connect(m_previous, &QToolButton::clicked, this, &ExecLogView::findPrevious);
    connect(m_next, &QToolButton::clicked, this, &ExecLogView::findNext);
    updateColumnWidth();
}

bool ExecLogView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift reverses the direction. fromCurrent is true, so a forward step skips the
            // current match.
            step(!(key->modifiers() & Qt::ShiftModifier), true);
            return true;
        }
    } else if (watched == m_list->viewport() && event->type() == QEvent::Resize) {
        updateColumnWidth();
    }
    return QWidget::eventFilter(watched, event);
}

QString ExecLogView::searchText() const
{
    return m_search->text();
}

void ExecLogView::scrollToEndIfFollowing()
{
    if (m_follow) {
        m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->maximum());
    }
}

bool ExecLogView::findNext()
{
    return step(true, true);
}

bool ExecLogView::findPrevious()
{
    return step(false, true);
}

void ExecLogView::setSearchSlice(qsizetype pieceBytes, qint64 sliceNs)
{
    // A piece of at least one byte makes every turn of advance move the cursor.
    m_searchPiece = std::max<qsizetype>(pieceBytes, 1);
    m_searchSliceNs = sliceNs;
}

bool ExecLogView::step(bool forward, bool fromCurrent)
{
    m_model.flush();
    m_runTimer.stop();
    // Any pending run is dropped before a new one is built, so at most one SearchRun exists.
    m_run.reset();
    const QString needle = searchText();
    // With an empty needle or an empty log no run is started. endSearch then clears the status for
    // empty text and shows "no match" otherwise.
    if (needle.isEmpty() || m_model.rowCount() == 0) {
        endSearch(std::nullopt);
        return false;
    }
    SearchRun run;
    run.needle = LogNeedle(needle);
    run.forward = forward;
    if (m_match) {
        // Stepping moves past the current match; a new search text starts where it stands.
        const int column = fromCurrent && forward ? m_match->column + 1 : m_match->column;
        // Example: with the current match at row 10, column 4, findNext starts at the byte of
        // column 5, so the same match is not found again.
        run.origin = m_model.bytePosition(m_match->row, column);
    } else {
        // rowAt returns -1 over an empty area, which is clamped to row 0.
        run.origin = m_model.bytePosition(std::max(0, m_list->rowAt(0)), 0);
    }
    // The end is fixed now. Bytes appended while the run is pending lie past it and are not
    // searched by this run.
    run.end = m_model.indexedBytes().size();
    run.cursor = run.origin;
    m_run = std::move(run);
    // True means the run ended within the first slice, so the result is known at once. Otherwise
    // the caller gets false, and the outcome arrives later through searchFinished.
    if (advance()) {
        return m_match.has_value();
    }
    m_status->setText(QStringLiteral("搜索中..."));
    return false;
}

bool ExecLogView::advance()
{
    if (!m_run) {
        // No pending run: true tells the caller that nothing is left to do.
        return true;
    }
    SearchRun& run = *m_run;
    QElapsedTimer clock;
    clock.start();
    do {
        // Taken afresh each turn: the log's buffer moves as it grows.
        const QByteArrayView bytes = m_model.indexedBytes();
        qsizetype found = -1;
        if (run.forward) {
            // Example, forward with origin at 3 MiB, end at 5 MiB and 1 MiB pieces: the pieces are
            // [3,4) and [4,5), then after wrapping [0,1), [1,2) and [2,3), and only then does the
            // search report no match.
            const qsizetype limit = run.wrapped ? run.origin : run.end;
            const qsizetype to = std::min(run.cursor + m_searchPiece, limit);
            found = run.needle.findFirst(bytes, run.cursor, to);
            run.cursor = to;
            if (found < 0 && run.cursor >= limit) {
                if (run.wrapped) {
                    endSearch(std::nullopt);
                    return true;
                }
                run.wrapped = true;
                run.cursor = 0;
            }
        } else {
            // Backward mirrors this: the search goes from origin down to 0, then wraps to run from
            // end down to origin.
            const qsizetype limit = run.wrapped ? run.origin : 0;
            const qsizetype from = std::max(run.cursor - m_searchPiece, limit);
            found = run.needle.findLast(bytes, from, run.cursor);
            run.cursor = from;
            if (found < 0 && run.cursor <= limit) {
                if (run.wrapped) {
                    endSearch(std::nullopt);
                    return true;
                }
                run.wrapped = true;
                run.cursor = run.end;
            }
        }
        if (found >= 0) {
            // matchAt turns the byte offset back into the model's row and column for the needle's
            // text.
            endSearch(m_model.matchAt(found, run.needle.text()));
            return true;
        }
    } while (clock.nsecsElapsed() < m_searchSliceNs);
    // A zero interval resumes the search once pending events have been handled.
    m_runTimer.start(0);
    return false;
}

void ExecLogView::endSearch(std::optional<ExecLogModel::Match> found)
{
    // Taken before the reset, so searchFinished fires for every run that reaches here, including
    // one finished inside step's first slice. It does not fire for the empty-text or empty-log
    // case, which never starts a run.
    const bool running = m_run.has_value();
    m_run.reset();
    m_runTimer.stop();
    m_match = found;
    if (searchText().isEmpty()) {
        m_status->clear();
    } else if (!found) {
        m_status->setText(QStringLiteral("无匹配"));
    } else {
        showMatch();
    }
    // The repaint removes stale highlights and redraws the current match in its stronger colour.
    m_list->viewport()->update();
    if (running) {
        Q_EMIT searchFinished(found.has_value());
    }
}

void ExecLogView::showMatch()
{
    const QModelIndex index = m_model.index(m_match->row, 0);
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // Bring the match itself into view on a long line.
    const QFontMetrics metrics(m_list->font());
    const QString text = drawnText(m_model.lineText(m_match->row));
    const int x = kTextInset + metrics.horizontalAdvance(text.left(m_match->column));
    const int width = metrics.horizontalAdvance(text.mid(m_match->column, m_match->length));
    QScrollBar* horizontal = m_list->horizontalScrollBar();
    const int visible = m_list->viewport()->width();
    // Example: with a 600-wide viewport scrolled to 0 and a match at x 900, 40 wide, the match
    // lies out of view. The scroll moves to 900 - 200 = 700, which puts the match about a third of
    // the way in.
    if (x < horizontal->value() || x + width > horizontal->value() + visible) {
        horizontal->setValue(std::max(0, x - visible / 3));
    }
    // The status shows a one-based row number.
    m_status->setText(QStringLiteral("第 %1 行").arg(m_match->row + 1));
}

void ExecLogView::onRowsInserted()
{
    const int longest = m_model.longestRow();
    // Lines are re-measured only when the model's longest row changes, so appending shorter lines
    // costs no measuring. A negative longest row is skipped.
    if (longest != m_longestMeasured && longest >= 0) {
        m_longestMeasured = longest;
        const QFontMetrics metrics(m_list->font());
        // Taking the max keeps any greater width already reported by the delegate.
        m_contentWidth =
            std::max(m_contentWidth, metrics.horizontalAdvance(drawnText(m_model.lineText(longest))) + 2 * kTextInset);
        updateColumnWidth();
    }
}

void ExecLogView::updateColumnWidth()
{
    // The column is never narrower than the viewport, so a row's selection spans the visible width
    // even on short lines.
    const int width = std::max(m_contentWidth, m_list->viewport()->width());
    if (m_list->columnWidth(0) != width) {
        m_list->setColumnWidth(0, width);
    }
}

QString ExecLogView::selectedText() const
{
    QList<int> rows;
    const QItemSelection selection = m_list->selectionModel()->selection();
    for (const QItemSelectionRange& range : selection) {
        // Rows are collected in selection-range order, not sorted, and rowsText receives them in
        // that order.
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.append(row);
        }
    }
    return m_model.rowsText(rows);
}

void ExecLogView::copySelection() const
{
    QApplication::clipboard()->setText(selectedText());
}

} // namespace velmora
