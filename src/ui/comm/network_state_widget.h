#pragma once

#include <QWidget>

class QLabel;

namespace velmora {

class EnvParamVm;

// The title bar's two badges: the network kind on its colour and, once the intranet has been reached
// at least once, whether the gateway is connected now. Redraws whenever the model notifies.
class NetworkStateWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkStateWidget)

public:
    explicit NetworkStateWidget(EnvParamVm& model, QWidget* parent = nullptr);

private:
    void redraw();

    EnvParamVm& m_model;
    QLabel* m_netBadge;
    QLabel* m_lumbraBadge;
};

} // namespace velmora
