/*
 * Sends one HTTP/1.1 request over a blocking socket on a detached worker thread and hands the
 * parsed answer back to the awaiting coroutine. sendStreamed copies the request into the worker,
 * which runs Transfer: connect, write the head and prefix, stream the body piece by piece, write
 * the suffix, wait until the socket has sent everything, then read the answer. A shared Handoff
 * guards the caller's device and the posting of progress, and it is marked abandoned when the task
 * goes away. Once abandoned, the worker stops reading the body and stops posting progress, and it
 * gives up on its next blocked wait.
 */
#include "services/net/streamed_upload.h"

#include <QCoreApplication>
#include <QFuture>
#include <QIODevice>
#include <QMetaObject>
#include <QPromise>
#include <QSslSocket>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <QCoro/QCoroFuture>

namespace velmora {

namespace {

// Bytes read from the body per piece, and at most this much again queued in the socket: large
// enough that a GiB costs a few hundred reads and writes, small enough to stay out of the memory
// figures.
constexpr qint64 kPiece = 4 * 1024 * 1024;
// How often a blocked worker looks whether anyone still waits for it.
constexpr int kStepMs = 250;

// Shared by the waiting task and its worker. The task sets `abandoned` when it goes away before the
// worker is done; the worker touches the caller's device and posts progress only under the lock
// and while nobody has given up, so neither is used after the task is gone.
struct Handoff
{
    std::mutex mutex;
    bool abandoned = false;
};

class AbandonOnExit final
{
public:
    // Holds its own share of the Handoff, so the flag it sets outlives the task even while the
    // worker still runs.
    explicit AbandonOnExit(std::shared_ptr<Handoff> handoff) : m_handoff(std::move(handoff)) {}
    // Runs when sendStreamed's frame is destroyed, whether the transfer finished or the coroutine
    // was dropped early; from then on the worker neither reads the body nor posts progress.
    ~AbandonOnExit()
    {
        const std::lock_guard lock(m_handoff->mutex);
        m_handoff->abandoned = true;
    }
    AbandonOnExit(const AbandonOnExit&) = delete;
    AbandonOnExit& operator=(const AbandonOnExit&) = delete;

private:
    std::shared_ptr<Handoff> m_handoff;
};

QString qtText(const char* context, const char* text)
{
    // Looks the text up in Qt's own translation contexts, so the failure texts match the
    // translated ones the network access manager would give.
    return QCoreApplication::translate(context, text);
}

// The texts the network access manager gives for the same socket failures.
QString socketFailureText(const QAbstractSocket& socket, const QString& host)
{
    switch (socket.error()) {
    case QAbstractSocket::HostNotFoundError:
        return qtText("QHttp", "Host %1 not found").arg(host);
    case QAbstractSocket::ConnectionRefusedError:
        return qtText("QHttp", "Connection refused");
    case QAbstractSocket::RemoteHostClosedError:
        return qtText("QHttp", "Connection closed");
    case QAbstractSocket::SocketTimeoutError:
        return qtText("QAbstractSocket", "Socket operation timed out");
    case QAbstractSocket::SslHandshakeFailedError:
        return qtText("QHttp", "SSL handshake failed") + QStringLiteral(": ") + socket.errorString();
    default:
        return socket.errorString();
    }
}

struct Head
{
    int status = 0;
    QString reason;
    qint64 headLength = 0; // bytes up to and including the blank line
    std::optional<qint64> contentLength;
    bool chunked = false;
};

// The status line and headers at the start of `data`, once they are complete.
std::optional<Head> parseHead(const QByteArray& data)
{
    // The head ends at the first blank line; a head that has not fully arrived yields nothing, and
    // the caller reads more before trying again.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> lines = data.left(end).split('\n');
    // trimmed() removes the '\r' left by splitting on '\n'; later header names and values are
    // trimmed the same way.
    const QByteArray statusLine = lines.value(0).trimmed();
    if (!statusLine.startsWith("HTTP/")) {
        return std::nullopt;
    }
    Head head;
    // The 4 counts the "\r\n\r\n" itself, so the body starts exactly at headLength.
    head.headLength = end + 4;
    const QList<QByteArray> parts = statusLine.split(' ');
    head.status = parts.value(1).toInt();
    // The reason is everything after the second space; for "HTTP/1.1 404 Not Found" the status is
    // 404 and the reason is "Not Found", and a status line with no reason gives an empty reason.
    const qsizetype reasonAt = statusLine.indexOf(' ', statusLine.indexOf(' ') + 1);
    head.reason = reasonAt < 0 ? QString() : QString::fromLatin1(statusLine.mid(reasonAt + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (ok && length >= 0) {
                head.contentLength = length;
            }
        } else if (name == "transfer-encoding") {
            head.chunked = value.toLower().contains("chunked");
        }
    }
    return head;
}

// The decoded body when `raw` holds the whole chunked encoding; nothing while it is incomplete.
std::optional<QByteArray> decodeChunked(const QByteArray& raw)
{
    QByteArray body;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0) {
            return std::nullopt;
        }
        QByteArray sizeText = raw.mid(at, lineEnd - at);
        // Chunk extensions after ';' are dropped, so "1a;x=y" leaves "1a", which is read below as
        // hex 26.
        sizeText = sizeText.left(sizeText.indexOf(';') < 0 ? sizeText.size() : sizeText.indexOf(';')).trimmed();
        bool ok = false;
        const qint64 size = sizeText.toLongLong(&ok, 16);
        if (!ok || size < 0) {
            return body; // malformed: keep what was readable
        }
        at = lineEnd + 2;
        if (size == 0) {
            return body;
        }
        // A chunk needs its data plus its trailing CRLF; for "5\r\nhello\r\n0\r\n\r\n", the first
        // chunk starts at 3 and needs 3+5+2=10 bytes, which are present, so the body becomes
        // "hello" and the zero-size chunk ends the loop.
        if (raw.size() < at + size + 2) {
            return std::nullopt;
        }
        body += raw.mid(at, size);
        at += size + 2;
    }
}

bool noBodyStatus(int status)
{
    // These statuses never carry a body, so answer() does not wait for one that would never come.
    return status == 204 || status == 304 || (status >= 100 && status < 200);
}

class Transfer final
{
public:
    Transfer(const StreamedRequest& request, Handoff& handoff, std::function<void(qint64, qint64)> progress)
        : m_request(request), m_handoff(handoff), m_progress(std::move(progress))
    {}

    // Returns a reply with either a status or an error text; every path that gives up closes the
    // socket when Transfer dies on the worker.
    StreamedReply run()
    {
        const QUrl& url = m_request.url;
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            return failure(qtText("QNetworkReply", "Protocol \"%1\" is unknown").arg(url.scheme()));
        }
        const bool tls = scheme == QLatin1String("https");
        // Without an explicit port the scheme's default is used: 443 for https and 80 for http.
        const quint16 port = quint16(url.port(tls ? 443 : 80));
        if (tls) {
            auto socket = std::make_unique<QSslSocket>();
            m_ssl = socket.get();
            socket->connectToHostEncrypted(url.host(), port);
            m_socket = std::move(socket);
            // -1 means no time limit here, in line with the network access manager.
            if (!m_ssl->waitForEncrypted(-1)) {
                return socketFailure();
            }
        } else {
            m_socket = std::make_unique<QTcpSocket>();
            m_socket->connectToHost(url.host(), port);
            if (!m_socket->waitForConnected(-1)) {
                return socketFailure();
            }
        }

        // Content-Length covers all three parts; with a prefix of 100, a body of 1000 and a suffix
        // of 50 it is 1150.
        const qint64 total = m_request.prefix.size() + m_request.bodyLength + m_request.suffix.size();
        if (!write(requestHead(total)) || !write(m_request.prefix)) {
            return answerOrFailure();
        }
        qint64 sent = m_request.prefix.size();
        // The buffer is one piece long, or the whole body when that is smaller; a body of 0 still
        // gets a 1-byte buffer that the loop never uses.
        QByteArray piece(std::min(kPiece, std::max<qint64>(m_request.bodyLength, 1)), Qt::Uninitialized);
        for (qint64 left = m_request.bodyLength; left > 0;) {
            qint64 read = 0;
            {
                // The device is read under the lock, so the task cannot finish and let the caller
                // free the device in the middle of a read.
                const std::lock_guard lock(m_handoff.mutex);
                if (m_handoff.abandoned) {
                    return failure(qtText("QNetworkReply", "Operation canceled"));
                }
                read = m_request.body->read(piece.data(), std::min<qint64>(piece.size(), left));
            }
            // A short body counts as a failure rather than sending fewer bytes than the
            // Content-Length promised.
            if (read <= 0) {
                return failure(read < 0 ? m_request.body->errorString()
                                        : QStringLiteral("上传内容在 %1 字节处提前结束").arg(sent));
            }
            if (!write(QByteArrayView(piece.constData(), read))) {
                return answerOrFailure();
            }
            left -= read;
            sent += read;
            // The last piece posts no progress here; total/total is posted only after the suffix
            // has been written and the socket has drained.
            if (left > 0) {
                m_progress(sent, total);
            }
        }
        if (!write(m_request.suffix) || !drain()) {
            return answerOrFailure();
        }
        m_progress(total, total);
        return answer();
    }

private:
    QByteArray requestHead(qint64 contentLength) const
    {
        const QUrl& url = m_request.url;
        QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty()) {
            target = "/";
        }
        if (url.hasQuery()) {
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
        }
        QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
        // An IPv6 literal such as "::1" is bracketed to "[::1]" so that the port separator stays
        // unambiguous.
        if (host.contains(':')) {
            host = '[' + host + ']';
        }
        if (url.port() != -1) {
            host += ':' + QByteArray::number(url.port());
        }
        QByteArray head = m_request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
        for (const auto& [name, value] : m_request.headers) {
            head += name + ": " + value + "\r\n";
        }
        // "Connection: close" lets an answer that has neither a length nor chunking end when the
        // server closes.
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\nConnection: close\r\n\r\n";
        return head;
    }

    bool abandoned()
    {
        const std::lock_guard lock(m_handoff.mutex);
        return m_handoff.abandoned;
    }

    // For TLS the bytes still waiting to be encrypted count too, so the limit applies to
    // everything the socket holds.
    qint64 queued() const { return m_socket->bytesToWrite() + (m_ssl ? m_ssl->encryptedBytesToWrite() : 0); }

    // Waits until no more than `limit` bytes wait in the socket; false when the connection broke.
    bool waitUntilQueued(qint64 limit)
    {
        while (queued() > limit) {
            // Waits in steps of kStepMs, so a task that has gone away is noticed within about a
            // quarter second even when the link is stalled.
            if (m_socket->waitForBytesWritten(kStepMs)) {
                continue;
            }
            // A timeout while still connected only means the link is slow; any other error, a
            // closed connection or an abandoned task ends the wait.
            if (m_socket->state() != QAbstractSocket::ConnectedState ||
                m_socket->error() != QAbstractSocket::SocketTimeoutError || abandoned()) {
                return false;
            }
        }
        return true;
    }

    bool write(QByteArrayView data)
    {
        if (data.isEmpty()) {
            return true;
        }
        if (m_socket->write(data.constData(), data.size()) != data.size()) {
            return false;
        }
        // Lets at most one piece wait in the socket after each write, which keeps memory near two
        // pieces while the disk and the link overlap.
        return waitUntilQueued(kPiece);
    }

    // A limit of 0 waits until every byte has left the socket, which is what the final total/total
    // progress reports.
    bool drain() { return waitUntilQueued(0); }

    // Reads until the answer is complete or the connection ends; false when nothing more can come.
    bool readMore()
    {
        if (m_socket->bytesAvailable() > 0) {
            // Bytes already buffered are taken without blocking.
            m_received += m_socket->readAll();
            return true;
        }
        for (;;) {
            if (m_socket->waitForReadyRead(kStepMs)) {
                m_received += m_socket->readAll();
                return true;
            }
            if (m_socket->state() != QAbstractSocket::ConnectedState ||
                m_socket->error() != QAbstractSocket::SocketTimeoutError || abandoned()) {
                // Whatever arrived before the close is kept, so an answer that ended with the
                // connection can still be parsed.
                m_received += m_socket->readAll();
                return false;
            }
        }
    }

    StreamedReply answer()
    {
        std::optional<Head> head;
        for (;;) {
            head = parseHead(m_received);
            // 101 is treated as final because it switches protocols; other 1xx heads such as 100
            // Continue are dropped and parsing starts over on the bytes after them.
            if (head && head->status >= 100 && head->status < 200 && head->status != 101) {
                // An interim answer; the final one follows.
                m_received.remove(0, head->headLength);
                continue;
            }
            if (head) {
                break;
            }
            if (!readMore()) {
                // When the connection ends before a complete head has arrived, there is no answer
                // to report, only the socket's error.
                if (!parseHead(m_received)) {
                    return socketFailure();
                }
            }
        }
        StreamedReply reply;
        reply.status = head->status;
        reply.reason = head->reason;
        const auto bodyBytes = [&] { return m_received.mid(head->headLength); };
        if (!noBodyStatus(head->status)) {
            for (;;) {
                if (head->chunked) {
                    if (const auto body = decodeChunked(bodyBytes())) {
                        reply.body = *body;
                        break;
                    }
                } else if (head->contentLength && bodyBytes().size() >= *head->contentLength) {
                    reply.body = bodyBytes().left(*head->contentLength);
                    break;
                }
                if (!readMore()) {
                    // The server ended the answer by closing the connection.
                    reply.body = head->chunked ? decodeChunked(bodyBytes()).value_or(bodyBytes()) : bodyBytes();
                    break;
                }
            }
        }
        // The body is kept for error statuses as well, so callers can show what the server said.
        if (reply.status >= 400) {
            reply.errorString = qtText("QNetworkReply", "Error transferring %1 - server replied: %2")
                                    .arg(m_request.url.toString(), reply.reason);
        }
        return reply;
    }

    // A write failed: a server that refuses a body early answers and closes; use its answer if any.
    StreamedReply answerOrFailure()
    {
        // An abandoned task reports cancellation and does not read the socket any further.
        if (abandoned()) {
            return failure(qtText("QNetworkReply", "Operation canceled"));
        }
        m_received += m_socket->readAll();
        if (parseHead(m_received)) {
            return answer();
        }
        return socketFailure();
    }

    StreamedReply socketFailure() const { return failure(socketFailureText(*m_socket, m_request.url.host())); }

    static StreamedReply failure(const QString& text)
    {
        StreamedReply reply;
        reply.errorString = text;
        return reply;
    }

    const StreamedRequest& m_request;
    Handoff& m_handoff;
    std::function<void(qint64, qint64)> m_progress;
    std::unique_ptr<QTcpSocket> m_socket;
    QSslSocket* m_ssl = nullptr;
    QByteArray m_received;
};

} // namespace

QCoro::Task<StreamedReply> sendStreamed(StreamedRequest request, std::function<void(qint64, qint64)> onProgress)
{
    // Progress is posted to this object, which lives on the calling thread, and dies with the task.
    const auto receiver = std::make_unique<QObject>();
    const auto handoff = std::make_shared<Handoff>();
    const AbandonOnExit abandonOnExit(handoff);

    QObject* target = receiver.get();
    auto progress = [handoff, target, onProgress](qint64 sent, qint64 total) {
        if (!onProgress) {
            return;
        }
        // The check and the post happen under the lock, so the guard's destructor cannot slip in
        // between them.
        const std::lock_guard lock(handoff->mutex);
        if (!handoff->abandoned) {
            QMetaObject::invokeMethod(
                target, [onProgress, sent, total] { onProgress(sent, total); }, Qt::QueuedConnection);
        }
    };

    QPromise<StreamedReply> promise;
    QFuture<StreamedReply> future = promise.future();
    promise.start();
    // The request is copied into the thread's lambda, and Transfer refers to that copy; the shared
    // Handoff stays alive as long as the worker needs it, even after the task has ended.
    std::thread([handoff, request, progress = std::move(progress), promise = std::move(promise)]() mutable {
        StreamedReply reply = Transfer(request, *handoff, std::move(progress)).run();
        promise.addResult(std::move(reply));
        promise.finish();
    }).detach();
    // The coroutine is resumed on the calling thread's event loop once the worker publishes its
    // result.
    co_return co_await future;
}

} // namespace velmora
