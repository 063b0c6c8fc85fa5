/*
 * Shows one page of a flat source model. Proxy row r is source row firstRow() + r, where
 * firstRow() = page × rowsPerPage. Every structural change of the source becomes a proxy reset:
 * the about-to signal begins it, and sourceReset re-clamps the page, ends it and emits
 * pagingChanged. Source dataChanged ranges are clipped to the visible page and shifted to page
 * rows.
 */
#include "models/project/project_page_proxy.h"

#include <algorithm>

namespace velmora {

ProjectPageProxy::ProjectPageProxy(QObject* parent) : QAbstractProxyModel(parent) {}

void ProjectPageProxy::setSourceModel(QAbstractItemModel* source)
{
    beginResetModel();
    // Dropping the old connections keeps a previous source from still resetting or repainting this
    // proxy.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections)) {
        disconnect(connection);
    }
    m_connections.clear();
    QAbstractProxyModel::setSourceModel(source);
    if (source != nullptr) {
        // The table's source only ever resets; any change of its rows redoes the page.
        m_connections.append(
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this, &ProjectPageProxy::beginResetModel));
        m_connections.append(connect(source, &QAbstractItemModel::modelReset, this, &ProjectPageProxy::sourceReset));
        m_connections.append(
            connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, &ProjectPageProxy::beginResetModel));
        m_connections.append(connect(source, &QAbstractItemModel::rowsInserted, this, &ProjectPageProxy::sourceReset));
        m_connections.append(
            connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ProjectPageProxy::beginResetModel));
        m_connections.append(connect(source, &QAbstractItemModel::rowsRemoved, this, &ProjectPageProxy::sourceReset));
        m_connections.append(
            connect(source, &QAbstractItemModel::dataChanged, this, &ProjectPageProxy::sourceDataChanged));
    }
    // The row count may differ with the new source, so the page is clamped again before the reset
    // ends.
    m_page = clampedPage(m_page);
    endResetModel();
    Q_EMIT pagingChanged();
}

int ProjectPageProxy::pageCountFor(int rows, int rowsPerPage)
{
    // No rows, or a non-positive size, count as one page, so page 0 always stays valid.
    if (rows <= 0 || rowsPerPage <= 0) {
        return 1;
    }
    // Rounds up: 25 rows at 10 per page gives (25 + 9) / 10 = 3.
    return (rows + rowsPerPage - 1) / rowsPerPage;
}

int ProjectPageProxy::pageCount() const
{
    return pageCountFor(sourceModel() ? sourceModel()->rowCount() : 0, m_rowsPerPage);
}

int ProjectPageProxy::clampedPage(int page) const
{
    // pageCount() is at least 1, so the range [0, count − 1] is never empty.
    return std::clamp(page, 0, pageCount() - 1);
}

void ProjectPageProxy::setPage(int page)
{
    page = clampedPage(page);
    // Setting the page it already shows causes no reset and no signal.
    if (page == m_page) {
        return;
    }
    beginResetModel();
    m_page = page;
    endResetModel();
    Q_EMIT pagingChanged();
}

void ProjectPageProxy::setRowsPerPage(int rows)
{
    // A non-positive size is ignored, which keeps the divisions and clamps well defined.
    if (rows <= 0 || rows == m_rowsPerPage) {
        return;
    }
    beginResetModel();
    m_rowsPerPage = rows;
    m_page = clampedPage(m_page);
    endResetModel();
    Q_EMIT pagingChanged();
}

void ProjectPageProxy::sourceReset()
{
    // This is only the second half of a reset: the connected about-to signal already called
    // beginResetModel, so the two must stay paired.
    m_page = clampedPage(m_page);
    endResetModel();
    Q_EMIT pagingChanged();
}

void ProjectPageProxy::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                         const QList<int>& roles)
{
    // Example: 25 source rows, page 1 at 10 per page, so firstRow is 10. A change to rows 8..12
    // gives first 10 and last 12, which become proxy rows 0..2. A change to rows 3..5 gives first
    // 10 > last 5 and is dropped.
    const int first = std::max(topLeft.row(), firstRow());
    const int last = std::min(bottomRight.row(), firstRow() + rowCount() - 1);
    if (first > last) {
        return;
    }
    Q_EMIT dataChanged(index(first - firstRow(), topLeft.column()), index(last - firstRow(), bottomRight.column()),
                       roles);
}

QModelIndex ProjectPageProxy::index(int row, int column, const QModelIndex& parent) const
{
    // Checking against the page's own row count rejects rows past the end of a short last page.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) {
        return {};
    }
    return createIndex(row, column);
}

QVariant ProjectPageProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Column headers do not depend on the page, which may be empty.
    if (sourceModel() == nullptr) {
        return {};
    }
    return sourceModel()->headerData(section, orientation, role);
}

QModelIndex ProjectPageProxy::parent(const QModelIndex&) const
{
    return {};
}

int ProjectPageProxy::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || sourceModel() == nullptr) {
        return 0;
    }
    // On the last page of 25 rows at 10 per page, firstRow is 20 and this gives 5. The clamp keeps
    // the count between 0 and the page size.
    return std::clamp(sourceModel()->rowCount() - firstRow(), 0, m_rowsPerPage);
}

int ProjectPageProxy::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || sourceModel() == nullptr ? 0 : sourceModel()->columnCount();
}

QModelIndex ProjectPageProxy::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || sourceModel() == nullptr) {
        return {};
    }
    return sourceModel()->index(proxyIndex.row() + firstRow(), proxyIndex.column());
}

QModelIndex ProjectPageProxy::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid()) {
        return {};
    }
    const int row = sourceIndex.row() - firstRow();
    // Rows before or after the page map to nothing; index() also rejects rows past a short last
    // page.
    if (row < 0 || row >= m_rowsPerPage) {
        return {};
    }
    return index(row, sourceIndex.column());
}

} // namespace velmora
