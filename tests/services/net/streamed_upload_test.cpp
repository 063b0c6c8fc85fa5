/*
 * Tests sendStreamed, which sends one HTTP request whose body is an in-memory prefix, an optional
 * open file and a suffix, and reports progress as it goes. Each test builds a ScriptedPeer on a
 * loopback port, optionally wrapped in TLS by TlsServer. It sends through send(), which blocks in
 * QCoro::waitFor while the same thread's event loop drives the peer. The peer records the request
 * head, the body size and its MD5, then writes a scripted answer. Tests compare these records with
 * the reply's status, reason, body, error text and progress calls.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <utility>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "services/net/streamed_upload.h"
#include "support/temp_dir.h"

using namespace velmora;
using velmora::test::TempDir;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

QString fixture(const QString& name)
{
    return QStringLiteral(VELMORA_FIXTURES_DIR "/tls/") + name;
}

// Accepts TLS with the fixture certificate for 127.0.0.1 (self-signed, so trusted only when a test
// adds it to the default configuration).
class TlsServer final : public QTcpServer
{
protected:
    // Runs for each accepted connection. The socket receives the fixture key and certificate and
    // is queued before the server-side handshake starts, so readers get a QSslSocket whose
    // readyRead delivers decrypted bytes.
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        // If the descriptor cannot be adopted, the socket is discarded and nothing is queued.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        QFile key(fixture(QStringLiteral("loopback.key")));
        EXPECT_TRUE(key.open(QIODevice::ReadOnly));
        socket->setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
        // value(0) gives a null certificate if the file holds none.
        socket->setLocalCertificate(QSslCertificate::fromPath(fixture(QStringLiteral("loopback.crt"))).value(0));
        addPendingConnection(socket);
        socket->startServerEncryption();
    }
};

// A loopback HTTP peer for one connection, driven by the test's event loop while the upload runs on
// its worker: it reads the request head, hashes exactly Content-Length body bytes, then writes a
// scripted answer and either closes or waits for the client to close. It can also drop the
// connection part-way through the body. A safety timer ends a connection the client never ends.
class ScriptedPeer final
{
public:
    enum class After
    {
        Close,         // write the answer, then close
        WaitForClient, // write the answer, keep the connection open until the client closes it
        DropMidBody,   // close without an answer once `dropAfter` body bytes arrived
    };

    // Listens on an ephemeral loopback port. dropAfter matters only for DropMidBody, and tls swaps
    // in TlsServer and makes base() use https.
    ScriptedPeer(QByteArray answer, After after, qint64 dropAfter = 0, bool tls = false)
        : m_server(tls ? std::make_unique<TlsServer>() : std::make_unique<QTcpServer>()), m_tls(tls),
          m_answer(std::move(answer)), m_after(after), m_dropAfter(dropAfter)
    {
        EXPECT_TRUE(m_server->listen(QHostAddress::LocalHost));
        QObject::connect(m_server.get(), &QTcpServer::newConnection, m_server.get(), [this] { accept(); });
    }

    QString base() const
    {
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(m_server->serverPort());
    }

    // head keeps the request line and headers up to the blank line; bodySize and bodyMd5 cover
    // only the bytes after it.
    QByteArray head;
    qint64 bodySize = 0;
    QByteArray bodyMd5;
    // Set on every disconnect that happens before the safety timer fires. A peer that closes first
    // also triggers this, so the tests read it only for WaitForClient peers.
    bool clientClosedFirst = false;

private:
    void accept()
    {
        QTcpSocket* socket = m_server->nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            clientClosedFirst = !m_safetyFired;
            socket->deleteLater();
        });
        // The timer is bound to the socket, so it is dropped once the socket is deleted; it fires
        // only for a connection still open after 20 s.
        QTimer::singleShot(20000, socket, [this, socket] {
            m_safetyFired = true;
            socket->abort();
        });
    }

    void read(QTcpSocket* socket)
    {
        QByteArray data = socket->readAll();
        // m_length stays -1 until the blank line ending the head arrives; until then bytes only
        // accumulate in head, because the head can be split across reads.
        if (m_length < 0) {
            head += data;
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0) {
                return;
            }
            // Bytes after the blank line already belong to the body and are hashed below, while
            // head is cut back to the head alone.
            data = head.mid(end + 4);
            head.truncate(end + 4);
            m_length = 0;
            // Skips the 15 characters of "content-length:" and trims the trailing \r, so
            // "Content-Length: 37\r" yields 37. A head without that header leaves m_length at 0,
            // and the answer goes out at once.
            for (const QByteArray& line : head.split('\n')) {
                if (line.toLower().startsWith("content-length:")) {
                    m_length = line.mid(15).trimmed().toLongLong();
                }
            }
        }
        m_hash.addData(data);
        bodySize += data.size();
        // Checked before the answer logic, so a dropping peer never answers; bytes still in flight
        // are left unread.
        if (m_after == After::DropMidBody && bodySize >= m_dropAfter) {
            socket->close();
            return;
        }
        // m_answered limits the answer to one write even when more reads arrive.
        if (bodySize >= m_length && !m_answered) {
            m_answered = true;
            bodyMd5 = m_hash.result();
            socket->write(m_answer);
            // WaitForClient leaves the socket open, so the client has to end the connection
            // itself.
            if (m_after == After::Close) {
                socket->disconnectFromHost();
            }
        }
    }

    std::unique_ptr<QTcpServer> m_server;
    bool m_tls;
    QByteArray m_answer;
    After m_after;
    qint64 m_dropAfter;
    qint64 m_length = -1;
    bool m_answered = false;
    bool m_safetyFired = false;
    QCryptographicHash m_hash{QCryptographicHash::Md5};
};

// Derives each byte from its index, so the expected digest can be recomputed from the same call
// without reading the file back.
QByteArray patterned(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 4093) & 0xff);
    }
    return bytes;
}

// What one send produced: the reply, plus every (done, total) progress call in order.
struct Sent
{
    StreamedReply reply;
    std::vector<std::pair<qint64, qint64>> progress;
};

// QCoro::waitFor runs an event loop while it waits, and that loop is what serves the ScriptedPeer
// sockets on this thread.
Sent send(StreamedRequest request)
{
    Sent sent;
    sent.reply = QCoro::waitFor(sendStreamed(
        std::move(request), [&sent](qint64 done, qint64 total) { sent.progress.emplace_back(done, total); }));
    return sent;
}

// A POST whose whole body is the prefix; the peer receives 3 bytes for the default "x=1".
StreamedRequest post(const QString& url, const QByteArray& body = "x=1")
{
    StreamedRequest request;
    request.method = "POST";
    request.url = QUrl(url);
    request.prefix = body;
    return request;
}

} // namespace

TEST(StreamedUpload, BodyIsThePrefixTheWholeFileAndTheSuffixWithProgressToTheEnd)
{
    const TempDir dir;
    const QByteArray prefix = "--frame\r\nhead: value\r\n\r\n";
    const QByteArray suffix = "\r\n--frame--\r\n";
    // The sizes cover an empty file, one byte, an exact number of MiB and a size just past one.
    for (const qint64 size : {qint64(0), qint64(1), 4 * kMiB, 9 * kMiB + 3}) {
        SCOPED_TRACE(size);
        const QByteArray content = patterned(size);
        const QString path = dir.filePath(QStringLiteral("f%1.bin").arg(size));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            ASSERT_EQ(out.write(content), size);
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ScriptedPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", ScriptedPeer::After::WaitForClient);

        StreamedRequest request;
        request.method = "PUT";
        // The path and query are already percent-encoded and must reach the request line
        // unchanged.
        request.url = QUrl(peer.base() + QStringLiteral("/bucket/%E6%B5%8B%20a.apk?acl=1"));
        request.headers = {{"Content-MD5", "bWQ1"}, {"Date", "Sun, 06 Nov 1994 08:49:37 GMT"}};
        request.prefix = prefix;
        request.body = &file;
        request.bodyLength = size;
        request.suffix = suffix;
        const Sent sent = send(request);

        ASSERT_FALSE(sent.reply.failed()) << sent.reply.errorString.toStdString();
        EXPECT_EQ(sent.reply.status, 200);
        EXPECT_EQ(sent.reply.body, "ok");
        // The prefix is 24 bytes and the suffix 13, so for size 0 the declared Content-Length must
        // be 37.
        const qint64 total = prefix.size() + size + suffix.size();
        EXPECT_EQ(peer.bodySize, total);
        EXPECT_EQ(peer.bodyMd5, QCryptographicHash::hash(prefix + content + suffix, QCryptographicHash::Md5));
        // The head must start with the request line, then Host, then the given headers in the
        // given order; each line keeps its \r after splitting on \n.
        const QList<QByteArray> lines = peer.head.split('\n');
        EXPECT_EQ(lines.value(0), "PUT /bucket/%E6%B5%8B%20a.apk?acl=1 HTTP/1.1\r");
        EXPECT_EQ(lines.value(1), "Host: 127.0.0.1:" + peer.base().section(QLatin1Char(':'), 2).toLatin1() + "\r");
        EXPECT_EQ(lines.value(2), "Content-MD5: bWQ1\r");
        EXPECT_EQ(lines.value(3), "Date: Sun, 06 Nov 1994 08:49:37 GMT\r");
        EXPECT_TRUE(peer.head.contains("\r\nContent-Length: " + QByteArray::number(total) + "\r\n"));

        // One notification per piece of a few MiB, growing, ending with the whole body.
        ASSERT_FALSE(sent.progress.empty());
        // For 9 MiB + 3 bytes, at most 11 notifications are allowed.
        EXPECT_LE(qint64(sent.progress.size()), size / kMiB + 2);
        EXPECT_EQ(sent.progress.back(), std::make_pair(total, total));
        for (std::size_t i = 1; i < sent.progress.size(); ++i) {
            EXPECT_LT(sent.progress[i - 1].first, sent.progress[i].first);
        }
        // The peer kept the connection open, so this shows the client closed it after reading the
        // two-byte body.
        EXPECT_TRUE(peer.clientClosedFirst);
    }
}

TEST(StreamedUpload, AnswersAreReadWhateverTheirFraming)
{
    struct Row
    {
        const char* name;
        QByteArray answer;
        ScriptedPeer::After after;
        int status;
        QString reason;
        QByteArray body;
    };
    // The answers cover Content-Length, chunked framing with an extension to ignore, an HTTP/1.0
    // body ended only by the close, a 100 Continue to skip before the final answer, and an error
    // status with a body.
    const Row rows[] = {
        {"length, connection left open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         ScriptedPeer::After::WaitForClient, 200, QStringLiteral("OK"), "hello"},
        {"chunked with an extension, connection left open",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n7\r\n, world\r\n0\r\n\r\n",
         ScriptedPeer::After::WaitForClient, 200, QStringLiteral("OK"), "hello, world"},
        {"no length, ended by closing", "HTTP/1.0 201 Created\r\n\r\nmade", ScriptedPeer::After::Close, 201,
         QStringLiteral("Created"), "made"},
        {"interim answer first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
         ScriptedPeer::After::WaitForClient, 204, QStringLiteral("No Content"), ""},
        {"refusal with a body", "HTTP/1.1 403 Forbidden\r\nContent-Length: 21\r\n\r\n<Error>denied</Error>",
         ScriptedPeer::After::Close, 403, QStringLiteral("Forbidden"), "<Error>denied</Error>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedPeer peer(row.answer, row.after);
        const QString url = peer.base() + QStringLiteral("/upload");
        const Sent sent = send(post(url));
        EXPECT_EQ(sent.reply.status, row.status);
        EXPECT_EQ(sent.reply.reason, row.reason);
        EXPECT_EQ(sent.reply.body, row.body);
        // Every row sends the 3-byte default body in full before the peer answers.
        EXPECT_EQ(peer.bodySize, 3);
        // A status of 400 or above keeps its body but also sets an error text naming the URL and
        // the reason.
        if (row.status >= 400) {
            EXPECT_EQ(sent.reply.errorString,
                      QStringLiteral("Error transferring %1 - server replied: %2").arg(url, row.reason));
        } else {
            EXPECT_FALSE(sent.reply.failed()) << sent.reply.errorString.toStdString();
        }
        if (row.after == ScriptedPeer::After::WaitForClient) {
            EXPECT_TRUE(peer.clientClosedFirst);
        }
    }
}

TEST(StreamedUpload, TransportFailuresReadLikeTheNetworkLayer)
{
    const TempDir dir;
    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(patterned(24 * kMiB)), 24 * kMiB);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));

    // Dropped part-way through the body, with no answer.
    ScriptedPeer dropping("", ScriptedPeer::After::DropMidBody, 2 * kMiB);
    // The peer closes after 2 MiB of the 24 MiB body, while the client is still sending.
    StreamedRequest request = post(dropping.base() + QStringLiteral("/upload"), {});
    request.body = &file;
    request.bodyLength = file.size();
    const Sent dropped = send(request);
    // Transport failures leave the status at 0 and give network-layer error texts.
    EXPECT_EQ(dropped.reply.status, 0);
    EXPECT_EQ(dropped.reply.errorString, QStringLiteral("Connection closed"));

    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        closedPort = server.serverPort();
    }
    const Sent refused = send(post(QStringLiteral("http://127.0.0.1:%1/upload").arg(closedPort)));
    EXPECT_EQ(refused.reply.status, 0);
    EXPECT_EQ(refused.reply.errorString, QStringLiteral("Connection refused"));
    // No progress is reported when no connection was made.
    EXPECT_TRUE(refused.progress.empty());

    const Sent unknown = send(post(QStringLiteral("ftp://127.0.0.1:%1/upload").arg(closedPort)));
    EXPECT_EQ(unknown.reply.errorString, QStringLiteral("Protocol \"ftp\" is unknown"));
}

TEST(StreamedUpload, HttpsChecksTheServerCertificate)
{
    const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nsafe";
    {
        // Without the fixture certificate among the trusted CAs the handshake fails before any
        // body byte reaches the peer.
        ScriptedPeer untrusted(answer, ScriptedPeer::After::Close, 0, true);
        const Sent refused = send(post(untrusted.base() + QStringLiteral("/upload")));
        EXPECT_EQ(refused.reply.status, 0);
        EXPECT_TRUE(refused.reply.errorString.startsWith(QStringLiteral("SSL handshake failed: ")))
            << refused.reply.errorString.toStdString();
        EXPECT_EQ(untrusted.bodySize, 0);
    }

    // The default configuration is process-wide, so the saved one is put back straight after the
    // send, leaving later tests unaffected.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = saved;
    trusting.addCaCertificates(QSslCertificate::fromPath(fixture(QStringLiteral("loopback.crt"))));
    QSslConfiguration::setDefaultConfiguration(trusting);
    ScriptedPeer trusted(answer, ScriptedPeer::After::Close, 0, true);
    // A body of 3 MiB + 1 checks that a large in-memory prefix arrives intact over TLS.
    const QByteArray body = patterned(3 * kMiB + 1);
    const Sent accepted = send(post(trusted.base() + QStringLiteral("/upload"), body));
    QSslConfiguration::setDefaultConfiguration(saved);
    EXPECT_FALSE(accepted.reply.failed()) << accepted.reply.errorString.toStdString();
    EXPECT_EQ(accepted.reply.status, 200);
    EXPECT_EQ(accepted.reply.body, "safe");
    EXPECT_EQ(trusted.bodySize, body.size());
    EXPECT_EQ(trusted.bodyMd5, QCryptographicHash::hash(body, QCryptographicHash::Md5));
}
