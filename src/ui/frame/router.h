#pragma once

#include <QObject>
#include <QString>

#include "ui/frame/route_table.h"

namespace velmora {

// The navigation shell: the route table and the current location. Starts at "/".
class Router final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Router)

public:
    explicit Router(RouteTable routes, QObject* parent = nullptr);

    const RouteTable& routes() const { return m_routes; }
    QString location() const { return m_location; }
    // Shows the branch of `path`; a path that is no branch is ignored.
    void go(const QString& path);

Q_SIGNALS:
    void locationChanged(const QString& location);

private:
    RouteTable m_routes;
    QString m_location;
};

// The navigation items (title and path as key), in pane order.
struct NavItem
{
    QString title;
    QString key;
};
QList<NavItem> originalItems(const RouteTable& routes);

// The index of the pane item to mark for `location`: the first item whose key equals it, else 0.
int calculateSelectedIndex(const QList<NavItem>& items, const QString& location);

} // namespace velmora
