/*
 * Builds the help icon as a QLabel holding an 18 px help glyph. The label has a 10 px left margin,
 * the message as its tooltip and the what's-this cursor. The parent passed in owns it.
 */
#include "ui/comm/tool_tip_icon.h"

#include <QLabel>

#include "ui/comm/glyphs.h"

namespace velmora {

QWidget* toolTipIcon(const QColor& color, const QString& message, QWidget* parent)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QStringLiteral("toolTipIcon"));
    icon->setPixmap(glyphPixmap(Glyph::Help, color, 18));
    icon->setContentsMargins(10, 0, 0, 0);
    icon->setToolTip(message);
    icon->setCursor(Qt::WhatsThisCursor);
    return icon;
}

} // namespace velmora
