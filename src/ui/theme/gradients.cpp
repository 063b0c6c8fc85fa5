/*
 * Turns the four shared colour constants into the two vertical gradients. Each comes either as a
 * QLinearGradient laid over a given rectangle or as a style-sheet qlineargradient string.
 */
#include "ui/theme/gradients.h"

#include <QString>

namespace velmora {

namespace {

QLinearGradient vertical(const QRectF& rect, QRgb top, QRgb bottom)
{
    // Running from the top-left to the bottom-left corner makes the gradient purely vertical,
    // stretched over the rectangle's height.
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, QColor::fromRgba(top));
    gradient.setColorAt(1.0, QColor::fromRgba(bottom));
    return gradient;
}

QString verticalCss(QRgb top, QRgb bottom)
{
    // HexArgb names keep each colour's alpha in the style-sheet value.
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(QColor::fromRgba(top).name(QColor::HexArgb), QColor::fromRgba(bottom).name(QColor::HexArgb));
}

} // namespace

QLinearGradient mainPanelGradient(const QRectF& rect)
{
    return vertical(rect, kMainPanelTop, kMainPanelBottom);
}

QLinearGradient cardGradient(const QRectF& rect)
{
    return vertical(rect, kCardTop, kCardBottom);
}

QString mainPanelGradientCss()
{
    return verticalCss(kMainPanelTop, kMainPanelBottom);
}

QString cardGradientCss()
{
    return verticalCss(kCardTop, kCardBottom);
}

} // namespace velmora
