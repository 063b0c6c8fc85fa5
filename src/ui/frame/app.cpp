/*
 * Runs the frameless main window. It owns the model holder and the router, places the framework
 * page inside a margin that doubles as the resize band, and adds a toast host. A close request is
 * either accepted or handed to the frame, depending on the prevent and destroying flags. A press
 * inside the band hands resizing to the platform, a mouse move picks the matching cursor, and a
 * change of window state drops the band while maximised or full screen.
 */
#include "ui/frame/app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/comm/toast_host.h"
#include "ui/frame/app_models.h"
#include "ui/frame/framework_page.h"
#include "ui/frame/router.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {
// The invisible band along the window's edges where a drag resizes the frameless window.
constexpr int kResizeBand = 4;
} // namespace

// The models and the router are made in the initialiser list, before the frame, which takes both
// by reference.
App::App(RouteTable routes, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_models(new AppModels(this)),
      m_router(new Router(std::move(routes), this))
{
    setObjectName(QStringLiteral("app"));
    // An accepted close therefore also deletes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString());
    // Mouse tracking delivers moves without a pressed button, so the cursor can change when the
    // pointer hovers over the band.
    setMouseTracking(true);
    // paintEvent covers the whole window, so the toolkit's own background fill would be drawn over.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(500, 600);
    // When the running application is not a QApplication, the cast yields null and no theme is
    // applied.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        applyAppTheme(*application, m_models->appTheme());
    }
    m_frame = new FrameworkPage(*m_router, *m_models, this);
    // The workshop exists from the start, so every dialog has a queue to hand jobs to.
    m_models->workShopVm();
    auto* column = new QVBoxLayout(this);
    // The margin leaves a strip of the window itself uncovered by the frame, so presses there
    // reach mousePressEvent and edgesAt.
    column->setContentsMargins(kResizeBand, kResizeBand, kResizeBand, kResizeBand);
    column->setSpacing(0);
    column->addWidget(m_frame);
    // Made after the frame, so as the later sibling it is stacked above it.
    m_toastHost = new ToastHost(this);
}

App::~App()
{
    // The frame and the toasts use the models: they go first.
    delete m_toastHost;
    delete m_frame;
}

void App::destroyWindow()
{
    // The flag makes closeEvent accept even while close interception is on.
    m_destroying = true;
    close();
}

void App::closeEvent(QCloseEvent* event)
{
    if (!m_preventClose || m_destroying) {
        event->accept();
        return;
    }
    // Ignoring the event keeps the window open; the frame decides what happens next.
    event->ignore();
    m_frame->onWindowClose();
}

void App::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // A maximised window has no edges to drag.
        const int band = isMaximized() || isFullScreen() ? 0 : kResizeBand;
        layout()->setContentsMargins(band, band, band, band);
    }
    QWidget::changeEvent(event);
}

void App::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppTheme::paneColor());
    // The outline is drawn only when the window is not maximised; shrinking the rectangle by 1
    // keeps the 1 px line inside the window.
    if (!isMaximized()) {
        painter.setPen(QColor(0xD8, 0xD0, 0xC8));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Returns every edge whose band contains `pos`, so a corner yields two edges: (2, 2) gives
// Left|Top. A maximised or full-screen window yields none.
Qt::Edges App::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (isMaximized() || isFullScreen()) {
        return edges;
    }
    if (pos.x() < kResizeBand) {
        edges |= Qt::LeftEdge;
    }
    // With a width of 500, x from 496 upward is on the right edge.
    if (pos.x() >= width() - kResizeBand) {
        edges |= Qt::RightEdge;
    }
    if (pos.y() < kResizeBand) {
        edges |= Qt::TopEdge;
    }
    if (pos.y() >= height() - kResizeBand) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void App::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // windowHandle() is null until a native window exists; the press is then handled normally.
    if (event->button() == Qt::LeftButton && edges && windowHandle() != nullptr) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    QWidget::mousePressEvent(event);
}

void App::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = edgesAt(event->position().toPoint());
    // Corners are tested first, because a corner sets two edges and would also match the
    // single-axis tests below.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeFDiagCursor);
    } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeBDiagCursor);
    } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        setCursor(Qt::SizeHorCursor);
    } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        setCursor(Qt::SizeVerCursor);
    } else {
        unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

} // namespace velmora
