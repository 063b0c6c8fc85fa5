#pragma once

#include <QWidget>

#include "ui/frame/route_table.h"

namespace velmora {

class AppModels;
class FrameworkPage;
class Router;
class ToastHost;

// The program's only window: frameless, with the frame's own title bar, the toast host over
// everything, and the application-wide models, which live as long as the window; never smaller than
// 500 × 600. A close request is
// passed to the frame while close interception is on; destroyWindow() ends the window for good.
class App final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(App)

public:
    explicit App(RouteTable routes, QWidget* parent = nullptr);
    ~App() override;

    AppModels& models() const { return *m_models; }
    Router& router() const { return *m_router; }
    FrameworkPage* frame() const { return m_frame; }
    ToastHost* toastHost() const { return m_toastHost; }

    void setPreventClose(bool prevent) { m_preventClose = prevent; }
    bool isPreventClose() const { return m_preventClose; }
    // Closes and deletes the window without asking; the application ends with its last window.
    void destroyWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Qt::Edges edgesAt(const QPoint& pos) const;

    AppModels* m_models;
    Router* m_router;
    FrameworkPage* m_frame;
    ToastHost* m_toastHost;
    bool m_preventClose = false;
    bool m_destroying = false;
};

} // namespace velmora
