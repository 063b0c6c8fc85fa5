#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <variant>

#include <QCoro/QCoroTask>

#include "store/project_record/project_record_operator.h"
#include "store/records/project_record_entity.h"
#include "store/records/project_record_statue.h"

namespace velmora {

// What a cell of the project table is, in the order the cell views are told apart.
enum class CellType
{
    text,
    assembleOrders,
    statue,
    goPreCheck,
    goPackageAction,
    recordAction,
};

// The value of one cell: a text ("projectName", "gitUrl", "branch", and "马上激活" of goPreCheck), the
// task names (assembleOrders) or the row's record (the other cells). `record` is set for the job
// button cell only.
struct CellValue
{
    CellType cellType = CellType::text;
    std::variant<QString, QStringList, ProjectRecordEntityPtr> value;
    ProjectRecordEntityPtr record;
};

// What the page hands the data source: the actions that open dialogs or leave the page, and the
// state of a record as the workshop sees it. Every one must be set.
struct ProjectTableCallbacks
{
    std::function<void(const ProjectRecordEntityPtr&)> activate;
    std::function<void(const ProjectRecordEntityPtr&)> package;
    std::function<void()> goToWorkShop;
    std::function<void()> pageRefresh;
    std::function<ProjectRecordStatue(const ProjectRecordEntity&)> statue;
    std::function<void(const ProjectRecordEntityPtr&, const QString& apkPath)> fastUpload;
    // Cancels the project's running job (after the row asked).
    std::function<void(const ProjectRecordEntityPtr&)> cancelJob;
};

// The model behind the project table: one row of seven cells per stored project, in store order.
// Records are the store's shared objects, so a row shows what the workshop changed in place.
//
// Main thread only; the project store must be open. Notifications: a reload resets the model; a
// progress report changes only the state cell of the running row; refreshStatues() changes only the
// state cells whose state moved; notifyListeners() changes every cell (unread counts after a history
// dialog). Nothing here shows anything: confirmations and dialogs belong to the page.
class ProjectEntityDataSource final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectEntityDataSource)

public:
    // The table's columns; their names are the keys of a row's cells.
    enum Column
    {
        ProjectNameColumn,
        GitUrlColumn,
        BranchColumn,
        StatueColumn,
        JobOperationColumn,
        AssembleOrdersColumn,
        RecordOperationColumn,
        ColumnCount
    };

    enum Role
    {
        CellTypeRole = Qt::UserRole + 1,
        // int of ProjectRecordStatue (state cell).
        StatueRole,
        // The progress value 0..100 (state cell).
        ProgressRole,
        // Unread history entries of the row's record (job button cell).
        UnreadCountRole,
        // The assemble task names (assembleOrders cell).
        AssembleOrdersRole,
        // The row's place in the full row list (paging keeps it).
        RowPositionRole,
        // The column's name (also from headerData).
        ColumnNameRole,
    };

    explicit ProjectEntityDataSource(ProjectTableCallbacks callbacks, QObject* parent = nullptr);
    ~ProjectEntityDataSource() override;

    static QString columnName(int column);
    // The state's name as the table shows it: "未激活", "执行中", "排队中", "已激活".
    static QString statueName(ProjectRecordStatue statue);
    // The task name as a strip card shows it: every "assemble" removed.
    static QString assembleOrderLabel(const QString& order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ProjectRecordEntityPtr>& records() const { return m_records; }
    ProjectRecordEntityPtr recordAt(int row) const;
    CellValue cell(int row, int column) const;
    const ProjectTableCallbacks& callbacks() const { return m_callbacks; }

    // Prints the store's listing, then reloads.
    void init();
    // Takes the store's records again and rebuilds every row.
    void _refresh();
    // Removes the stored project, then reloads; a failure (the project is gone already) changes
    // nothing and gives the store's message.
    Result<void> deleteProjectRecord(const ProjectRecordEntityPtr& record);
    // Back to not activated: no tasks, no job results; history, settings, name and description stay.
    void _resetProjectRecord(const ProjectRecordEntityPtr& record);
    // Removes every project once the store file is empty, then reloads (also after a failure).
    QCoro::Task<> clearAllProjectRecord();

    double progress() const { return m_progress; }
    // The running job's progress; repaints the state cell of the running row only.
    void setProgress(double progress);
    // Asks the state callback again for every row; notifies the state cells that changed.
    void refreshStatues();
    // Every cell may have changed (history read, fields changed in place).
    void notifyListeners();

private:
    void _buildRows();
    ProjectRecordStatue statueOf(int row) const;

    ProjectTableCallbacks m_callbacks;
    QList<ProjectRecordEntityPtr> m_records;
    QList<QList<CellValue>> m_rows;
    // The state each row showed at its last notification.
    QList<ProjectRecordStatue> m_statues;
    double m_progress = 0;
};

} // namespace velmora
