#include "services/net/net_util.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "services/service_hosts.h"

namespace velmora {

NetUtil& NetUtil::getInstance()
{
    static NetUtil instance;
    return instance;
}

QNetworkAccessManager* NetUtil::manager()
{
    // Owned by the application object, so it is gone before Qt's global state is torn down.
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return m_manager;
}

void NetUtil::checkTremsy(std::function<void(bool)> callback)
{
    const auto answer = [callback](bool reached) {
        if (callback) {
            callback(reached);
        }
    };
    const QString base = ServiceHosts::tremsyBase();
    const QUrl url(base + QLatin1Char('/'), QUrl::StrictMode);
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        // Outside a deployment that names the server there is nothing to probe.
        QMetaObject::invokeMethod(
            manager(), [answer] { answer(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply* reply = manager()->get(QNetworkRequest(url));
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, answer] {
        reply->deleteLater();
        // Error statuses, refused connections, bad names and certificates all count as not connected.
        if (reply->error() != QNetworkReply::NoError) {
            answer(false);
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            qDebug().noquote() << QStringLiteral("checkTremsy: 200,已连上lumbra");
            answer(true);
            return;
        }
        qDebug().noquote() << QStringLiteral("checkTremsy: %1").arg(status);
        answer(false);
    });
}

} // namespace velmora
