#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QString>

#include "store/result.h"

class QLocalSocket;

namespace velmora {

class WorkShopVm;

// The serving end of ControlChannel (control_channel.h), run by the process that holds the stores:
// other processes of the same user reach its workshop through it. Only the user who runs it can
// connect (the socket is made with the user-only access option).
class ControlServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)

public:
    ControlServer(WorkShopVm& workshop, QString storeDirectory, QObject* parent = nullptr);
    ~ControlServer() override;

    // Starts serving. A socket left behind by a process that no longer answers within
    // timings().peerAnswerLimit is removed first; a Failure when another process answers on it or the
    // socket cannot be made.
    Result<void> listen();
    // The socket's full name (a path on Linux and macOS).
    QString fullServerName() const { return m_server.fullServerName(); }

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    QJsonObject answer(const QJsonObject& request);

    WorkShopVm& m_workshop;
    QString m_storeDirectory;
    QLocalServer m_server;
    QHash<QLocalSocket*, QByteArray> m_buffers;
};

} // namespace velmora
