/*
 * Lays out an information panel: an icon on the left, then a column holding the fixed title and
 * the wrapping, selectable message, then an optional close button on the right. The frame's
 * background and border come from a style sheet keyed on its object name. message() reads the
 * label text back.
 */
#include "ui/env/expanded_info_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "ui/comm/glyphs.h"
#include "ui/theme/app_theme.h"

namespace velmora {

ExpandedInfoBar::ExpandedInfoBar(const QString& message, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent), m_message(new QLabel(message, this))
{
    setObjectName(QStringLiteral("expandedInfoBar"));
    setStyleSheet(QStringLiteral("QFrame#expandedInfoBar { background: #f3f8fd; border: 1px solid #d6e6f5; "
                                 "border-radius: 4px; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(glyphPixmap(Glyph::Info, QColor::fromRgba(0xFF0078D4), 20));
    // Top alignment keeps the icon beside the title when the message wraps over several lines.
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("提示"), this);
    title->setObjectName(QStringLiteral("expandedInfoBarTitle"));
    title->setFont(withVisibleWeight(appFont(16)));
    column->addWidget(title);
    m_message->setObjectName(QStringLiteral("expandedInfoBarMessage"));
    m_message->setFont(withVisibleWeight(appFont(15)));
    m_message->setWordWrap(true);
    // The message can be selected with the mouse, so its text can be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_message);
    row->addLayout(column, 1);

    // An empty std::function means no button; m_close then stays null, and closeButton() reports
    // that.
    if (onClose) {
        m_close = new QToolButton(this);
        m_close->setObjectName(QStringLiteral("expandedInfoBarClose"));
        m_close->setIcon(glyphIcon(Glyph::Dismiss, QColor::fromRgba(0xFF252423), 14));
        m_close->setAutoRaise(true);
        m_close->setCursor(Qt::PointingHandCursor);
        // The callback is moved into the lambda, so the button's connection keeps its own copy for
        // as long as the bar lives.
        connect(m_close, &QToolButton::clicked, this, [onClose = std::move(onClose)] { onClose(); });
        row->addWidget(m_close, 0, Qt::AlignTop);
    }
}

QString ExpandedInfoBar::message() const
{
    return m_message->text();
}

} // namespace velmora
