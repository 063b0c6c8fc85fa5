/*
 * Shows the project table as fixed-height rows without selection, editing or sorting, and
 * highlights the row under the pointer. ProjectCellDelegate paints the text cells and the row
 * backgrounds itself. For every other cell type it creates a persistent widget whose button
 * signals are routed to ProjectRowActions. The view opens these widgets when a model is set, reset
 * or gets new rows. refreshCellWidgets pushes fresh model data into the widgets already open.
 * Because the widgets take the mouse events, the view filters them to keep the hover on the right
 * row.
 */
#include "ui/project_manager/project_table_view.h"

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>

#include "models/project/project_entity_data_source.h"
#include "ui/project_manager/project_cells.h"
#include "ui/project_manager/project_row_actions.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// The vertical header and the delegate's size hint share this value, so rows and their widgets
// agree.
constexpr int kRowHeight = 52;
constexpr int kTextPadding = 5;

// The model tags each cell with its kind through CellTypeRole; the int is cast straight to
// CellType.
CellType cellTypeOf(const QModelIndex& index)
{
    return static_cast<CellType>(index.data(ProjectEntityDataSource::CellTypeRole).toInt());
}

} // namespace

ProjectTableView::ProjectTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(u"projectTable"_s);
    setShowGrid(false);
    // Nothing is selected or edited through the view; the buttons inside the cell widgets do all
    // the acting.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // Tab goes from button to button, not from cell to cell.
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    // The viewport and table stay transparent, so the page shows through except where the delegate
    // paints stripes and hover.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTableView#projectTable { background: transparent; }"_s);
}

void ProjectTableView::setModel(QAbstractItemModel* model)
{
    // Drops every connection from the old model to this view, so openCellWidgets stops running for
    // it.
    if (this->model() != nullptr) {
        disconnect(this->model(), nullptr, this, nullptr);
    }
    QTableView::setModel(model);
    if (model != nullptr) {
        // After the view has dropped its old cell widgets in its own reset handling.
        connect(model, &QAbstractItemModel::modelReset, this, &ProjectTableView::openCellWidgets);
        connect(model, &QAbstractItemModel::rowsInserted, this, &ProjectTableView::openCellWidgets);
    }
    // Opens widgets for rows that are already in the model, since no reset or insert signal will
    // announce them.
    openCellWidgets();
}

void ProjectTableView::openCellWidgets()
{
    // After a reset or insert a row number may name another record, so the hover is cleared until
    // the pointer moves again.
    m_hoveredRow = -1;
    if (model() == nullptr) {
        return;
    }
    for (int row = 0; row < model()->rowCount(); ++row) {
        for (int column = 0; column < model()->columnCount(); ++column) {
            const QModelIndex index = model()->index(row, column);
            // Editors that are already open are skipped, so an insert only opens the new cells.
            // Each widget is filtered so that hovering it highlights its row.
            if (ProjectCellDelegate::hasCellWidget(index) && !isPersistentEditorOpen(index)) {
                openPersistentEditor(index);
                if (QWidget* widget = indexWidget(index)) {
                    widget->installEventFilter(this);
                }
            }
        }
    }
}

QWidget* ProjectTableView::cellWidget(int row, int column) const
{
    return model() != nullptr ? indexWidget(model()->index(row, column)) : nullptr;
}

void ProjectTableView::refreshCellWidgets()
{
    // Updates the open widgets in place from the current model data instead of recreating them.
    if (model() == nullptr || itemDelegate() == nullptr) {
        return;
    }
    for (int row = 0; row < model()->rowCount(); ++row) {
        for (int column = 0; column < model()->columnCount(); ++column) {
            const QModelIndex index = model()->index(row, column);
            if (QWidget* widget = indexWidget(index)) {
                itemDelegate()->setEditorData(widget, index);
            }
        }
    }
}

void ProjectTableView::setHoveredRow(int row)
{
    // Repaints only on a change, and then the whole viewport, since both the old and the new row
    // must be redrawn.
    if (row == m_hoveredRow) {
        return;
    }
    m_hoveredRow = row;
    viewport()->update();
}

void ProjectTableView::mouseMoveEvent(QMouseEvent* event)
{
    // rowAt gives -1 below the last row, which clears the hover.
    setHoveredRow(rowAt(event->position().toPoint().y()));
    QTableView::mouseMoveEvent(event);
}

void ProjectTableView::leaveEvent(QEvent* event)
{
    setHoveredRow(-1);
    QTableView::leaveEvent(event);
}

bool ProjectTableView::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer over a cell widget is over its row too.
    if (event->type() == QEvent::Enter) {
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            setHoveredRow(rowAt(widget->geometry().center().y()));
        }
    }
    return QTableView::eventFilter(watched, event);
}

ProjectCellDelegate::ProjectCellDelegate(ProjectEntityDataSource& source, ProjectRowActions& actions,
                                         ProjectTableView& view)
    : QStyledItemDelegate(&view), m_source(source), m_actions(actions), m_view(view)
{}

bool ProjectCellDelegate::hasCellWidget(const QModelIndex& index)
{
    // Every kind except text gets a persistent widget; an invalid index gets none.
    return index.isValid() && cellTypeOf(index) != CellType::text;
}

void ProjectCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    // Stripes follow RowPositionRole rather than the view row, and the hover tint is drawn on top
    // of the stripe.
    if (index.data(ProjectEntityDataSource::RowPositionRole).toInt() % 2 == 1) {
        painter->fillRect(option.rect, ProjectColors::faded(ProjectColors::kGreen, 0.1));
    }
    if (index.row() == m_view.hoveredRow()) {
        painter->fillRect(option.rect, QColor(0, 0, 0, 14));
    }
    // Only text cells draw text. Other cells get just the background, which shows through their
    // widgets because those don't fill it.
    if (cellTypeOf(index) == CellType::text) {
        const QFont font = withVisibleWeight(appFont(16));
        painter->setFont(font);
        painter->setPen(ProjectColors::kDarkGreen);
        // Text is inset 5 pixels on the left, elided on the right to fit, and centred in the space
        // that remains.
        const QRect area = option.rect.adjusted(kTextPadding, 0, 0, 0);
        const QString text =
            QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
        painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
    painter->restore();
}

QSize ProjectCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row is kRowHeight tall, whatever its content.
    size.setHeight(kRowHeight);
    return size;
}

QWidget* ProjectCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A persistent index follows its row through moves and becomes invalid if the row is removed.
    const QPersistentModelIndex at(index);
    // The row's record at the moment of the click: the widget outlives no reload.
    const auto recordAt = [this, at]() -> ProjectRecordEntityPtr {
        return at.isValid() ? m_source.recordAt(at.data(ProjectEntityDataSource::RowPositionRole).toInt()) : nullptr;
    };
    ProjectRowActions* actions = &m_actions;
    // Wraps an action so it runs only if a record is found at click time; buttons of a removed row
    // do nothing.
    const auto withRecord = [recordAt](auto action) {
        return [recordAt, action] {
            if (const ProjectRecordEntityPtr record = recordAt()) {
                action(record);
            }
        };
    };
    QWidget* widget = nullptr;
    switch (cellTypeOf(index)) {
    case CellType::text:
        // Text cells get no widget; hasCellWidget keeps openCellWidgets from asking for one.
        return nullptr;
    case CellType::statue: {
        auto* cell = new StatueCell(parent);
        // The ring needs no record, since it only leads to the workshop.
        connect(cell, &StatueCell::ringClicked, actions, &ProjectRowActions::goToWorkShop);
        // Every connection uses actions as its context, so it ends when that object is destroyed.
        connect(cell, &StatueCell::cancelClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->cancelJob(r); }));
        widget = cell;
        break;
    }
    case CellType::goPreCheck:
    case CellType::goPackageAction: {
        auto* cell = new JobOperationCell(parent);
        connect(cell, &JobOperationCell::activateClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->activate(r); }));
        connect(cell, &JobOperationCell::packageClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->package(r); }));
        connect(cell, &JobOperationCell::resetClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->reset(r); }));
        connect(cell, &JobOperationCell::historyClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->showHistory(r); }));
        widget = cell;
        break;
    }
    case CellType::assembleOrders: {
        auto* cell = new AssembleOrdersCell(parent);
        connect(cell, &AssembleOrdersCell::chipClicked, actions,
                [actions, cell] { actions->showOrders(cell->orders()); });
        widget = cell;
        break;
    }
    case CellType::recordAction: {
        auto* cell = new RecordActionCell(parent);
        connect(cell, &RecordActionCell::editClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->edit(r); }));
        connect(cell, &RecordActionCell::deleteClicked, actions,
                withRecord([actions](const ProjectRecordEntityPtr& r) { actions->remove(r); }));
        widget = cell;
        break;
    }
    }
    // The widget is left unfilled so the stripe and hover tint painted beneath it stay visible;
    // setEditorData then gives it its first data.
    widget->setAutoFillBackground(false);
    setEditorData(widget, index);
    return widget;
}

void ProjectCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Each widget kind is filled from its own roles; a RecordActionCell matches no branch and gets
    // no data.
    if (auto* statue = qobject_cast<StatueCell*>(editor)) {
        statue->setStatue(static_cast<ProjectRecordStatue>(index.data(ProjectEntityDataSource::StatueRole).toInt()),
                          index.data(ProjectEntityDataSource::ProgressRole).toDouble());
    } else if (auto* job = qobject_cast<JobOperationCell*>(editor)) {
        job->setCell(cellTypeOf(index), index.data(Qt::DisplayRole).toString(),
                     index.data(ProjectEntityDataSource::UnreadCountRole).toInt());
    } else if (auto* orders = qobject_cast<AssembleOrdersCell*>(editor)) {
        orders->setOrders(index.data(ProjectEntityDataSource::AssembleOrdersRole).toStringList());
    }
}

void ProjectCellDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The cells only show; nothing is written back through the view.
}

bool ProjectCellDelegate::eventFilter(QObject*, QEvent*)
{
    // Returning false keeps out QStyledItemDelegate's editor handling, so Tab, Escape or a loss of
    // focus never commits or closes the persistent cell widgets.
    return false;
}

void ProjectCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    // Each widget covers its whole cell.
    editor->setGeometry(option.rect);
}

} // namespace velmora
