#pragma once

#include <QAbstractProxyModel>

namespace velmora {

// One page of a flat table model: the source rows [page × rowsPerPage, (page + 1) × rowsPerPage).
// Changing the page or the page size resets the proxy; data changes of rows on the page are passed
// on as they are, those of other rows are dropped. Main thread only.
class ProjectPageProxy final : public QAbstractProxyModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectPageProxy)

public:
    explicit ProjectPageProxy(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;

    // 0-based; clamped to the pages there are.
    int page() const { return m_page; }
    void setPage(int page);
    int rowsPerPage() const { return m_rowsPerPage; }
    // Keeps the page (clamped).
    void setRowsPerPage(int rows);
    // Source rows divided by rows per page, rounded up; 1 without rows.
    int pageCount() const;
    static int pageCountFor(int rows, int rowsPerPage);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

Q_SIGNALS:
    // The page, the page size or the number of pages changed.
    void pagingChanged();

private:
    int firstRow() const { return m_page * m_rowsPerPage; }
    int clampedPage(int page) const;
    void sourceReset();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);

    int m_page = 0;
    int m_rowsPerPage = 10;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace velmora
