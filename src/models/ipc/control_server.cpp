/*
 * Serves the control channel: accepts local connections, closes those from another user, gathers
 * each socket's bytes until whole lines arrive, and answers ping and cancel at once. A "run"
 * request takes the connection over: the socket leaves m_buffers, so further bytes are ignored,
 * and the runner gets a ControlReply. m_activeCommands rises in startCommand and falls when that
 * reply finishes or is destroyed; commandsDone fires when it reaches zero. listen() must succeed
 * before any connection arrives.
 */
#include "models/ipc/control_server.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QLocalSocket>

#include "core/timings.h"
#include "models/ipc/control_channel.h"
#include "models/ipc/peer_user.h"
#include "models/workshop/work_shop_vm.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

QJsonObject refused(const QString& text)
{
    return QJsonObject{{u"ok"_s, false}, {u"error"_s, text}};
}

// Anything not matched in the switch falls through to "notFound".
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

ControlReply::ControlReply(QLocalSocket* socket, std::function<void()> onFinished)
    : m_socket(socket), m_onFinished(std::move(onFinished))
{}

ControlReply::~ControlReply()
{
    // Only when finish never ran, so a runner that drops its reply still lowers the command count,
    // and the callback runs once in all.
    if (!m_finished && m_onFinished) {
        m_onFinished();
    }
}

void ControlReply::send(const QJsonObject& message)
{
    // m_socket is a QPointer, so it is null once the socket was deleted; writes to a gone or
    // disconnected peer are dropped.
    if (m_socket && m_socket->state() == QLocalSocket::ConnectedState) {
        m_socket->write(ControlChannel::encode(message));
    }
}

void ControlReply::finish(int exitCode)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    // Sent before disconnecting, so "exit" is the last line the client reads.
    send(QJsonObject{{u"exit"_s, exitCode}});
    if (m_socket) {
        // Leaves once what was written has gone out.
        m_socket->disconnectFromServer();
    }
    if (m_onFinished) {
        m_onFinished();
    }
}

ControlServer::ControlServer(WorkShopVm& workshop, QString storeDirectory, Holder holder, QObject* parent)
    : QObject(parent), m_workshop(workshop), m_storeDirectory(std::move(storeDirectory)), m_holder(holder)
{
    // Limits the socket to the user who runs this process.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &ControlServer::onNewConnection);
}

ControlServer::~ControlServer()
{
    // Closing first means no new connections arrive while pending answers drain below.
    m_server.close();
    // The last words of a finished command (its exit code) must reach the asking process before this
    // one ends.
    for (QLocalSocket* socket : findChildren<QLocalSocket*>()) {
        if (socket->state() != QLocalSocket::UnconnectedState && socket->bytesToWrite() > 0) {
            // Sockets are waited for one after another, so many slow peers can hold shutdown for
            // several limits.
            socket->waitForBytesWritten(static_cast<int>(timings().peerAnswerLimit.count()));
        }
    }
}

Result<void> ControlServer::listen()
{
    const QString name = ControlChannel::socketName(m_storeDirectory);
    if (m_server.listen(name)) {
        return {};
    }
    // Only "address in use" can mean a leftover socket; any other error fails at once.
    if (m_server.serverError() != QAbstractSocket::AddressInUseError) {
        return Failure(u"无法创建本地连接 "_s + name + u": "_s + m_server.errorString());
    }
    // The ping blocks for up to the answer limit; a reply means a live holder.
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
        // Parented to the server so the destructor's findChildren finds it and it dies with the
        // server.
        socket->setParent(this);
        // Checked before any byte is read, so another user's connection gets no answer at all.
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qWarning().noquote() << u"本地连接来自其他用户, 已拒绝"_s;
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // An entry in m_buffers marks a socket that may still send requests.
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // For a socket that ran a command the entry is already gone; remove then does nothing.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void ControlServer::onReadyRead(QLocalSocket* socket)
{
    if (!m_buffers.contains(socket)) {
        // Carrying out a command: the asking process has nothing more to say.
        return;
    }
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Several requests may arrive in one chunk; each is answered in order on the same connection.
    while (std::optional<Result<QJsonObject>> message = ControlChannel::takeMessage(buffer)) {
        if (message->ok() && message->value().value(u"op"_s).toString() == u"run"_s) {
            // Anything after the run line is dropped with the buffer, and the loop stops.
            m_buffers.remove(socket);
            startCommand(socket, message->value());
            return;
        }
        // An unreadable line gets a refusal with the parse error; the connection stays open.
        socket->write(ControlChannel::encode(message->ok() ? answer(message->value()) : refused(message->error())));
    }
    // Checked after the loop, so only an unfinished line counts against the maximum.
    if (buffer.size() > ControlChannel::kMaxMessageBytes) {
        // Nobody sends that much without a line break; it is not one of ours.
        m_buffers.remove(socket);
        socket->disconnectFromServer();
    }
}

void ControlServer::startCommand(QLocalSocket* socket, const QJsonObject& request)
{
    if (!m_runner) {
        socket->write(ControlChannel::encode(refused(u"这个进程不执行命令"_s)));
        socket->disconnectFromServer();
        return;
    }
    // A missing "version" reads as 0, which differs from kProtocolVersion (1), so it is refused.
    if (request.value(u"version"_s).toInt() != ControlChannel::kProtocolVersion) {
        socket->write(ControlChannel::encode(
            refused(u"命令行与持有数据的进程版本不一致 (协议 %1, 需要 %2)"_s.arg(request.value(u"version"_s).toInt())
                        .arg(ControlChannel::kProtocolVersion))));
        socket->disconnectFromServer();
        return;
    }
    ++m_activeCommands;
    // The guard keeps a reply that outlives the server from touching it.
    auto reply = std::make_shared<ControlReply>(socket, [guard = QPointer<ControlServer>(this)] {
        if (guard && --guard->m_activeCommands == 0) {
            Q_EMIT guard->commandsDone();
        }
    });
    // Accepted goes out before the runner starts, so the client sees it before any output.
    reply->send(QJsonObject{{u"ok"_s, true}, {u"accepted"_s, true}});
    m_runner(request, reply);
}

QJsonObject ControlServer::answer(const QJsonObject& request)
{
    const QString op = request.value(u"op"_s).toString();
    if (op == u"ping"_s) {
        return QJsonObject{{u"ok"_s, true},
                           {u"pid"_s, QCoreApplication::applicationPid()},
                           {u"holder"_s, m_holder == Holder::window ? u"window"_s : u"commandLine"_s}};
    }
    if (op == u"cancel"_s) {
        const QString gitUrl = request.value(u"gitUrl"_s).toString();
        const QString branch = request.value(u"branch"_s).toString();
        // Missing fields become empty strings and are handed to cancelJob as they are.
        return QJsonObject{{u"ok"_s, true}, {u"outcome"_s, outcomeName(m_workshop.cancelJob(gitUrl, branch))}};
    }
    // A request without "op" is refused the same way, with an empty name.
    return refused(u"未知的请求: "_s + op);
}

} // namespace velmora
