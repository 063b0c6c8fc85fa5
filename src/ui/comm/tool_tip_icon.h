#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace velmora {

// A small help icon in `color`, 10 px from what precedes it, that shows `message` in a tooltip
// while the pointer rests on it.
QWidget* toolTipIcon(const QColor& color, const QString& message, QWidget* parent = nullptr);

// The help icon's blue.
inline const QColor kHelpBlue = QColor::fromRgba(0xFF0078D4);

} // namespace velmora
