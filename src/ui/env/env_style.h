#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

class QPushButton;
class QWidget;

namespace velmora {

// The buttons and colours the environment page's views share.
namespace EnvStyle {

inline constexpr QRgb kRed = 0xFFE81123;
inline constexpr QRgb kGrey = 0xFF252423;
inline constexpr QRgb kBlue = 0xFF0078D4;

QString css(const QColor& color);
// A button filled with the accent colour, white semi-bold text at `pixelSize`.
QPushButton* filledButton(const QString& text, int pixelSize, const QColor& accent, QWidget* parent = nullptr);
// A plain button with semi-bold text at `pixelSize`.
QPushButton* plainButton(const QString& text, int pixelSize, QWidget* parent = nullptr);
// A plus sign for "add" buttons, in `color`.
QIcon plusIcon(const QColor& color, int size);
// An open folder for "change path" buttons, in `color`.
QIcon folderIcon(const QColor& color, int size);

} // namespace EnvStyle

} // namespace velmora
