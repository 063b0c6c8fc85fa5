#include "models/env/connectivity_source.h"

#include <QDebug>
#include <QNetworkInformation>
#include <QTimer>

namespace velmora {

namespace {

QNetworkInformation* loadNetworkInformation()
{
    if (QNetworkInformation::instance() != nullptr) {
        return QNetworkInformation::instance();
    }
    // Ask for the medium first: only some backends know it. Where no system bus runs, the reachability
    // backend is the best there is, and where none loads at all we still report once.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::TransportMedium) ||
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return QNetworkInformation::instance();
    }
    qDebug() << "connectivity: no network information backend";
    return nullptr;
}

NetKind currentKind(const QNetworkInformation* info)
{
    if (info == nullptr) {
        return NetKind::Other;
    }
    if (info->reachability() == QNetworkInformation::Reachability::Disconnected) {
        return NetKind::None;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet:
        return NetKind::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi:
        return NetKind::Wifi;
    case QNetworkInformation::TransportMedium::Cellular:
        return NetKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth:
        return NetKind::Bluetooth;
    case QNetworkInformation::TransportMedium::Unknown:
        break;
    }
    return NetKind::Other;
}

class PlatformConnectivitySource final : public ConnectivitySource
{
public:
    PlatformConnectivitySource()
    {
        QNetworkInformation* info = loadNetworkInformation();
        if (info != nullptr) {
            const auto report = [this, info] { Q_EMIT networkChanged(currentKind(info)); };
            connect(info, &QNetworkInformation::reachabilityChanged, this, report);
            connect(info, &QNetworkInformation::transportMediumChanged, this, report);
        }
        // Report the state at start from the event loop, after the subscriber has connected.
        QTimer::singleShot(0, this, [this] { Q_EMIT networkChanged(currentKind(QNetworkInformation::instance())); });
    }
};

} // namespace

std::unique_ptr<ConnectivitySource> makePlatformConnectivitySource()
{
    return std::make_unique<PlatformConnectivitySource>();
}

} // namespace velmora
