/*
 * Keeps branches in order of first registration; both registerPage overloads find an existing path
 * by a linear scan in indexOf.
 */
#include "ui/frame/route_table.h"

namespace velmora {

void RouteTable::registerPage(const QString& path, const QString& title, Glyph icon, PageFactory factory)
{
    // A known path gets new title, icon and factory in place, keeping its pane position.
    if (const auto index = indexOf(path)) {
        m_branches[*index] = PageRoute{path, title, icon, std::move(factory)};
        return;
    }
    m_branches.append(PageRoute{path, title, icon, std::move(factory)});
}

void RouteTable::registerPage(const QString& path, PageFactory factory)
{
    // Only swaps the factory of an existing path; an unknown path is ignored.
    if (const auto index = indexOf(path)) {
        m_branches[*index].factory = std::move(factory);
    }
}

std::optional<qsizetype> RouteTable::indexOf(const QString& path) const
{
    for (qsizetype i = 0; i < m_branches.size(); ++i) {
        if (m_branches[i].path == path) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace velmora
