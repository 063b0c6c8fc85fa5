/*
 * Builds the frame's title bar: a DragArea with the workspace title takes all spare width,
 * followed by the network badges and the caption buttons. DragArea moves the window in one of two
 * ways. It can hand the drag to the window system, or it can track the pointer's offset itself
 * from press through move to release. A double click on it toggles maximised. TitleBar paints the
 * theme's pane colour behind everything and exposes the title text and the buttons.
 */
#include "ui/frame/title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "ui/comm/network_state_widget.h"
#include "ui/frame/window_buttons.h"
#include "ui/theme/app_theme.h"

namespace velmora {

DragArea::DragArea(QWidget* parent) : QLabel(parent) {}

void DragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    QWindow* handle = window()->windowHandle();
    // A maximised window is never dragged. When startSystemMove succeeds, the window system does
    // the move, and no manual state is kept.
    if (handle != nullptr && !window()->isMaximized() && handle->startSystemMove()) {
        return;
    }
    // Manual fallback, armed only for a window that is not maximised.
    m_dragging = !window()->isMaximized();
    // Pointer position relative to the frame's corner. Example: a press at (500,20) with the frame
    // at (300,0) gives (200,20), so a move to (600,40) puts the frame at (400,20).
    m_grabOffset = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void DragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        window()->move(event->globalPosition().toPoint() - m_grabOffset);
        return;
    }
    QLabel::mouseMoveEvent(event);
}

void DragArea::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QLabel::mouseReleaseEvent(event);
}

void DragArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        window()->isMaximized() ? window()->showNormal() : window()->showMaximized();
    }
}

void DragArea::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // Painted by hand so the text is elided to the current contents width. A long root keeps its
    // start and end, with the middle shown as an ellipsis.
    painter.drawText(contentsRect(), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width()));
}

TitleBar::TitleBar(EnvParamVm& env, QWidget* parent)
    : QWidget(parent), m_workspace(new DragArea(this)), m_buttons(new WindowButtons(this))
{
    setObjectName(QStringLiteral("titleBar"));
    setFixedHeight(50);
    m_workspace->setObjectName(QStringLiteral("workspaceTitle"));
    m_workspace->setFont(appFont(25));
    m_workspace->setAlignment(Qt::AlignCenter);
    m_workspace->setMinimumWidth(40);
    // Ignored lets the label shrink below its text width, down to 40 px, so the bar does not grow
    // with the path and the elision in paintEvent takes effect.
    m_workspace->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_workspace, 1);
    row->addWidget(new NetworkStateWidget(env, this), 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_buttons, 0, Qt::AlignTop);
    // Shows the prefix with an empty root until a workspace is set.
    setWorkspace(QString());
}

void TitleBar::setWorkspace(const QString& root)
{
    m_workspace->setText(QStringLiteral("工作空间: ") + root);
    // The tooltip holds the full root, because the painted text may be elided.
    m_workspace->setToolTip(root);
}

QString TitleBar::workspaceText() const
{
    return m_workspace->text();
}

void TitleBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::paneColor());
}

} // namespace velmora
