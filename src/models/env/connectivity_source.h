#pragma once

#include <QObject>
#include <memory>

namespace velmora {

// The kinds of network the title bar tells apart.
enum class NetKind
{
    Bluetooth,
    Wifi,
    Ethernet,
    Mobile,
    None,
    Vpn,
    Other,
};

// A subscription to connectivity notifications. Starts reporting when created and stops when
// destroyed; every notification carries one network kind. Main thread only.
class ConnectivitySource : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectivitySource)

public:
    explicit ConnectivitySource(QObject* parent = nullptr) : QObject(parent) {}
    ~ConnectivitySource() override = default;

Q_SIGNALS:
    void networkChanged(velmora::NetKind kind);
};

// Watches the platform's network information. It reports the current kind once, shortly after it is
// made (as Other when no backend is available or the medium is unknown, so that one probe runs), and
// then every change of the medium or of the reachability.
std::unique_ptr<ConnectivitySource> makePlatformConnectivitySource();

} // namespace velmora
