#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "ui/comm/dialog_util.h"

class QStackedWidget;

namespace velmora {

class AppModels;
class NavigationPane;
class Router;
class TitleBar;

// The main window frame: the title bar, the navigation pane and the body showing the current
// branch's page. A page is made on its first visit and then kept, with its inputs and running work,
// while the user moves between pages. The frame re-reads the workspace title whenever the
// environment model notifies, starts the connectivity listening after its first display and stops
// it when it goes.
class FrameworkPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrameworkPage)

public:
    FrameworkPage(Router& router, AppModels& models, QWidget* parent = nullptr);
    ~FrameworkPage() override;

    TitleBar* titleBar() const { return m_titleBar; }
    NavigationPane* pane() const { return m_pane; }
    // The page of `path` when it has been made, else null.
    QWidget* pageFor(const QString& path) const { return m_pages.value(path); }
    QWidget* currentPage() const;

    // Answers the window's close request: asks "关闭应用吗？" and destroys the window on "确定".
    // Does nothing when close interception is off or the frame is not shown.
    void onWindowClose();
    // The open close confirmation, if any.
    CustomDialog* closeDialog() const { return m_closeDialog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showLocation(const QString& location);
    void tap(const QString& path);
    void rebuild();

    Router& m_router;
    AppModels& m_models;
    TitleBar* m_titleBar;
    NavigationPane* m_pane;
    QStackedWidget* m_body;
    QHash<QString, QWidget*> m_pages;
    QPointer<CustomDialog> m_closeDialog;
    bool m_shownOnce = false;
};

} // namespace velmora
