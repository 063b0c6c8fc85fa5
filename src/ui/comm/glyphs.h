#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>
#include <functional>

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

// What every icon set of the application shares. An icon is drawn on a 24 × 24 grid scaled to its
// rect; this sets the painter up for that (antialiased, a round line pen of penWidth in color, no
// brush) and gives it back as it was when it goes.
class GlyphGrid final
{
public:
    GlyphGrid(QPainter& painter, const QRectF& rect, const QColor& color, qreal penWidth);
    ~GlyphGrid();
    GlyphGrid(const GlyphGrid&) = delete;
    GlyphGrid& operator=(const GlyphGrid&) = delete;

private:
    QPainter& m_painter;
};

// The round badge of the state icons, filled with color, for a white mark drawn over it.
void drawBadge(QPainter& painter, const QColor& color);
// A white cross of lines penWidth wide over a badge.
void drawBadgeCross(QPainter& painter, qreal penWidth);

// A transparent size × size pixmap (in device-independent pixels) that paint draws into.
QPixmap paintedPixmap(int size, qreal devicePixelRatio, const std::function<void(QPainter&, const QRectF&)>& paint);

} // namespace velmora
