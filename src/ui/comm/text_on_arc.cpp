/*
 * Draws the round result stamp. Its geometry comes from TextOnArcPainter's fixed constants, and
 * only the text, font family and the two colours come from ArcStyle. layoutText and starPoints are
 * pure functions of the text and the box size; paint uses them to place the characters and the
 * star. The widget builds a new painter from its style on every paint event. paint saves and
 * restores the QPainter state, so the caller's pen, brush and transform are kept.
 */
#include "ui/comm/text_on_arc.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

double radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

QList<TextOnArcPainter::Glyph> TextOnArcPainter::layoutText(const QString& text, const QSizeF& box)
{
    QList<Glyph> glyphs;
    const QPointF centre(box.width() / 2, box.height() / 2);
    // Characters, not UTF-16 units: a character outside the basic plane is one glyph.
    QStringList characters;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate with any unit after it makes one character of two units; a high
        // surrogate at the very end stays a character of its own.
        const qsizetype length = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        characters.append(text.mid(i, length));
        i += length - 1;
    }
    const auto count = static_cast<double>(characters.size());
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // The 180° sweep is split by the count, so the last character stops short of 335°: four
        // characters stand at 155°, 200°, 245° and 290°. An empty text gives no glyphs, and the
        // loop never divides by a zero count.
        const double angle = kStartAngle + static_cast<double>(i) * kSweepAngle / count;
        const QPointF point(centre.x() + kTextRadius * std::cos(radians(angle)),
                            centre.y() + kTextRadius * std::sin(radians(angle)));
        glyphs.append(Glyph{characters[i], point, angle});
    }
    return glyphs;
}

QList<QPointF> TextOnArcPainter::starPoints(const QSizeF& box)
{
    const QPointF centre(box.width() / 2, box.height() / 2);
    // In the 124 px box r is about 17.7 px, and the top point sits at (62, 44.3).
    const double r = box.width() / 7;
    QList<QPointF> points{QPointF(centre.x(), centre.y() - r)};
    for (int k = 1; k <= 5; ++k) {
        // Stepping 144° reaches every second corner of a pentagon, which draws the pentagram; k =
        // 5 gives 720° and lands back on the top point, closing the outline.
        points.append(
            QPointF(centre.x() + r * std::sin(radians(k * 144.0)), centre.y() - r * std::cos(radians(k * 144.0))));
    }
    return points;
}

void TextOnArcPainter::paint(QPainter& painter, const QSizeF& size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QPointF centre(size.width() / 2, size.height() / 2);

    // 1. Disc.
    QColor disc = m_style.arcColor;
    disc.setAlphaF(0.1F);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    // A radius of 60 in a 124 px box leaves 2 px at each edge, half of the ring's 4 px stroke,
    // which is centred on the circle.
    painter.drawEllipse(centre, kRadius, kRadius);

    // 2. Ring from 0° clockwise through 320°. Qt counts counter-clockwise, so the span is negative.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(m_style.arcColor, kStrokeWidth, Qt::SolidLine, Qt::FlatCap));
    const QRectF ring(centre.x() - kRadius, centre.y() - kRadius, 2 * kRadius, 2 * kRadius);
    // drawArc counts in sixteenths of a degree: −320 × 16 = −5120. The span starts at 3 o'clock,
    // so the gap is the last 40° before it.
    painter.drawArc(ring, 0, static_cast<int>(-kArcSweepAngle * 16));

    // 3. Characters, each upright along the circle with its top outwards.
    QFont font(m_style.fontFamily);
    font.setPixelSize(static_cast<int>(kFontSize));
    font.setWeight(QFont::DemiBold);
    painter.setFont(withVisibleWeight(font));
    painter.setPen(m_style.textColor);
    // Each character is centred in an 84 px wide, one-line-high box about its own point.
    const double boxWidth = 2 * kTextRadius;
    const double lineHeight = painter.fontMetrics().height();
    for (const Glyph& glyph : layoutText(m_style.text, size)) {
        painter.save();
        painter.translate(glyph.centre);
        // Rotating by angle + 90 turns the text's up direction (−90°) to the glyph's own angle,
        // pointing away from the centre.
        painter.rotate(glyph.angle + 90);
        painter.drawText(QRectF(-boxWidth / 2, -lineHeight / 2, boxWidth, lineHeight), Qt::AlignCenter,
                         glyph.character);
        painter.restore();
    }

    // 4. Star, its centre filled too.
    QPainterPath star;
    const QList<QPointF> points = starPoints(size);
    star.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i) {
        star.lineTo(points[i]);
    }
    star.closeSubpath();
    // The winding rule fills the inner pentagon too, which the odd-even rule would leave empty.
    star.setFillRule(Qt::WindingFill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_style.arcColor);
    painter.drawPath(star);
    painter.restore();
}

TextOnArcWidget::TextOnArcWidget(ArcStyle style, QWidget* parent) : QWidget(parent), m_style(std::move(style))
{
    setObjectName(QStringLiteral("textOnArc"));
    // The widget is fixed to the box size, because the painter's radii and font size are fixed
    // constants.
    setFixedSize(static_cast<int>(TextOnArcPainter::kBoxSize), static_cast<int>(TextOnArcPainter::kBoxSize));
}

void TextOnArcWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TextOnArcPainter(m_style).paint(painter, size());
}

} // namespace velmora
