/*
 * Puts the title bar above a row made of the navigation pane and a stacked page body, and ties
 * both to the router. Taps on the pane ask the router to go. Each location change selects the pane
 * item and shows that route's page, made by its factory on the first visit and then cached by
 * location. The title bar's workspace is refreshed whenever the settings or theme model changes.
 * Listening starts once after the first drawn frame and is cancelled in the destructor, and a
 * window close passes through a confirmation dialog.
 */
#include "ui/frame/framework_page.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "models/env/env_param_vm.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/first_frame.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/navigation_pane.h"
#include "ui/frame/router.h"
#include "ui/frame/title_bar.h"
#include "ui/theme/app_theme.h"

namespace velmora {

// The title bar and pane read the models in the initialiser list; get<>() makes any model that
// does not exist yet.
FrameworkPage::FrameworkPage(Router& router, AppModels& models, QWidget* parent)
    : QWidget(parent), m_router(router), m_models(models), m_titleBar(new TitleBar(models.envParamModel(), this)),
      m_pane(new NavigationPane(router.routes(), models.appTheme().accent().normal, this)),
      m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("frameworkPage"));
    m_body->setObjectName(QStringLiteral("frameBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_titleBar);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pane);
    row->addWidget(m_body, 1);
    column->addLayout(row, 1);

    connect(m_pane, &NavigationPane::itemTapped, this, &FrameworkPage::tap);
    connect(&m_router, &Router::locationChanged, this, &FrameworkPage::showLocation);
    connect(&m_models.envParamModel(), &EnvParamVm::changed, this, &FrameworkPage::rebuild);
    connect(&m_models.appTheme(), &AppTheme::changed, this, &FrameworkPage::rebuild);
    // The connected signals fire only on later changes, so the first fill and the first page are
    // done here by hand.
    rebuild();
    showLocation(m_router.location());
}

FrameworkPage::~FrameworkPage()
{
    // Pairs with the listening started after the first show.
    m_models.envParamModel().cancelLumbraListen();
}

QWidget* FrameworkPage::currentPage() const
{
    return m_body->currentWidget();
}

void FrameworkPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // After the first frame has been drawn: listening opens a bus connection and starts a probe
        // process, which would otherwise run before the window is first painted.
        const auto listen = [this] { m_models.envParamModel().startLumbraListen(); };
        // While the first frame is still pending, listening waits for it; otherwise it starts on
        // the next turn of the event loop.
        if (FirstFrame::pending()) {
            FirstFrame::afterwards(this, listen);
        } else {
            QTimer::singleShot(0, this, listen);
        }
    }
}

void FrameworkPage::rebuild()
{
    m_titleBar->setWorkspace(m_models.envParamModel().workSpaceRoot());
}

void FrameworkPage::tap(const QString& path)
{
    // Tapping the item already shown does nothing.
    if (m_router.location() != path) {
        m_router.go(path);
    }
}

void FrameworkPage::showLocation(const QString& location)
{
    // The pane selection is updated even when no page can be shown for the location.
    m_pane->setSelectedIndex(calculateSelectedIndex(originalItems(m_router.routes()), location));
    QWidget* page = m_pages.value(location);
    if (page == nullptr) {
        const auto index = m_router.routes().indexOf(location);
        // For a location with no route, the page shown before stays current.
        if (!index) {
            return;
        }
        const PageRoute& route = m_router.routes().branches()[*index];
        page = route.factory(m_models);
        // A factory that returns null leaves nothing cached, so the next visit calls it again.
        if (page == nullptr) {
            return;
        }
        // Each page is made once per location and then kept; addWidget reparents it into the
        // stack.
        m_pages.insert(location, page);
        m_body->addWidget(page);
    }
    m_body->setCurrentWidget(page);
}

void FrameworkPage::onWindowClose()
{
    const auto* app = qobject_cast<const App*>(window());
    // No dialog when the window is not an App, interception is off, the page is hidden, or a close
    // dialog is already up.
    if (app == nullptr || !app->isPreventClose() || !isVisible() || m_closeDialog != nullptr) {
        return;
    }
    CustomDialogOptions options;
    options.confirmText = QStringLiteral("确定");
    // Running jobs, downloads and processes are not waited for.
    options.onConfirm = [this] {
        if (auto* window = qobject_cast<App*>(this->window())) {
            window->destroyWindow();
        }
    };
    m_closeDialog =
        DialogUtil::showCustomDialog(this, QStringLiteral("提示"), QStringLiteral("关闭应用吗？"), std::move(options));
}

} // namespace velmora
