#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

namespace velmora {

// The application's small line icons, drawn as vectors so they stay sharp at every scale.
enum class Glyph
{
    Home,
    Settings,
    Projects,
    Workshop,
    Download,
    Search,
    Message,
    Warning,
    Help,
    Info,
    Success,
    Error,
    Dismiss,
    Minimize,
    Maximize,
    Restore,
};

// Paints `glyph` into `rect` (drawn on a 24 × 24 grid scaled to the rect) in `color`.
void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color);
QPixmap glyphPixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon glyphIcon(Glyph glyph, const QColor& color, int size = 24);

} // namespace velmora
