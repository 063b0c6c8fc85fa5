/*
 * Builds the scrolling column of history cards shown in the history dialogs: one HistoryCard per
 * item, stacked top to bottom in the order given, each also kept in m_cards. Every card's fast
 * upload request is re-emitted through the list's own signal, so a dialog only has to connect to
 * the list.
 */
#include "ui/project_manager/project_history_list.h"

#include <QVBoxLayout>

#include "ui/comm/history_card.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Room for about two cards; the dialog caps its own height.
constexpr int kListHeight = 520;

} // namespace

ProjectHistoryList::ProjectHistoryList(const QList<HistoryListItem>& items, bool showProjectName, QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName(u"historyList"_s);
    setFrameShape(QFrame::NoFrame);
    // The column follows the viewport's width, and with no horizontal bar the cards never scroll
    // sideways.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* column = new QWidget(this);
    auto* rows = new QVBoxLayout(column);
    // The 8 px right margin leaves a gap between the cards and the vertical scroll bar.
    rows->setContentsMargins(0, 0, 8, 0);
    rows->setSpacing(12);
    for (const HistoryListItem& item : items) {
        auto* card = new HistoryCard(item.record, item.entry, showProjectName, column);
        connect(card, &HistoryCard::fastUploadRequested, this, &ProjectHistoryList::fastUploadRequested);
        m_cards.append(card);
        rows->addWidget(card);
    }
    // The stretch keeps a short list at the top instead of spreading its cards out.
    rows->addStretch(1);
    setWidget(column);
    column->setAutoFillBackground(false);
    // An empty list asks for only 60 px, not room for cards.
    setMinimumHeight(items.isEmpty() ? 60 : kListHeight);
}

} // namespace velmora
