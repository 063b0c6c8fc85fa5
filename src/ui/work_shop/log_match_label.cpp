#include "ui/work_shop/log_match_label.h"

#include <QLineEdit>

#include "ui/work_shop/exec_log_view.h"

namespace velmora {

using namespace Qt::StringLiterals;

LogMatchLabel::LogMatchLabel(const ExecLogView& view, QWidget* parent) : QLabel(parent), m_view(view)
{
    // Every step ends in searchFinished, also one that spans event-loop turns; clearing the search
    // text starts no step.
    connect(&view, &ExecLogView::searchFinished, this, &LogMatchLabel::refresh);
    connect(view.searchBox(), &QLineEdit::textChanged, this, &LogMatchLabel::refresh);
    const ExecLogModel& model = view.model();
    // A live log only grows at its end, so new rows cost only their own count; emptying it
    // starts the count over.
    connect(&model, &QAbstractItemModel::rowsInserted, this, [this] {
        m_index.extend(m_view.model());
        refresh();
    });
    const auto recount = [this] {
        m_index.reset(m_view.model(), m_index.needle());
        refresh();
    };
    connect(&model, &QAbstractItemModel::modelReset, this, recount);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, recount);
}

void LogMatchLabel::refresh()
{
    const QString needle = m_view.searchText();
    const ExecLogModel& model = m_view.model();
    if (needle != m_index.needle()) {
        m_index.reset(model, needle);
    }
    if (needle.isEmpty()) {
        clear();
        return;
    }
    const std::optional<ExecLogModel::Match> current = m_view.currentMatch();
    const int ordinal = current ? m_index.ordinal(model, *current) : 0;
    setText(ordinal > 0 ? u"%1/%2"_s.arg(ordinal).arg(m_index.total()) : u"共 %1 处"_s.arg(m_index.total()));
}

} // namespace velmora
