/*
 * Checks TextOnArcPainter's glyph layout and star outline against exact numbers, and
 * TextOnArcWidget's painting by rendering it into a transparent image and sampling pixels. Text is
 * blue and the arc red, so pixel tests can tell characters from ring, disc and star. Expected
 * points come from onCircle around kCentre: radius 42 for character centres, 60 for the ring and
 * 124 / 7 for the star's points.
 */
#include <QImage>
#include <QPainter>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "ui/comm/text_on_arc.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Centre of all circles in widget coordinates; twice this is the 124 that the star radius is
// derived from.
constexpr double kCentre = 62;

// Degrees turn from +x toward +y; with y pointing down, 90° is straight down, 155° is lower left
// and 270° is the top.
QPointF onCircle(double radius, double degrees)
{
    const double rad = degrees * std::numbers::pi / 180.0;
    return {kCentre + radius * std::cos(rad), kCentre + radius * std::sin(rad)};
}

QImage render(const QString& text)
{
    ArcStyle style;
    style.text = text;
    style.textColor = QColor(0, 0, 255);
    style.arcColor = QColor(255, 0, 0);
    TextOnArcWidget widget(style);
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty RenderFlags skip the background, so untouched pixels keep the transparent fill with
    // alpha 0.
    widget.render(&image, {}, {}, QWidget::RenderFlags());
    return image;
}

// Text pixels (blue) within `radius` of `point`.
int bluePixelsNear(const QImage& image, const QPointF& point, int radius)
{
    int count = 0;
    for (int y = static_cast<int>(point.y()) - radius; y <= static_cast<int>(point.y()) + radius; ++y) {
        for (int x = static_cast<int>(point.x()) - radius; x <= static_cast<int>(point.x()) + radius; ++x) {
            if (!image.rect().contains(x, y)) {
                continue;
            }
            const QColor c = image.pixelColor(x, y);
            // Strongly blue, barely red and mostly opaque: a text pixel; faint antialiased edges
            // do not count.
            if (c.blue() > 140 && c.red() < 90 && c.alpha() > 140) {
                ++count;
            }
        }
    }
    return count;
}

TEST(TextOnArc, CharactersStandAtTheirAnglesOnTheInnerCircle)
{
    struct Row
    {
        QString text;
        QList<double> angles;
    };
    const Row rows[] = {
        {u"打包成功"_s, {155, 200, 245, 290}},
        {u"成"_s, {155}},
        {u"激活失败了"_s, {155, 191, 227, 263, 299}},
        {u""_s, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        const auto glyphs = TextOnArcPainter::layoutText(row.text);
        ASSERT_EQ(glyphs.size(), row.angles.size());
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            EXPECT_NEAR(glyphs[i].angle, row.angles[i], 1e-9);
            EXPECT_EQ(glyphs[i].character, row.text.mid(i, 1));
            // Every glyph centre lies on the circle of radius 42, checked to 1e-9.
            const QPointF expected = onCircle(42, row.angles[i]);
            EXPECT_NEAR(glyphs[i].centre.x(), expected.x(), 1e-9);
            EXPECT_NEAR(glyphs[i].centre.y(), expected.y(), 1e-9);
        }
    }
}

TEST(TextOnArc, FourCharactersArePaintedFromTheLowerLeftOverTheTop)
{
    const QImage image = render(u"打包成功"_s);
    for (const double angle : {155.0, 200.0, 245.0, 290.0}) {
        SCOPED_TRACE(angle);
        // More than 5 blue pixels in the 15 x 15 box around each character centre.
        EXPECT_GT(bluePixelsNear(image, onCircle(42, angle), 7), 5);
    }
    // Nothing in the lower right, where no character stands.
    for (const double angle : {20.0, 60.0, 100.0}) {
        SCOPED_TRACE(angle);
        EXPECT_EQ(bluePixelsNear(image, onCircle(42, angle), 7), 0);
    }
}

TEST(TextOnArc, EmptyTextPaintsDiscRingAndStarOnly)
{
    const QImage image = render(u""_s);
    // A radius of 62 around the centre covers the whole widget, so no blue anywhere.
    EXPECT_EQ(bluePixelsNear(image, QPointF(kCentre, kCentre), 62), 0);

    const auto strongRed = [&image](const QPointF& p) {
        const QColor c = image.pixelColor(p.toPoint());
        return c.red() > 200 && c.alpha() > 200;
    };
    // The ring runs clockwise from 0° to 320°: present at the bottom, the left and the top ...
    for (const double angle : {10.0, 90.0, 180.0, 270.0, 310.0}) {
        SCOPED_TRACE(angle);
        EXPECT_TRUE(strongRed(onCircle(60, angle)));
    }
    // ... and open between 320° and 360° (upper right), where only the faint disc shows.
    const QColor gap = image.pixelColor(onCircle(60, 340).toPoint());
    EXPECT_LT(gap.alpha(), 60);
    // The disc at 10 % inside the ring.
    const QColor disc = image.pixelColor(onCircle(30, 45).toPoint());
    EXPECT_GT(disc.alpha(), 10);
    EXPECT_LT(disc.alpha(), 50);
    // The star: filled at its centre and at its top point's inside, radius 124 / 7.
    EXPECT_TRUE(strongRed(QPointF(kCentre, kCentre)));
    // The star's top point is 124 / 7, about 17.7 px, above the centre; 3 px inside it is filled
    // and 3 px beyond it is empty.
    EXPECT_TRUE(strongRed(QPointF(kCentre, kCentre - 124.0 / 7 + 3)));
    EXPECT_FALSE(strongRed(QPointF(kCentre, kCentre - 124.0 / 7 - 3)));
}

TEST(TextOnArc, StarPointsFollowTheFivePointedPath)
{
    const QList<QPointF> points = TextOnArcPainter::starPoints();
    // Five points of the star plus a sixth that repeats the first to close the outline.
    ASSERT_EQ(points.size(), 6);
    const double r = 124.0 / 7;
    EXPECT_NEAR(points[0].x(), kCentre, 1e-9);
    EXPECT_NEAR(points[0].y(), kCentre - r, 1e-9);
    // k = 5 comes back to the top point, closing the outline.
    EXPECT_NEAR(points[5].x(), points[0].x(), 1e-9);
    EXPECT_NEAR(points[5].y(), points[0].y(), 1e-9);
    // Each point turns a further 144° clockwise from the top, x = c + r sin and y = c − r cos, so
    // the outline skips a vertex each time and draws a pentagram.
    EXPECT_NEAR(points[1].x(), kCentre + r * std::sin(144 * std::numbers::pi / 180), 1e-9);
    EXPECT_NEAR(points[1].y(), kCentre - r * std::cos(144 * std::numbers::pi / 180), 1e-9);
}

} // namespace
} // namespace velmora
