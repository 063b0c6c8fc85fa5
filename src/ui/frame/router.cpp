/*
 * The router moves only to registered paths; the free functions turn the route table into pane
 * items and map a location back to an item index.
 */
#include "ui/frame/router.h"

namespace velmora {

Router::Router(RouteTable routes, QObject* parent)
    : QObject(parent), m_routes(std::move(routes)), m_location(QStringLiteral("/"))
{}

void Router::go(const QString& path)
{
    if (!m_routes.indexOf(path)) {
        return;
    }
    m_location = path;
    Q_EMIT locationChanged(m_location);
}

QList<NavItem> originalItems(const RouteTable& routes)
{
    QList<NavItem> items;
    for (const PageRoute& route : routes.branches()) {
        items.append(NavItem{route.title, route.path});
    }
    return items;
}

int calculateSelectedIndex(const QList<NavItem>& items, const QString& location)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Empty keys never match, so an empty location never selects an item whose path is empty.
        if (!items[i].key.isEmpty() && items[i].key == location) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

} // namespace velmora
