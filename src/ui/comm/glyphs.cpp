/*
 * Draws the application's vector line icons on a 24 × 24 grid and turns them into pixmaps and
 * icons. paintGlyph opens a GlyphGrid, which saves the painter, maps the grid onto the target rect
 * and sets a round pen. Each glyph then draws in grid units. When paintGlyph returns, the
 * GlyphGrid restores the painter, so pens, brushes and fonts a glyph sets do not reach the caller.
 * glyphPixmap and glyphIcon wrap paintGlyph through paintedPixmap, which supplies a transparent
 * high-density pixmap.
 */
#include "ui/comm/glyphs.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

namespace velmora {

namespace {

// Draws a hub circle and a closed eight-tooth outline around the grid centre (12, 12). The 16
// positions i·π/8 alternate between radius 9 (even i, a tooth) and radius 7 (odd i, a gap), and
// each position adds two points 0.16 rad either side of it. For i = 0 these are about (20.88,
// 10.57) and (20.88, 13.43), the flat tip of the first tooth.
void drawGear(QPainter& p)
{
    p.drawEllipse(QPointF(12, 12), 3.0, 3.0);
    QPainterPath outline;
    constexpr int kTeeth = 8;
    for (int i = 0; i < kTeeth * 2; ++i) {
        const double angle = (i * std::numbers::pi) / kTeeth;
        for (const double step : {-0.16, 0.16}) {
            const double radius = (i % 2 == 0) ? 9.0 : 7.0;
            const QPointF point(12 + radius * std::cos(angle + step), 12 + radius * std::sin(angle + step));
            // The first of the 32 points starts the path and the rest join it; closeSubpath then
            // links the last gap back to the first tooth.
            if (outline.elementCount() == 0) {
                outline.moveTo(point);
            } else {
                outline.lineTo(point);
            }
        }
    }
    outline.closeSubpath();
    p.drawPath(outline);
}

// The pixel size is in grid units, so it grows with the icon under the GlyphGrid scale: 14 of 24
// units is about 28 px in a 48 px rect. The changed font and pen last until the GlyphGrid restores
// the painter.
void drawCentredText(QPainter& p, const QString& text, const QColor& color)
{
    QFont font = p.font();
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, text);
}

} // namespace

GlyphGrid::GlyphGrid(QPainter& painter, const QRectF& rect, const QColor& color, qreal penWidth) : m_painter(painter)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    // Coordinates and pen width are both in grid units: a 48 × 48 rect scales by 2, so a pen width
    // of 1.7 draws 3.4 px wide.
    painter.scale(rect.width() / 24.0, rect.height() / 24.0);
    painter.setPen(QPen(color, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

GlyphGrid::~GlyphGrid()
{
    m_painter.restore();
}

void drawBadge(QPainter& painter, const QColor& color)
{
    // The brush stays set after this returns, so later fills use color until the GlyphGrid
    // restores the painter; the outline keeps the current pen.
    painter.setBrush(color);
    painter.drawEllipse(QPointF(12, 12), 9.5, 9.5);
}

void drawBadgeCross(QPainter& painter, qreal penWidth)
{
    painter.setPen(QPen(Qt::white, penWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    painter.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

QPixmap paintedPixmap(int size, qreal devicePixelRatio, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    // The backing store has size × devicePixelRatio pixels (24 at 2.0 gives 48 × 48), while the
    // ratio makes it report 24 × 24, so paint works in logical units. The fill is needed because a
    // new QPixmap's contents are undefined.
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(painter, QRectF(0, 0, size, size));
    return pixmap;
}

void paintGlyph(QPainter& painter, Glyph glyph, const QRectF& rect, const QColor& color)
{
    // It is held by name so it lives to the end of the switch; its destructor then restores the
    // painter.
    const GlyphGrid grid(painter, rect, color, 1.7);
    QPainter& p = painter;
    switch (glyph) {
    case Glyph::Home: {
        p.drawPolyline(QPolygonF{QPointF(3, 11.5), QPointF(12, 3.5), QPointF(21, 11.5)});
        p.drawPolyline(QPolygonF{QPointF(5.5, 9.5), QPointF(5.5, 20.5), QPointF(18.5, 20.5), QPointF(18.5, 9.5)});
        p.drawRoundedRect(QRectF(10, 14, 4, 6.5), 1, 1);
        break;
    }
    case Glyph::Settings:
        drawGear(p);
        break;
    case Glyph::Projects:
        p.drawRoundedRect(QRectF(3.5, 4, 17, 16), 2.5, 2.5);
        p.drawLine(QPointF(3.5, 9.5), QPointF(20.5, 9.5));
        p.drawLine(QPointF(3.5, 14.8), QPointF(20.5, 14.8));
        p.drawLine(QPointF(9, 9.5), QPointF(9, 20));
        break;
    case Glyph::Workshop:
        p.drawRoundedRect(QRectF(3, 8, 18, 12.5), 2, 2);
        p.drawPolyline(QPolygonF{QPointF(9, 8), QPointF(9, 5), QPointF(15, 5), QPointF(15, 8)});
        p.drawLine(QPointF(3, 13.5), QPointF(21, 13.5));
        p.drawLine(QPointF(12, 12), QPointF(12, 15));
        break;
    case Glyph::Download:
        p.drawLine(QPointF(12, 3.5), QPointF(12, 15));
        p.drawPolyline(QPolygonF{QPointF(7.5, 10.5), QPointF(12, 15), QPointF(16.5, 10.5)});
        p.drawPolyline(QPolygonF{QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)});
        break;
    case Glyph::Search:
        p.drawEllipse(QPointF(10, 10), 6, 6);
        p.drawLine(QPointF(14.5, 14.5), QPointF(20, 20));
        break;
    case Glyph::Message: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3, 4, 18, 13), 3.5, 3.5);
        QPainterPath tail;
        tail.moveTo(7.5, 16);
        tail.lineTo(7, 21);
        tail.lineTo(12.5, 16);
        tail.closeSubpath();
        // Bubble and tail are united first so their shared edge is not stroked across the filled
        // shape. The three dots are then white fills with no outline.
        p.setBrush(color);
        p.drawPath(bubble.united(tail));
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        for (const double x : {8.0, 12.0, 16.0}) {
            p.drawEllipse(QPointF(x, 10.5), 1.3, 1.3);
        }
        break;
    }
    case Glyph::Warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 2.8);
        triangle.lineTo(22, 20.5);
        triangle.lineTo(2, 20.5);
        triangle.closeSubpath();
        p.setBrush(color);
        p.drawPath(triangle);
        // The round cap makes drawPoint show as a round dot, the foot of the exclamation mark.
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(12, 9), QPointF(12, 14));
        p.drawPoint(QPointF(12, 17.3));
        break;
    }
    case Glyph::Help:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        drawCentredText(p, QStringLiteral("?"), color);
        break;
    case Glyph::Info:
        drawBadge(p, color);
        drawCentredText(p, QStringLiteral("i"), Qt::white);
        break;
    case Glyph::Success:
        drawBadge(p, color);
        p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(7.5, 12.3), QPointF(10.8, 15.5), QPointF(16.5, 9)});
        break;
    case Glyph::Error:
        drawBadge(p, color);
        drawBadgeCross(p, 2.0);
        break;
    case Glyph::Dismiss:
        // The window-control glyphs use a thinner 1.2 pen instead of the grid's 1.7.
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        break;
    case Glyph::Minimize:
        p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 12), QPointF(17, 12));
        break;
    case Glyph::Maximize:
        p.setPen(QPen(color, 1.2));
        p.drawRoundedRect(QRectF(7, 7, 10, 10), 1.2, 1.2);
        break;
    case Glyph::Restore:
        p.setPen(QPen(color, 1.2));
        p.drawRoundedRect(QRectF(7, 9, 8, 8), 1.2, 1.2);
        // Only the visible part of the rear square is drawn, from the front square's top edge
        // round to its right edge.
        p.drawPolyline(QPolygonF{QPointF(9, 9), QPointF(9, 7), QPointF(17, 7), QPointF(17, 15), QPointF(15, 15)});
        break;
    }
}

QPixmap glyphPixmap(Glyph glyph, const QColor& color, int size, qreal devicePixelRatio)
{
    // The lambda captures by reference; paintedPixmap calls it before returning, while glyph and
    // color are still alive.
    return paintedPixmap(size, devicePixelRatio,
                         [&](QPainter& painter, const QRectF& rect) { paintGlyph(painter, glyph, rect, color); });
}

QIcon glyphIcon(Glyph glyph, const QColor& color, int size)
{
    // This uses glyphPixmap's default ratio of 2.0, so a 24-unit icon holds a 48 × 48 pixel image.
    return QIcon(glyphPixmap(glyph, color, size));
}

} // namespace velmora
