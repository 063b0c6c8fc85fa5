/*
 * Builds the shared look of the environment page's views. It turns a QColor into a style-sheet
 * colour string and embeds that string in the style sheets of two push-button factories. It also
 * draws two small icons with QPainter into a double-resolution pixmap. The buttons are created
 * under the caller's parent, so Qt's parent rule decides who deletes them; the icons are returned
 * by value.
 */
#include "ui/env/env_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>

#include "ui/theme/app_theme.h"

namespace velmora {

namespace EnvStyle {

// Gives the rgba() form that Qt style sheets accept, with alpha written as a fraction to three
// decimals: an opaque colour gives "rgba(r, g, b, 1.000)", and alpha 128 gives 0.502.
QString css(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Only the idle colour is passed in; the hover and pressed shades come from it, through
// QColor::lighter(112) (value raised by 12 %) and darker(115) (value divided by 1.15).
QPushButton* filledButton(const QString& text, int pixelSize, const QColor& accent, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(withVisibleWeight(appFont(pixelSize)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 5px; padding: 6px 14px; }"
                                         "QPushButton:hover { background: %2; }"
                                         "QPushButton:pressed { background: %3; }")
                              .arg(css(accent), css(accent.lighter(112)), css(accent.darker(115))));
    return button;
}

// Fixed colours, with no accent and no pressed state; only hover changes the background.
QPushButton* plainButton(const QString& text, int pixelSize, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(withVisibleWeight(appFont(pixelSize)));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #201f1e; border: 1px solid #d2d0ce; "
                                         "border-radius: 5px; padding: 6px 14px; }"
                                         "QPushButton:hover { background: #f3f2f1; }"));
    return button;
}

namespace {

// Paints through `paint` onto a pixmap twice `size` on each side, with a device pixel ratio of 2.
// The icon therefore measures `size` logical pixels and stays sharp on high-density screens. The
// transparent fill leaves only the strokes visible.
QIcon paintedIcon(int size, const std::function<void(QPainter&, qreal)>& paint)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Because of the pixel ratio, the callback draws in logical units, with `size` as the side
    // length.
    paint(painter, size);
    return QIcon(pixmap);
}

} // namespace

// Two round-capped strokes cross at the centre, each running from 20 % to 80 % of the side; the
// pen is a ninth of the side, so an 18 px icon gets a 2 px stroke.
QIcon plusIcon(const QColor& color, int size)
{
    return paintedIcon(size, [color](QPainter& painter, qreal s) {
        painter.setPen(QPen(color, s / 9.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(s / 2, s * 0.2), QPointF(s / 2, s * 0.8));
        painter.drawLine(QPointF(s * 0.2, s / 2), QPointF(s * 0.8, s / 2));
    });
}

// The back panel with its tab is one open subpath, and the front flap is a second subpath drawn
// over it; the pen is a fourteenth of the side.
QIcon folderIcon(const QColor& color, int size)
{
    return paintedIcon(size, [color](QPainter& painter, qreal s) {
        painter.setPen(QPen(color, s / 14.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        path.moveTo(s * 0.12, s * 0.78);
        path.lineTo(s * 0.12, s * 0.25);
        path.lineTo(s * 0.4, s * 0.25);
        path.lineTo(s * 0.48, s * 0.34);
        path.lineTo(s * 0.82, s * 0.34);
        path.lineTo(s * 0.82, s * 0.46);
        // Starts the front flap at the back panel's bottom-left corner, so the two parts meet
        // there.
        path.moveTo(s * 0.12, s * 0.78);
        path.lineTo(s * 0.26, s * 0.46);
        path.lineTo(s * 0.92, s * 0.46);
        path.lineTo(s * 0.78, s * 0.78);
        // Closes only the flap, from (0.78, 0.78) back to (0.12, 0.78), which draws the folder's
        // bottom edge.
        path.closeSubpath();
        painter.drawPath(path);
    });
}

} // namespace EnvStyle

} // namespace velmora
