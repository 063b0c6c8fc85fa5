#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace velmora {

// The line icons of the project manager page, drawn on a 24 × 24 grid like the shared glyphs.
enum class ProjectGlyph
{
    Add,
    ClearAll,
    Refresh,
    Pulse,
    Queue,
    Activate,
    History,
    Reset,
    Package,
    Edit,
    Delete,
    // The state symbols.
    NotActivated,
    Waiting,
    Activated,
};

void paintProjectGlyph(QPainter& painter, ProjectGlyph glyph, const QRectF& rect, const QColor& color);
QPixmap projectGlyphPixmap(ProjectGlyph glyph, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon projectGlyphIcon(ProjectGlyph glyph, const QColor& color, int size = 24);

} // namespace velmora
