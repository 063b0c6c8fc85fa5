#pragma once

#include <QHash>
#include <QStyledItemDelegate>
#include <QTableView>

namespace velmora {

class ProjectEntityDataSource;
class ProjectRowActions;

// The project table: no grid, no selection, no sorting, the row under the pointer highlighted, and a
// cell widget (state symbol, buttons, task strip) for every widget cell of the rows shown. Its model
// is a page of the data source.
class ProjectTableView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectTableView)

public:
    explicit ProjectTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    // -1 when the pointer is over no row.
    int hoveredRow() const { return m_hoveredRow; }
    void setHoveredRow(int row);
    // The cell widget at (row, column) of the shown page, or null.
    QWidget* cellWidget(int row, int column) const;
    // Gives every cell widget of the page its model data again.
    void refreshCellWidgets();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openCellWidgets();

    int m_hoveredRow = -1;
};

// Draws the cells of the project table: the row tint of every second row and the hover highlight
// under every cell, ellipsised text, and the cell widgets of the other cells.
class ProjectCellDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectCellDelegate)

public:
    ProjectCellDelegate(ProjectEntityDataSource& source, ProjectRowActions& actions, ProjectTableView& view);

    static bool hasCellWidget(const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    // The cells are no editors: Tab, Return and Escape inside them keep their usual meaning.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProjectEntityDataSource& m_source;
    ProjectRowActions& m_actions;
    ProjectTableView& m_view;
};

} // namespace velmora
