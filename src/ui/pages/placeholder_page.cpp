/*
 * Shows a centred title with a grey note below it, saying the module is not in the current
 * version, over the main panel gradient.
 */
#include "ui/pages/placeholder_page.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

PlaceholderPage::PlaceholderPage(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    // With stretch 1 above and 2 below, the title and note sit about one third of the way down.
    column->addStretch(1);
    auto* heading = new QLabel(title, this);
    heading->setFont(appFont(28));
    heading->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(QStringLiteral("该模块尚未包含在当前版本中"), this);
    note->setObjectName(QStringLiteral("placeholderNote"));
    note->setFont(appFont(18, QFont::Normal));
    note->setStyleSheet(QStringLiteral("color: #5a5a5a;"));
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    column->addWidget(note);
    column->addStretch(2);
}

void PlaceholderPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The same gradient as the other main pages, so the placeholder blends in.
    painter.fillRect(rect(), mainPanelGradient(rect()));
}

} // namespace velmora
