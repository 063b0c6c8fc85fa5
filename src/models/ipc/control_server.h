#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "store/result.h"

class QLocalSocket;

namespace velmora {

class WorkShopVm;

// The way back to the process that asked for a command ({"op": "run"}): what the command writes
// reaches that process while it stays connected; once it left, the command goes on unheard.
class ControlReply final
{
    Q_DISABLE_COPY_MOVE(ControlReply)

public:
    ControlReply(QLocalSocket* socket, std::function<void()> onFinished);
    // A command dropped without an exit code still ends its session.
    ~ControlReply();

    void send(const QJsonObject& message);
    // Sends the exit code and closes the connection; later calls do nothing.
    void finish(int exitCode);
    bool finished() const { return m_finished; }

private:
    QPointer<QLocalSocket> m_socket;
    std::function<void()> m_onFinished;
    bool m_finished = false;
};

// The serving end of ControlChannel (control_channel.h), run by the process that holds the stores:
// other processes of the same user reach its workshop and its stores through it. Only the user who
// runs it can connect (the socket is made with the user-only access option), and a connection from
// another user is closed unanswered.
class ControlServer final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ControlServer)

public:
    enum class Holder
    {
        window,
        commandLine
    };
    // Carries out one command request; the reply outlives the call when the command goes on (a job).
    using CommandRunner = std::function<void(const QJsonObject& request, const std::shared_ptr<ControlReply>& reply)>;

    ControlServer(WorkShopVm& workshop, QString storeDirectory, Holder holder, QObject* parent = nullptr);
    ~ControlServer() override;

    // Starts serving. A socket left behind by a process that no longer answers within
    // timings().peerAnswerLimit is removed first; a Failure when another process answers on it or the
    // socket cannot be made.
    Result<void> listen();
    // The socket's full name (a path on Linux and macOS).
    QString fullServerName() const { return m_server.fullServerName(); }

    // Without a runner, command requests are refused.
    void setCommandRunner(CommandRunner runner) { m_runner = std::move(runner); }
    // Commands taken and not yet finished.
    int activeCommands() const { return m_activeCommands; }

Q_SIGNALS:
    // The last command taken has finished.
    void commandsDone();

private:
    void onNewConnection();
    void onReadyRead(QLocalSocket* socket);
    QJsonObject answer(const QJsonObject& request);
    void startCommand(QLocalSocket* socket, const QJsonObject& request);

    WorkShopVm& m_workshop;
    QString m_storeDirectory;
    Holder m_holder;
    QLocalServer m_server;
    QHash<QLocalSocket*, QByteArray> m_buffers;
    CommandRunner m_runner;
    int m_activeCommands = 0;
};

} // namespace velmora
