#pragma once

#include <QBrush>
#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace velmora {

// The two vertical gradients the pages and cards share, top colour first.
inline constexpr QRgb kMainPanelTop = 0xFFE7F9F6;
inline constexpr QRgb kMainPanelBottom = 0xFFFAE9F9;
inline constexpr QRgb kCardTop = 0xFFE5EFFC;
inline constexpr QRgb kCardBottom = 0xFFADCCEF;

// Background of the home, environment, project manager and workshop pages and of form text boxes.
QLinearGradient mainPanelGradient(const QRectF& rect);
// Background of cards and of the toast card.
QLinearGradient cardGradient(const QRectF& rect);

// The same gradients as style-sheet values, for widgets styled through sheets.
QString mainPanelGradientCss();
QString cardGradientCss();

} // namespace velmora
