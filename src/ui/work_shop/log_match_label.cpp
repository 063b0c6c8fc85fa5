#include "ui/work_shop/log_match_label.h"

#include <QLineEdit>

#include "ui/work_shop/exec_log_view.h"

namespace velmora {

using namespace Qt::StringLiterals;

LogMatchLabel::LogMatchLabel(const ExecLogView& view, QWidget* parent) : QLabel(parent), m_view(view)
{
    m_countTimer.setSingleShot(true);
    connect(&m_countTimer, &QTimer::timeout, this, [this] { countSlice(0); });
    // Every step ends in searchFinished, also one that spans event-loop turns; clearing the search
    // text starts no step.
    connect(&view, &ExecLogView::searchFinished, this, &LogMatchLabel::refresh);
    connect(view.searchBox(), &QLineEdit::textChanged, this, &LogMatchLabel::refresh);
    const ExecLogModel& model = view.model();
    // A live log only grows at its end, so new rows cost only their own count; emptying it
    // starts the count over.
    connect(&model, &QAbstractItemModel::rowsInserted, this, &LogMatchLabel::countOn);
    const auto recount = [this] { startCount(QString(m_index.needle())); };
    connect(&model, &QAbstractItemModel::modelReset, this, recount);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, recount);
}

void LogMatchLabel::refresh()
{
    const QString needle = m_view.searchText();
    if (needle != m_index.needle()) {
        startCount(needle);
        return;
    }
    if (!m_countTimer.isActive()) {
        showCount();
    }
}

void LogMatchLabel::startCount(const QString& needle)
{
    // A count of another text, or of the log before it was emptied, is no count of this one.
    m_countTimer.stop();
    m_index.restart(needle);
    clear();
    countOn();
}

void LogMatchLabel::countOn()
{
    // A count under way takes in new rows as it goes.
    if (m_countTimer.isActive()) {
        return;
    }
    // The slice that starts a count runs at once and takes in a few megabytes whatever the clock
    // says: a stage's log, or the rows of one insertion, show their count without waiting a turn.
    countSlice(m_firstSliceBytes);
}

void LogMatchLabel::countSlice(qsizetype minBytes)
{
    if (!m_index.advance(m_view.model(), m_sliceNs, minBytes)) {
        m_countTimer.start(0);
        return;
    }
    showCount();
}

void LogMatchLabel::showCount()
{
    const QString& needle = m_index.needle();
    if (needle.isEmpty()) {
        clear();
        return;
    }
    const ExecLogModel& model = m_view.model();
    const std::optional<ExecLogModel::Match> current = m_view.currentMatch();
    const int ordinal = current ? m_index.ordinal(model, *current) : 0;
    setText(ordinal > 0 ? u"%1/%2"_s.arg(ordinal).arg(m_index.total()) : u"共 %1 处"_s.arg(m_index.total()));
}

} // namespace velmora
