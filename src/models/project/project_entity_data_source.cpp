/*
 * Table model of the stored projects. _refresh takes every record from the store and _buildRows
 * turns each into seven CellValue cells, all inside one model reset. Store events, delete, reset
 * and clear-all all end in _refresh. The state cell holds only the record; data() asks the statue
 * callback each time. m_statues remembers the state each row last announced, so setProgress and
 * refreshStatues can emit dataChanged just for state cells that moved, while notifyListeners
 * resyncs it and announces every cell.
 */
#include "models/project/project_entity_data_source.h"

#include <QDebug>
#include <QPointer>
#include <cmath>

#include "models/project/job_launch.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

const QString kActivateText = u"马上激活"_s;

} // namespace

ProjectEntityDataSource::ProjectEntityDataSource(ProjectTableCallbacks callbacks, QObject* parent)
    : QAbstractTableModel(parent), m_callbacks(std::move(callbacks))
{
    // Creating and editing go through the job-launch model; the table follows them.
    connect(&ProjectRecordEvents::instance(), &ProjectRecordEvents::recordsChanged, this,
            &ProjectEntityDataSource::_refresh);
    // m_records is still empty here, so no rows exist until init() or a recordsChanged event loads
    // the store.
    _buildRows();
}

ProjectEntityDataSource::~ProjectEntityDataSource() = default;

QString ProjectEntityDataSource::columnName(int column)
{
    // The order matches the Column enum: index 3 is the state column. Any column outside 0..6
    // gives an empty name.
    static const QStringList names = {u"projectName"_s,  u"gitUrl"_s,         u"branch"_s,         u"statue"_s,
                                      u"jobOperation"_s, u"assembleOrders"_s, u"recordOperation"_s};
    return column >= 0 && column < names.size() ? names.at(column) : QString();
}

QString ProjectEntityDataSource::statueName(ProjectRecordStatue statue)
{
    switch (statue) {
    case ProjectRecordStatue::unchecked:
        return u"未激活"_s;
    case ProjectRecordStatue::running:
        return u"执行中"_s;
    case ProjectRecordStatue::waiting:
        return u"排队中"_s;
    case ProjectRecordStatue::checked:
        return u"已激活"_s;
    }
    // Reached only for a value outside the listed states; it gives an empty name.
    return {};
}

QString ProjectEntityDataSource::assembleOrderLabel(const QString& order)
{
    QString label = order;
    // QString::remove drops every occurrence in the copy: "assembleDebug" becomes "Debug".
    return label.remove(u"assemble"_s);
}

int ProjectEntityDataSource::rowCount(const QModelIndex& parent) const
{
    // Flat table: an index with a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ProjectEntityDataSource::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

ProjectRecordEntityPtr ProjectEntityDataSource::recordAt(int row) const
{
    // An out-of-range row gives a null record, so callers must check it.
    return row >= 0 && row < m_records.size() ? m_records.at(row) : nullptr;
}

CellValue ProjectEntityDataSource::cell(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= ColumnCount) {
        return {};
    }
    return m_rows.at(row).at(column);
}

QVariant ProjectEntityDataSource::data(const QModelIndex& index, int role) const
{
    // m_rows and m_records are built together and have the same length, so a row that passes here
    // is valid for both.
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= ColumnCount) {
        return {};
    }
    const int row = index.row();
    const CellValue& value = m_rows.at(row).at(index.column());
    const ProjectRecordEntityPtr& record = m_records.at(row);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // Text cells show their stored string. A state cell holds the record, so its text comes
        // from the live callback, not from m_statues.
        if (const auto* text = std::get_if<QString>(&value.value)) {
            return *text;
        }
        if (value.cellType == CellType::statue) {
            return statueName(statueOf(row));
        }
        return {};
    case CellTypeRole:
        return static_cast<int>(value.cellType);
    case StatueRole:
        return static_cast<int>(statueOf(row));
    case ProgressRole:
        // The same progress is given for every row; the view decides by the row's state whether to
        // draw it.
        return m_progress;
    case UnreadCountRole:
        // The record is dereferenced without a check; rows are only built from records in
        // m_records.
        return record->getUnReadHisCount();
    case AssembleOrdersRole:
        if (const auto* orders = std::get_if<QStringList>(&value.value)) {
            return *orders;
        }
        return {};
    case RowPositionRole:
        // Seen through the paging proxy, this is still the row in the full list, because the proxy
        // maps to the source row.
        return row;
    case ColumnNameRole:
        return columnName(index.column());
    default:
        return {};
    }
}

QVariant ProjectEntityDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        return {};
    }
    static const QStringList headers = {u"工程名称"_s, u"远程仓库"_s, u"分支名称"_s, u"状态"_s,
                                        u"作业功能"_s, u"可用变体"_s, u"项目操作"_s};
    if (role == Qt::DisplayRole && section >= 0 && section < headers.size()) {
        return headers.at(section);
    }
    if (role == ColumnNameRole) {
        return columnName(section);
    }
    return {};
}

Qt::ItemFlags ProjectEntityDataSource::flags(const QModelIndex& index) const
{
    // Cells hold buttons, not editable values; nothing is selected.
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

QHash<int, QByteArray> ProjectEntityDataSource::roleNames() const
{
    // The default role names are kept and the custom roles are added, so delegates can read both
    // by name.
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(CellTypeRole, "cellType");
    names.insert(StatueRole, "statue");
    names.insert(ProgressRole, "progress");
    names.insert(UnreadCountRole, "unreadCount");
    names.insert(AssembleOrdersRole, "assembleOrders");
    names.insert(RowPositionRole, "rowPosition");
    names.insert(ColumnNameRole, "columnName");
    return names;
}

void ProjectEntityDataSource::init()
{
    ProjectRecordOperator::debugShowAll();
    _refresh();
}

void ProjectEntityDataSource::_refresh()
{
    // Records and rows are swapped only between begin and end, so views never see a row count that
    // disagrees with the data.
    beginResetModel();
    m_records = ProjectRecordOperator::findAll();
    _buildRows();
    endResetModel();
}

void ProjectEntityDataSource::_buildRows()
{
    m_rows.clear();
    m_rows.reserve(m_records.size());
    m_statues.clear();
    m_statues.reserve(m_records.size());
    for (const ProjectRecordEntityPtr& record : std::as_const(m_records)) {
        QList<CellValue> row;
        row.reserve(ColumnCount);
        // Cells are appended in Column order. The third field carries the record only for the job
        // button cell.
        row.append({CellType::text, record->projectName, nullptr});
        row.append({CellType::text, record->gitUrl, nullptr});
        row.append({CellType::text, record->branch, nullptr});
        row.append({CellType::statue, record, nullptr});
        // An activated project gets the package-action cell holding its record. Otherwise it gets
        // the activation text.
        if (record->preCheckOk) {
            row.append({CellType::goPackageAction, record, record});
        } else {
            row.append({CellType::goPreCheck, kActivateText, record});
        }
        row.append({CellType::assembleOrders, record->assembleOrderList(), nullptr});
        row.append({CellType::recordAction, record, nullptr});
        m_rows.append(std::move(row));
        // Seeds the last-announced state. Without a callback every row counts as unchecked.
        m_statues.append(m_callbacks.statue ? m_callbacks.statue(*record) : ProjectRecordStatue::unchecked);
    }
}

ProjectRecordStatue ProjectEntityDataSource::statueOf(int row) const
{
    // The row must be valid, because at() is used unchecked. The result is live and can differ
    // from m_statues.
    return m_callbacks.statue ? m_callbacks.statue(*m_records.at(row)) : ProjectRecordStatue::unchecked;
}

Result<void> ProjectEntityDataSource::deleteProjectRecord(const ProjectRecordEntityPtr& record)
{
    // The record must be non-null. On failure the error is logged and the table is not reloaded.
    const Result<void> result = ProjectRecordOperator::deleteRecord(*record);
    if (!result.ok()) {
        qDebug().noquote() << result.error();
        return result;
    }
    _refresh();
    return result;
}

void ProjectEntityDataSource::_resetProjectRecord(const ProjectRecordEntityPtr& record)
{
    record->preCheckOk = false;
    // Clears the activation, the tasks and the job results, then stores the record and reloads.
    // Other fields stay as they are.
    record->assembleOrdersStr.reset();
    record->jobResultList = QStringList();
    ProjectRecordOperator::update(record);
    _refresh();
}

QCoro::Task<> ProjectEntityDataSource::clearAllProjectRecord()
{
    qDebug().noquote() << u"执行删除全部"_s;
    // The model may be destroyed while the clear is awaited. The guard skips the reload in that
    // case; otherwise it reloads whatever the clear left.
    QPointer<ProjectEntityDataSource> self(this);
    co_await ProjectRecordOperator::clear();
    if (self) {
        self->_refresh();
    }
}

void ProjectEntityDataSource::setProgress(double progress)
{
    // Only the rounded value is drawn. Going from 41.2 to 41.4 stays at 41 and repaints nothing,
    // unless a row just became running; going from 41.4 to 41.6 moves to 42 and repaints.
    const bool shownChanged = std::round(progress) != std::round(m_progress);
    m_progress = progress;
    for (int row = 0; row < m_records.size(); ++row) {
        const ProjectRecordStatue now = statueOf(row);
        // Only running rows are touched here. A row that stopped running keeps its old m_statues
        // entry, so refreshStatues() still reports that change.
        if (now == ProjectRecordStatue::running && (shownChanged || m_statues.at(row) != now)) {
            m_statues[row] = now;
            const QModelIndex ring = index(row, StatueColumn);
            Q_EMIT dataChanged(ring, ring, {ProgressRole, StatueRole});
        }
    }
}

void ProjectEntityDataSource::refreshStatues()
{
    for (int row = 0; row < m_records.size(); ++row) {
        const ProjectRecordStatue now = statueOf(row);
        // Announces only rows whose live state differs from the one last announced, then records
        // the new one.
        if (m_statues.at(row) != now) {
            m_statues[row] = now;
            const QModelIndex changed = index(row, StatueColumn);
            Q_EMIT dataChanged(changed, changed, {StatueRole, Qt::DisplayRole, Qt::ToolTipRole});
        }
    }
}

void ProjectEntityDataSource::notifyListeners()
{
    // With no rows, index(0, 0) would be invalid, so nothing is emitted.
    if (m_rows.isEmpty()) {
        return;
    }
    for (int row = 0; row < m_records.size(); ++row) {
        // Resyncs every remembered state, so a later refreshStatues() does not announce these rows
        // again.
        m_statues[row] = statueOf(row);
    }
    Q_EMIT dataChanged(index(0, 0), index(static_cast<int>(m_rows.size()) - 1, ColumnCount - 1));
}

} // namespace velmora
