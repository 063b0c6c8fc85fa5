#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "ui/comm/glyphs.h"

class QWidget;

namespace velmora {

class AppModels;

// Makes a page the first time its route is shown. The page gets its models from `models`; the frame
// takes ownership of the returned widget.
using PageFactory = std::function<QWidget*(AppModels& models)>;

// One branch of the navigation: its path (the item's key), the title and icon of its pane item, and
// the factory of its page.
struct PageRoute
{
    QString path;
    QString title;
    Glyph icon = Glyph::Home;
    PageFactory factory;
};

// The ordered branches of the frame. Pages are registered by path; registering a path again
// replaces its factory and keeps its place.
class RouteTable final
{
public:
    void registerPage(const QString& path, const QString& title, Glyph icon, PageFactory factory);
    void registerPage(const QString& path, PageFactory factory);

    const QList<PageRoute>& branches() const { return m_branches; }
    std::optional<qsizetype> indexOf(const QString& path) const;

private:
    QList<PageRoute> m_branches;
};

} // namespace velmora
