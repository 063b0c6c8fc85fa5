#include "models/ipc/control_server.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QLocalSocket>

#include "models/ipc/control_channel.h"
#include "models/workshop/work_shop_vm.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

QJsonObject refused(const QString& text)
{
    return QJsonObject{{u"ok"_s, false}, {u"error"_s, text}};
}

QString outcomeName(WorkShopVm::CancelOutcome outcome)
{
    switch (outcome) {
    case WorkShopVm::CancelOutcome::removedFromQueue:
        return u"removedFromQueue"_s;
    case WorkShopVm::CancelOutcome::cancellingRunning:
        return u"cancellingRunning"_s;
    case WorkShopVm::CancelOutcome::notFound:
        break;
    }
    return u"notFound"_s;
}

} // namespace

ControlServer::ControlServer(WorkShopVm& workshop, QString storeDirectory, QObject* parent)
    : QObject(parent), m_workshop(workshop), m_storeDirectory(std::move(storeDirectory))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
}

ControlServer::~ControlServer()
{
    m_server.close();
}

Result<void> ControlServer::listen()
{
    const QString name = ControlChannel::socketName(m_storeDirectory);
    if (m_server.listen(name)) {
        return {};
    }
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) {
        return Failure(u"无法创建本地连接 "_s + name + u": "_s + m_server.errorString());
    }
    if (ControlChannel::request(m_storeDirectory, QJsonObject{{u"op"_s, u"ping"_s}}).ok()) {
        return Failure(u"另一个进程正在使用这些数据"_s);
    }
    // Left behind by a process that ended without closing it.
    QLocalServer::removeServer(name);
    if (!m_server.listen(name)) {
        return Failure(u"无法创建本地连接 "_s + name + u": "_s + m_server.errorString());
    }
    return {};
}

void ControlServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ControlServer::onReadyRead(QLocalSocket* socket)
{
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (std::optional<Result<QJsonObject>> message = ControlChannel::takeMessage(buffer)) {
        socket->write(ControlChannel::encode(message->ok() ? answer(message->value()) : refused(message->error())));
    }
    if (buffer.size() > ControlChannel::kMaxMessageBytes) {
        // Nobody sends that much without a line break; it is not one of ours.
        m_buffers.remove(socket);
        socket->disconnectFromServer();
    }
}

QJsonObject ControlServer::answer(const QJsonObject& request)
{
    const QString op = request.value(u"op"_s).toString();
    if (op == u"ping"_s) {
        return QJsonObject{{u"ok"_s, true}, {u"pid"_s, QCoreApplication::applicationPid()}};
    }
    if (op == u"cancel"_s) {
        const QString gitUrl = request.value(u"gitUrl"_s).toString();
        const QString branch = request.value(u"branch"_s).toString();
        return QJsonObject{{u"ok"_s, true}, {u"outcome"_s, outcomeName(m_workshop.cancelJob(gitUrl, branch))}};
    }
    return refused(u"未知的请求: "_s + op);
}

} // namespace velmora
