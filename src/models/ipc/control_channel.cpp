/*
 * Derives one socket name per user and store folder, frames messages as compact JSON lines, and
 * cuts complete lines back out of a receive buffer. request() chains these for a client: connect
 * to the folder's name, write one encoded line, then read until takeMessage yields a line, a limit
 * runs out or the buffer grows too large.
 */
#include "models/ipc/control_channel.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>

#include "core/timings.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmora::ControlChannel {

using namespace Qt::StringLiterals;

namespace {

QString userTag()
{
#ifdef Q_OS_UNIX
    // On Unix the numeric user id; elsewhere the first 12 hex digits of the SHA-1 of USERNAME.
    return QString::number(::getuid());
#else
    const QString name = qEnvironmentVariable("USERNAME");
    return QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
#endif
}

} // namespace

QString socketName(const QString& storeDirectory)
{
    // Absolute and cleaned, so a relative path such as "data" from /home/u and "/home/u/./data"
    // hash alike and reach the same socket.
    const QString folder = QDir::cleanPath(QFileInfo(storeDirectory).absoluteFilePath());
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return u"velmora-"_s + userTag() + u'-' + QString::fromLatin1(hash);
}

QByteArray encode(const QJsonObject& message)
{
    // Compact JSON escapes line breaks inside strings, so the appended '\n' is the only one in the
    // line and marks where the message ends.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<Result<QJsonObject>> takeMessage(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf('\n');
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArray line = buffer.left(end);
    // The line and its break go even when parsing fails, so one bad line never blocks the lines
    // after it.
    buffer.remove(0, end + 1);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return Result<QJsonObject>(Failure(u"无法读取的消息: "_s + error.errorString()));
    }
    return Result<QJsonObject>(document.object());
}

Result<QJsonObject> request(const QString& storeDirectory, const QJsonObject& message)
{
    // The same limit bounds connecting and, separately, waiting for the answer, so a request can
    // take about twice this long.
    const int limit = static_cast<int>(timings().peerAnswerLimit.count());
    QLocalSocket socket;
    socket.connectToServer(socketName(storeDirectory));
    if (!socket.waitForConnected(limit)) {
        return Failure(u"没有进程在使用这些数据: "_s + socket.errorString());
    }
    socket.write(encode(message));
    QDeadlineTimer deadline(limit);
    QByteArray buffer;
    while (true) {
        // Bytes that already arrived are read before any wait, so an answer already buffered needs
        // no further wait.
        buffer += socket.readAll();
        if (std::optional<Result<QJsonObject>> answer = takeMessage(buffer)) {
            return *answer;
        }
        // A buffer past the maximum without a line break, a spent deadline, or a failing wait
        // (timeout or the server closing) all end the wait.
        if (buffer.size() > kMaxMessageBytes || deadline.hasExpired() ||
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return Failure(u"使用这些数据的进程没有及时应答"_s);
        }
    }
}

} // namespace velmora::ControlChannel
