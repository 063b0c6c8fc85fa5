/*
 * Draws the project page's line icons by hand and turns them into pixmaps and cached icons.
 * paintProjectGlyph sets up a GlyphGrid over the target rect with the colour and a 1.8 stroke,
 * then strokes each glyph in the 24-unit coordinates that the header describes. projectGlyphPixmap
 * runs that painter inside paintedPixmap at a given size and pixel ratio. projectGlyphIcon sits on
 * top of both and keeps one function-static hash of finished icons, shared by every caller, keyed
 * by glyph, colour and size.
 */
#include "ui/project_manager/project_glyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include "ui/comm/glyphs.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

// Draws an open V from left through the tip to right rather than a filled triangle, so arrowheads
// keep the same stroked look as the arcs they end.
void drawArrowHead(QPainter& p, QPointF tip, QPointF left, QPointF right)
{
    p.drawPolyline(QPolygonF{left, tip, right});
}

// The bin of "清空" and "删除"; the marks on its front differ.
void drawBin(QPainter& p)
{
    // Lid at y 6.5 with a handle above it; the body below narrows from 6..18 at the top to 7..17
    // at y 20.5 and leaves its front empty for the marks each caller adds.
    p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
    p.drawPolyline(QPolygonF{QPointF(9.5, 6.5), QPointF(9.5, 3.5), QPointF(14.5, 3.5), QPointF(14.5, 6.5)});
    p.drawPolyline(QPolygonF{QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)});
}

} // namespace

void paintProjectGlyph(QPainter& painter, ProjectGlyph glyph, const QRectF& rect, const QColor& color)
{
    // The grid object lives until the function returns, so every case below draws under it, and
    // all coordinates are on the 0..24 grid.
    const GlyphGrid grid(painter, rect, color, 1.8);
    QPainter& p = painter;
    switch (glyph) {
    case ProjectGlyph::Add:
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 3, 3);
        p.drawLine(QPointF(12, 8), QPointF(12, 16));
        p.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case ProjectGlyph::ClearAll:
        drawBin(p);
        p.drawLine(QPointF(10, 10), QPointF(14, 17));
        p.drawLine(QPointF(14, 10), QPointF(10, 17));
        break;
    case ProjectGlyph::Refresh:
        // Qt arc angles are in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at 30° and runs 300°, leaving a 60° gap on the right; the 30° point of this
        // 8-radius circle centred at (12, 12) is about (18.9, 8), where the arrowhead tip sits.
        p.drawArc(QRectF(4, 4, 16, 16), 30 * 16, 300 * 16);
        drawArrowHead(p, QPointF(19, 8), QPointF(15, 8.5), QPointF(19.5, 4));
        break;
    case ProjectGlyph::Pulse:
        p.drawPolyline(QPolygonF{QPointF(2.5, 12), QPointF(7, 12), QPointF(9.5, 5), QPointF(14, 19), QPointF(16.5, 12),
                                 QPointF(21.5, 12)});
        break;
    case ProjectGlyph::Queue:
        // Three list rows at y 6, 12 and 18, each a dot at x 5 followed by a line from x 9 to 20.
        for (const double y : {6.0, 12.0, 18.0}) {
            p.drawEllipse(QPointF(5, y), 1.2, 1.2);
            p.drawLine(QPointF(9, y), QPointF(20, y));
        }
        break;
    // Braces give the QPainterPath its own scope; a declaration cannot otherwise sit between case
    // labels.
    case ProjectGlyph::Activate: {
        QPainterPath bolt;
        bolt.moveTo(13.5, 2.5);
        bolt.lineTo(5.5, 13.5);
        bolt.lineTo(11.5, 13.5);
        bolt.lineTo(10.5, 21.5);
        bolt.lineTo(18.5, 10.5);
        bolt.lineTo(12.5, 10.5);
        bolt.closeSubpath();
        p.drawPath(bolt);
        break;
    }
    case ProjectGlyph::History:
        // A negative span runs clockwise: 310° starting from 200°.
        p.drawArc(QRectF(3.5, 3.5, 17, 17), 200 * 16, -310 * 16);
        drawArrowHead(p, QPointF(4.2, 9), QPointF(3, 5), QPointF(7.6, 8.6));
        p.drawPolyline(QPolygonF{QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)});
        break;
    case ProjectGlyph::Reset:
        // The arc starts at the top of the rect (12, 5) and runs 250° clockwise; the next line
        // carries that top point left to the arrowhead at (5, 5).
        p.drawArc(QRectF(4, 5, 16, 15), 90 * 16, -250 * 16);
        p.drawLine(QPointF(12, 5), QPointF(6, 5));
        drawArrowHead(p, QPointF(5, 5), QPointF(8.5, 2), QPointF(8.5, 8));
        break;
    case ProjectGlyph::Package:
        // Hexagonal outline of the box; the next lines draw the top edges meeting at (12, 11.5),
        // the front edge and one strap.
        p.drawPolygon(QPolygonF{QPointF(12, 2.5), QPointF(20.5, 7), QPointF(20.5, 17), QPointF(12, 21.5),
                                QPointF(3.5, 17), QPointF(3.5, 7)});
        p.drawPolyline(QPolygonF{QPointF(3.5, 7), QPointF(12, 11.5), QPointF(20.5, 7)});
        p.drawLine(QPointF(12, 11.5), QPointF(12, 21.5));
        p.drawLine(QPointF(7.75, 4.75), QPointF(16.25, 9.25));
        break;
    case ProjectGlyph::Edit:
        p.drawPolygon(
            QPolygonF{QPointF(15.5, 4), QPointF(20, 8.5), QPointF(8.5, 20), QPointF(4, 20), QPointF(4, 15.5)});
        p.drawLine(QPointF(13, 6.5), QPointF(17.5, 11));
        break;
    case ProjectGlyph::Delete:
        drawBin(p);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    // The state symbols first fill a badge in the given colour, then mark it.
    case ProjectGlyph::NotActivated:
        drawBadge(p, color);
        drawBadgeCross(p, 2.4);
        break;
    case ProjectGlyph::Waiting:
        drawBadge(p, color);
        // The pen turns white for the rest of this case so the mark shows on the coloured badge;
        // it replaces the grid's pen set up above.
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(12, 6.5), QPointF(12, 12), QPointF(16, 14.5)});
        break;
    case ProjectGlyph::Activated:
        drawBadge(p, color);
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(7.5, 12.5), QPointF(10.8, 15.5), QPointF(16.5, 8.5)});
        break;
    }
}

QPixmap projectGlyphPixmap(ProjectGlyph glyph, const QColor& color, int size, qreal devicePixelRatio)
{
    // The lambda captures glyph and colour by reference, so it has to run before this function
    // returns.
    return paintedPixmap(size, devicePixelRatio, [&](QPainter& painter, const QRectF& rect) {
        paintProjectGlyph(painter, glyph, rect, color);
    });
}

QIcon projectGlyphIcon(ProjectGlyph glyph, const QColor& color, int size)
{
    // Every row of the table asks for the same few icons; draw each once.
    static QHash<QString, QIcon> drawn;
    // The key holds glyph number, full ARGB value and size, so the same colour at another alpha
    // gets its own entry; e.g. glyph 2 in opaque black at 24 px gives "2/4278190080/24".
    const QString key = u"%1/%2/%3"_s.arg(static_cast<int>(glyph)).arg(color.rgba()).arg(size);
    const auto found = drawn.constFind(key);
    if (found != drawn.cend()) {
        return *found;
    }
    // Icons are always drawn with the pixmap's default ratio of 2.0; the hash keeps them for the
    // rest of the program.
    const QIcon icon(projectGlyphPixmap(glyph, color, size));
    drawn.insert(key, icon);
    return icon;
}

} // namespace velmora
