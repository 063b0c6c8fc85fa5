/*
 * Builds a collapsible section from a painted header bar and a body widget. build lays out the
 * header (chevron plus a caller row) and the body, then filters the header's mouse releases. A
 * left click inside the header calls toggle. setExpanded shows or hides the body, repaints the
 * chevron and emits expandedChanged. The chevron reads the expander's m_expanded through a
 * reference, so that flag is the single state both share.
 */
#include "ui/comm/expander.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

constexpr int kHeaderHeight = 44;

// The header's chevron: points right while closed and down while open.
class Chevron final : public QWidget
{
public:
    // Holds a reference to the owner's flag, which stays valid because the chevron is a child
    // destroyed with its owner.
    Chevron(const bool& open, QWidget* parent) : QWidget(parent), m_open(open) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath path;
        if (m_open) {
            path.moveTo(3.5, 5.5);
            path.lineTo(8, 10.5);
            path.lineTo(12.5, 5.5);
        } else {
            path.moveTo(5.5, 3.5);
            path.lineTo(10.5, 8);
            path.lineTo(5.5, 12.5);
        }
        painter.drawPath(path);
    }

private:
    const bool& m_open;
};

// The header bar: its colour under a light frame, rounded at the top.
class HeaderBar final : public QWidget
{
public:
    HeaderBar(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color)
    {
        setObjectName(QStringLiteral("expanderHeader"));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kHeaderHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(area, 4, 4);
        // A translucent white layer goes under the header colour, so a translucent colour appears
        // lightened.
        painter.fillPath(path, QColor(255, 255, 255, 150));
        painter.fillPath(path, m_color);
        painter.setPen(QColor(0, 0, 0, 28));
        painter.drawPath(path);
    }

private:
    QColor m_color;
};

} // namespace

Expander::Expander(const QString& title, const QFont& titleFont, const QColor& headerColor, bool expanded,
                   QWidget* parent)
    : QWidget(parent), m_expanded(expanded)
{
    build(headerColor);
    auto* label = new QLabel(title, m_header);
    label->setObjectName(QStringLiteral("expanderTitle"));
    label->setFont(titleFont);
    label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    m_headerRow->addWidget(label);
    m_headerRow->addStretch(1);
}

Expander::Expander(const QColor& headerColor, bool expanded, QWidget* parent) : QWidget(parent), m_expanded(expanded)
{
    build(headerColor);
}

void Expander::build(const QColor& headerColor)
{
    setObjectName(QStringLiteral("expander"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new HeaderBar(headerColor, this);
    auto* headerLayout = new QHBoxLayout(m_header);
    headerLayout->setContentsMargins(12, 6, 12, 6);
    headerLayout->setSpacing(10);
    // The chevron is given m_expanded by reference, so it reads the current state on each paint.
    m_chevron = new Chevron(m_expanded, m_header);
    headerLayout->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_headerRow = new QHBoxLayout();
    m_headerRow->setSpacing(0);
    headerLayout->addLayout(m_headerRow, 1);
    // Header clicks arrive through this filter, not through a header subclass handler.
    m_header->installEventFilter(this);
    column->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("expanderBody"));
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(0, 6, 0, 0);
    m_bodyColumn->setSpacing(0);
    // The body starts visible or hidden to match the initial state.
    m_body->setVisible(m_expanded);
    column->addWidget(m_body);
}

void Expander::setContent(QWidget* content)
{
    if (m_content != nullptr) {
        // The old content is scheduled for deletion, not deleted at once, so code still using it
        // during this event is not left with a dangling pointer.
        m_content->deleteLater();
    }
    m_content = content;
    if (content != nullptr) {
        content->setParent(m_body);
        m_bodyColumn->addWidget(content);
    }
}

void Expander::setContentMargin(int margin)
{
    m_bodyColumn->setContentsMargins(margin, margin, margin, margin);
}

void Expander::setExpanded(bool expanded)
{
    // Repeating the current state does nothing and emits no signal.
    if (expanded == m_expanded) {
        return;
    }
    m_expanded = expanded;
    m_body->setVisible(expanded);
    // The chevron needs an explicit repaint because it only reads the flag.
    m_chevron->update();
    Q_EMIT expandedChanged(expanded);
}

bool Expander::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The release must land inside the header, so pressing and dragging out does not toggle.
        if (mouse->button() == Qt::LeftButton && m_header->rect().contains(mouse->position().toPoint())) {
            toggle();
            // The click is consumed here and does not reach the header.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmora
