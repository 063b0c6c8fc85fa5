// Commands carried out by the process that holds the stores: the asking side and the serving side.
#include "app/cli/cli_remote.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocalSocket>
#include <memory>

#include "app/cli/cli_commands.h"
#include "app/cli/cli_dispatch.h"
#include "app/cli/cli_jobs.h"
#include "core/timings.h"
#include "models/ipc/control_channel.h"
#include "models/ipc/control_server.h"

namespace velmora::cli {

using namespace Qt::StringLiterals;

namespace {

// The next message from the holder; nothing once the connection closed without one.
std::optional<Result<QJsonObject>> nextMessage(QLocalSocket& socket, QByteArray& buffer, int waitMs)
{
    // The deadline covers the whole wait, not each read: with waitMs 3000 and no message, the loop
    // waits in slices of at most 1000 ms until about 3000 ms have passed, then gives a failure.
    QDeadlineTimer deadline(waitMs);
    while (true) {
        buffer += socket.readAll();
        // Data is appended before each try, so a message split across reads is completed in the
        // buffer, and whatever follows it stays there for the next call.
        if (std::optional<Result<QJsonObject>> message = ControlChannel::takeMessage(buffer)) {
            return message;
        }
        // A closed connection, or a buffer over the size limit with no whole message in it, gives
        // nothing; the callers treat this as no holder or as a holder gone.
        if (socket.state() != QLocalSocket::ConnectedState || buffer.size() > ControlChannel::kMaxMessageBytes) {
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            return Result<QJsonObject>(Failure(u"使用这些数据的进程没有及时应答"_s));
        }
        // Short slices, so a closed connection is noticed even where waiting misses it.
        socket.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
    }
}

// "settings set KEY -": the value comes from this process's input; nothing when the input ended.
std::optional<QStringList> withTypedValue(const QString& command, QStringList words, CliOutput& out)
{
    // Only the exact form set KEY - is rewritten, so settings set K - becomes settings set K with
    // the typed value, and the holder never needs this process's input.
    if (command == u"settings" && words.size() == 3 && words.at(0) == u"set" && words.at(2) == u"-") {
        const std::optional<QString> typed = settingValueFromInput(words.at(1), out);
        if (!typed) {
            return std::nullopt;
        }
        words[2] = *typed;
    }
    return words;
}

// What one command of another process writes goes back to it as messages.
struct RemoteCommand
{
    // The sink keeps only a weak reference, so it never extends the reply's life; output written
    // after the reply is gone is dropped.
    explicit RemoteCommand(const std::shared_ptr<ControlReply>& reply, bool terminal)
        : reply(reply),
          out(
              [weak = std::weak_ptr<ControlReply>(reply)](CliOutput::Channel channel, const QString& text) {
                  const std::shared_ptr<ControlReply> to = weak.lock();
                  if (!to) {
                      return;
                  }
                  switch (channel) {
                  case CliOutput::Channel::outLine:
                      to->send(QJsonObject{{u"out"_s, text}});
                      break;
                  case CliOutput::Channel::errorLine:
                      to->send(QJsonObject{{u"err"_s, text}});
                      break;
                  case CliOutput::Channel::errorText:
                      to->send(QJsonObject{{u"errText"_s, text}});
                      break;
                  }
              },
              terminal)
    {}

    std::shared_ptr<ControlReply> reply;
    CliOutput out;
};

} // namespace

// Example with folder /home/u/app: --apk out/a.apk becomes --apk /home/u/app/out/a.apk, --jdk=java
// stays, and --jdk=../jdk/bin/java becomes --jdk=/home/u/jdk/bin/java after cleanPath. The words
// are carried out in another process, whose working folder may differ.
QStringList withAbsolutePaths(const QStringList& words, const QString& folder)
{
    const QDir base(folder);
    const auto absolute = [&](const QString& name, const QString& value) {
        // A bare program name ("java") is looked up on the PATH, not in the folder.
        const bool program = name == u"--jdk" && !value.contains(u'/') && !value.contains(u'\\');
        if (value.isEmpty() || program || QFileInfo(value).isAbsolute()) {
            return value;
        }
        return QDir::cleanPath(base.absoluteFilePath(value));
    };
    QStringList result = words;
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QString& word = result.at(i);
        if (word == u"--") {
            break;
        }
        for (const QString& name : {u"--apk"_s, u"--jdk"_s}) {
            if (word == name && i + 1 < result.size()) {
                result[i + 1] = absolute(name, result.at(i + 1));
                // Skips the value just rewritten, so a value such as -- is not taken for the
                // separator; a trailing --apk with no value is left alone.
                ++i;
                break;
            }
            if (word.startsWith(name + u'=')) {
                result[i] = name + u'=' + absolute(name, word.mid(name.size() + 1));
                break;
            }
        }
    }
    return result;
}

std::optional<int> runInHolder(const QString& storeDirectory, const QString& command, const QStringList& words,
                               CliOutput& out)
{
    const int limit = static_cast<int>(timings().peerAnswerLimit.count());
    QLocalSocket socket;
    // Connecting is bounded by the peer answer limit; failing to connect means no process serves
    // the folder.
    socket.connectToServer(ControlChannel::socketName(storeDirectory));
    if (!socket.waitForConnected(limit)) {
        return std::nullopt;
    }
    // The typed value is read only once a holder accepted the connection, so when there is none,
    // the caller's own settings set reads it instead.
    const std::optional<QStringList> typed = withTypedValue(command, words, out);
    if (!typed) {
        return refuse(out, u"标准输入已结束, 没有读到设置项 %1 的值"_s.arg(words.value(1)));
    }
    const QStringList argv = QStringList{command} + withAbsolutePaths(*typed, QDir::currentPath());
    socket.write(ControlChannel::encode(QJsonObject{{u"op"_s, u"run"_s},
                                                    {u"version"_s, ControlChannel::kProtocolVersion},
                                                    {u"argv"_s, QJsonArray::fromStringList(argv)},
                                                    {u"terminal"_s, out.isTerminal()}}));
    socket.flush();
    QByteArray buffer;
    // The first message says whether the holder accepted the command; a refusal is printed and
    // gives the usage exit code.
    const std::optional<Result<QJsonObject>> accepted = nextMessage(socket, buffer, limit);
    if (!accepted || !accepted->ok()) {
        // Gone or silent: treated as no holder.
        return std::nullopt;
    }
    if (!accepted->value().value(u"ok"_s).toBool()) {
        return refuse(out, accepted->value().value(u"error"_s).toString());
    }
    // A job may run for hours without a line; the connection's end is what counts.
    constexpr int kNoLimitMs = std::numeric_limits<int>::max();
    // Messages other than exit relay output in arrival order, and a message that fails to parse is
    // skipped. The first exit message ends the loop, and a code that is not a whole number counts
    // as kExitFailed.
    while (const std::optional<Result<QJsonObject>> message = nextMessage(socket, buffer, kNoLimitMs)) {
        if (!message->ok()) {
            continue;
        }
        const QJsonObject& m = message->value();
        if (m.contains(u"exit"_s)) {
            return m.value(u"exit"_s).toInt(kExitFailed);
        }
        if (m.contains(u"out"_s)) {
            out.line(m.value(u"out"_s).toString());
        } else if (m.contains(u"err"_s)) {
            out.errorLine(m.value(u"err"_s).toString());
        } else if (m.contains(u"errText"_s)) {
            out.errorText(m.value(u"errText"_s).toString());
        }
    }
    out.errorLine(kHolderGoneText);
    return kExitFailed;
}

void serveCommands(ControlServer& server, WorkShopVm& workshop)
{
    // Each request runs synchronously on the stores of this process. The first word of argv picks
    // the command, the rest are its words, and terminal tells the output whether the asking side's
    // standard output is a terminal.
    server.setCommandRunner([&workshop](const QJsonObject& request, const std::shared_ptr<ControlReply>& reply) {
        QStringList argv;
        for (const QJsonValue& word : request.value(u"argv"_s).toArray()) {
            argv.append(word.toString());
        }
        auto command = std::make_shared<RemoteCommand>(reply, request.value(u"terminal"_s).toBool());
        // The job's end keeps the command (and its output) alive until it is told.
        SharedWorkshopHost host(workshop, [command](int code) { command->reply->finish(code); });
        const QString name = argv.value(0);
        // Only store commands are accepted; anything else is refused with the usage code, and the
        // reply is finished at once.
        if (!isStoreCommand(name)) {
            reply->finish(refuse(command->out, u"未知的命令: %1 (velmora-cli --help 查看用法)"_s.arg(name)));
            return;
        }
        const int code = runStoreCommand(name, argv.mid(1), command->out, host);
        // A pending code means the job still runs in the workshop; then only the host's done
        // callback finishes the reply, later.
        if (code != kExitPending) {
            reply->finish(code);
        }
    });
}

} // namespace velmora::cli
