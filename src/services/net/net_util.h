#pragma once

#include <QPointer>
#include <functional>

class QNetworkAccessManager;

namespace velmora {

// Probes the intranet code-hosting server to tell whether the intranet gateway is connected.
// One process-wide instance on the main thread with one HTTP client (no time-out of its own).
class NetUtil final
{
public:
    static NetUtil& getInstance();

    // GET of the server's root. The server is the setting "tremsyHost": a host name (probed over
    // https) or a base address with scheme and port such as "http://127.0.0.1:8080". Returns at once;
    // `callback` runs later on the main thread with true exactly when the server answered 200. An
    // empty setting sends nothing and answers false (still asynchronously). Several probes may run
    // at once; each calls its own callback once.
    void checkTremsy(std::function<void(bool)> callback);

private:
    NetUtil() = default;
    QNetworkAccessManager* manager();

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace velmora
