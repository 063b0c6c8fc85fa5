/*
 * Builds the title bar's row of two colour badges from an EnvParamVm and keeps them current. The
 * constructor styles and lays out both labels, then connects the model's changed signal to redraw
 * and calls redraw once, so the badges are filled before the first notification arrives. Each
 * redraw reads the model again and rewrites the text and stylesheet of the visible badges.
 */
#include "ui/comm/network_state_widget.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>

#include "models/env/env_param_vm.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

// Replaces the badge's whole stylesheet, so each call overrides the colour of the one before; the
// colour goes in as #AARRGGBB, alpha included.
void styleBadge(QLabel& badge, QRgb color)
{
    badge.setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 5px;"
                                       " padding: 5px 8px; }")
                            .arg(QColor::fromRgba(color).name(QColor::HexArgb)));
}

} // namespace

NetworkStateWidget::NetworkStateWidget(EnvParamVm& model, QWidget* parent)
    : QWidget(parent), m_model(model), m_netBadge(new QLabel(this)), m_lumbraBadge(new QLabel(this))
{
    setObjectName(QStringLiteral("networkStateWidget"));
    m_netBadge->setObjectName(QStringLiteral("netBadge"));
    m_lumbraBadge->setObjectName(QStringLiteral("lumbraBadge"));
    for (QLabel* badge : {m_netBadge, m_lumbraBadge}) {
        badge->setFont(appFont(18));
        badge->setAlignment(Qt::AlignCenter);
        badge->setMinimumHeight(32);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(m_netBadge);
    row->addWidget(m_lumbraBadge);
    connect(&m_model, &EnvParamVm::changed, this, &NetworkStateWidget::redraw);
    // Without this first call both badges would stay blank until the model first changes.
    redraw();
}

void NetworkStateWidget::redraw()
{
    m_netBadge->setText(m_model.netName());
    styleBadge(*m_netBadge, m_model.netColor());
    // The gateway badge appears only once the intranet has been reached; outside the company network
    // it would only ever say "not connected".
    m_lumbraBadge->setVisible(m_model.lumbraEverReached());
    // While the gateway badge is hidden its text and colour are left as they were; they are set
    // again by the next redraw that shows it.
    if (m_model.lumbraEverReached()) {
        const bool connected = m_model.lumbraState();
        m_lumbraBadge->setText(connected ? QStringLiteral("Lumbra已连接") : QStringLiteral("Lumbra未连接"));
        // Green when connected, red otherwise: the same two colours the toast card uses for its
        // success and warning icons.
        styleBadge(*m_lumbraBadge, connected ? 0xFF107C10 : 0xFFE81123);
    }
}

} // namespace velmora
