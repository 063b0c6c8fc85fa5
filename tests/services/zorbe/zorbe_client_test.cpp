/*
 * Tests ZorbeClient's signing helpers, file digests, uploads and credential loading. Signing and
 * digest tests call static helpers directly. Upload tests point the client's process-wide
 * credentials at a ZorbePeer, which keeps accepted objects in a temporary folder and records each
 * request with its status and rejection reason. One test reads the raw request through a bare TCP
 * server instead. Credentials are static client state, so the tests that set them clear them again
 * with an empty set.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "services/debug_capture.h"
#include "services/settings_sandbox.h"
#include "services/zorbe/zorbe_client.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/zorbe_peer.h"

using namespace velmora;
using velmora::test::DebugCapture;
using velmora::test::TempDir;
using velmora::test::ZorbePeer;

namespace {

// The upload's outcome; a task that never ends is a test failure (reported by runTask).
Result<QString> finishUpload(QCoro::Task<Result<QString>> task)
{
    // runTask gives an empty optional when the task does not finish, and that case becomes a
    // failure result so callers handle a single type.
    return test::runTask(std::move(task)).value_or(Failure(QStringLiteral("the upload did not end")));
}

// The peer and the default client credentials share these values, so a default upload signs with
// what the peer expects; the rejection test changes them one at a time.
const std::string kAccessKey = "AKIDvelmora42";
const std::string kSecretKey = "peer-secret-Xy9";
const std::string kBucket = "velmora-bucket";

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    auto* generator = QRandomGenerator::global();
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(generator->bounded(256));
    }
    return bytes;
}

// Writes content into dir and returns the path; a failed open or a short write is recorded as a
// test failure, but the path is still returned.
QString writeFile(const TempDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(content), content.size());
    return path;
}

ZorbeCredentials credentialsFor(const ZorbePeer& peer, const std::string& accessKey = kAccessKey,
                                const std::string& secretKey = kSecretKey, const std::string& bucket = kBucket)
{
    return ZorbeCredentials{QString::fromStdString(accessKey), QString::fromStdString(secretKey), peer.endpoint(),
                            QString::fromStdString(bucket)};
}

} // namespace

// Each row holds a text, a key and the expected Base64 HMAC-SHA1; the non-ASCII row checks UTF-8
// handling of both, and the empty row checks that a null text and key still produce a digest.
TEST(ZorbeSigning, HmacSha1Base64OfUtf8TextAndKey)
{
    struct Row
    {
        const char* name;
        QString text;
        QString key;
        QString expected;
    };
    const Row rows[] = {
        {"rfc2202 case 2", QStringLiteral("what do ya want for nothing?"), QStringLiteral("Jefe"),
         QStringLiteral("7/zfauXrL6LSdBbV8YTfnCWafHk=")},
        {"non-ascii text and key", QStringLiteral("上传 apk"), QStringLiteral("密钥🔑"),
         QStringLiteral("5H3jsbrwIr2F0IutcU+Ir7hmx+o=")},
        {"empty", QString(), QString(), QStringLiteral("+9sdGxiqbAgyS31ktx+3Y3BpDh0=")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ZorbeClient::toHmacSha1Base64(row.text, row.key), row.expected);
    }
}

TEST(ZorbeSigning, SignsTheSixLinesWithTheSecretKey)
{
    const QString md5 = QStringLiteral("bWQ1");
    const QString date = QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT");
    const QString header = QStringLiteral("x-zorbe-acl:public-read");
    const QString resource = QStringLiteral("/velmora-bucket/velmora/a.apk");
    // Computed independently over "PUT\n<md5>\napplication/octet-stream\n<date>\n<header>\n<resource>".
    const QString signature = QStringLiteral("evrrVW040qHcNYuFX2wi0eMIDZI=");

    // The header is "Zorbe ", then the access key, a colon and the signature.
    ZorbeClient::setCredentials({QStringLiteral("AK"), QStringLiteral("SK-secret"), {}, {}});
    EXPECT_EQ(ZorbeClient::_sign(md5, date, header, resource), QStringLiteral("Zorbe AK:") + signature);

    // An empty access key does not count as missing: the signature is unchanged and only the
    // prefix becomes "Zorbe :".
    ZorbeClient::setCredentials({QString(), QStringLiteral("SK-secret"), {}, {}});
    EXPECT_EQ(ZorbeClient::_sign(md5, date, header, resource), QStringLiteral("Zorbe :") + signature);

    // A missing secret key, or no credentials at all, yields no signature.
    ZorbeClient::setCredentials({QStringLiteral("AK"), std::nullopt, {}, {}});
    EXPECT_EQ(ZorbeClient::_sign(md5, date, header, resource), std::nullopt);
    ZorbeClient::setCredentials({});
    EXPECT_EQ(ZorbeClient::_sign(md5, date, header, resource), std::nullopt);
}

TEST(ZorbeSigning, DateIsRfc1123InGmtWhateverTheLocale)
{
    // The default locale is switched to Chinese to show that httpDate does not use locale month
    // and day names; it is restored afterwards, and the EXPECTs in between do not abort the test.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    const QDateTime when(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    EXPECT_EQ(ZorbeClient::httpDate(when), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    // The same instant expressed at UTC+8 must still be written in GMT, so httpDate has to convert
    // rather than format the local fields.
    EXPECT_EQ(ZorbeClient::httpDate(when.toOffsetFromUtc(8 * 3600)), QStringLiteral("Sun, 06 Nov 1994 08:49:37 GMT"));
    QLocale::setDefault(saved);
}

TEST(ZorbeDigest, StreamsAnySizeToTheSameDigestAsOneShotHashing)
{
    const TempDir dir;
    constexpr qsizetype kChunk = 256 * 1024;
    // Sizes cover an empty file, one byte and lengths just below, at and just above kChunk, plus
    // an uneven size past three multiples.
    for (const qsizetype size : {qsizetype(0), qsizetype(1), kChunk - 1, kChunk, kChunk + 1, 3 * kChunk + 17}) {
        SCOPED_TRACE(size);
        const QByteArray content = randomBytes(size);
        const QString path = writeFile(dir, QStringLiteral("f%1.bin").arg(size), content);
        const QByteArray expected = QCryptographicHash::hash(content, QCryptographicHash::Md5);
        EXPECT_EQ(ZorbeClient::getFileMd5Bytes(path), expected);
        EXPECT_EQ(ZorbeClient::getFileMd5Base64(path), QString::fromLatin1(expected.toBase64()));
    }
    EXPECT_EQ(ZorbeClient::getFileMd5Base64(writeFile(dir, QStringLiteral("empty"), {})),
              QStringLiteral("1B2M2Y8AsgTpgAmY7PhCfg=="));
    // A missing file gives no digest at all rather than an empty one.
    EXPECT_EQ(ZorbeClient::getFileMd5Bytes(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

class ZorbeUpload : public ::testing::Test
{
protected:
    // Each test starts with credentials that match the peer, and TearDown clears them because they
    // are static client state.
    void SetUp() override { ZorbeClient::setCredentials(credentialsFor(peer)); }
    void TearDown() override { ZorbeClient::setCredentials({}); }

    Result<QString> upload(const QString& file, const QString& key)
    {
        return finishUpload(ZorbeClient::putFile(file, key));
    }

    TempDir dir;
    TempDir stored;
    // Declared after stored so that stored.path() is ready when the peer is built, since members
    // are constructed in declaration order.
    ZorbePeer peer{kAccessKey, kSecretKey, kBucket, stored.path()};
};

TEST_F(ZorbeUpload, PeerAcceptsTheSignedFileAndStoresItUnderTheKey)
{
    struct Row
    {
        const char* name;
        QString key;       // as passed to putFile
        QString storedKey; // what the service stores it as
    };
    const Row rows[] = {
        {"plain key", QStringLiteral("velmora/app-release.apk"), QStringLiteral("velmora/app-release.apk")},
        {"leading slash is dropped", QStringLiteral("/velmora/a.apk"), QStringLiteral("velmora/a.apk")},
        {"key with blanks, non-ascii and #", QStringLiteral("velmora/测试 包#2.apk"),
         QStringLiteral("velmora/测试 包#2.apk")},
    };
    // Just over 3 MiB of random data, so the stored copy is checked byte for byte on a
    // multi-megabyte body.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 5);
    const QString file = writeFile(dir, QStringLiteral("app.apk"), content);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Result<QString> response = upload(file, row.key);
        ASSERT_TRUE(response.ok()) << response.error().toStdString();
        // The returned URL is the endpoint, one slash and the stored key; for "/velmora/a.apk"
        // that gives endpoint + "/velmora/a.apk", with no doubled slash.
        EXPECT_EQ(*response, peer.endpoint() + QLatin1Char('/') + row.storedKey);

        const auto object = peer.object(row.storedKey);
        ASSERT_TRUE(object.has_value());
        EXPECT_EQ(object->size, content.size());
        EXPECT_EQ(object->md5, QCryptographicHash::hash(content, QCryptographicHash::Md5));
        QFile copy(object->path);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_TRUE(copy.readAll() == content);

        // The last recorded request belongs to this row's upload; rfind at position 0 only tests
        // whether the target starts with "//".
        const ZorbePeer::Request sent = peer.requests().back();
        EXPECT_EQ(sent.status, 200) << sent.rejection;
        EXPECT_EQ(sent.target.rfind("//", 0), std::string::npos) << sent.target;
    }
}

TEST_F(ZorbeUpload, RejectionsComeBackAsErrorTextsWithTheStatus)
{
    struct Row
    {
        const char* name;
        std::string accessKey;
        std::string secretKey;
        std::string bucket;
        std::string peerReason;
    };
    // A wrong bucket shows up as a signature mismatch rather than a missing bucket. An empty
    // access key is still sent, because signing accepts it, and the peer then refuses it as an
    // unknown key.
    const Row rows[] = {
        {"wrong secret", kAccessKey, "not-the-secret", kBucket, "SignatureDoesNotMatch"},
        {"wrong bucket", kAccessKey, kSecretKey, "other-bucket", "SignatureDoesNotMatch"},
        {"empty access key", "", kSecretKey, kBucket, "InvalidAccessKeyId"},
    };
    const QString file = writeFile(dir, QStringLiteral("app.apk"), randomBytes(70 * 1024));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ZorbeClient::setCredentials(credentialsFor(peer, row.accessKey, row.secretKey, row.bucket));
        const Result<QString> response = upload(file, QStringLiteral("velmora/app.apk"));
        ASSERT_FALSE(response.ok());
        EXPECT_TRUE(response.error().contains(QStringLiteral("403"))) << response.error().toStdString();

        const ZorbePeer::Request sent = peer.requests().back();
        EXPECT_EQ(sent.status, 403);
        EXPECT_EQ(sent.rejection, row.peerReason);
        // The header must begin with "Zorbe ", the row's access key and a colon, which for the
        // empty key is just "Zorbe :".
        EXPECT_EQ(sent.authorization.rfind("Zorbe " + row.accessKey + ":", 0), 0u) << sent.authorization;
    }
    EXPECT_FALSE(peer.object(QStringLiteral("velmora/app.apk")).has_value());
}

TEST_F(ZorbeUpload, WithoutLoadedCredentialsNothingIsSent)
{
    // Clears the fixture's credentials so both keys are null; the client must fail with its fixed
    // message before any connection is made.
    ZorbeClient::setCredentials({});
    const QString file = writeFile(dir, QStringLiteral("app.apk"), randomBytes(1000));
    const Result<QString> response = upload(file, QStringLiteral("velmora/app.apk"));
    ASSERT_FALSE(response.ok());
    EXPECT_EQ(response.error(), QStringLiteral("ak or sk is null"));
    EXPECT_TRUE(peer.requests().empty());
}

TEST_F(ZorbeUpload, FileGoneBeforeSendingOrUnreachablePeerIsAFailureResponse)
{
    const QString file = writeFile(dir, QStringLiteral("app.apk"), randomBytes(300 * 1024));
    {
        // The digest line is written after hashing and before the file is opened for sending.
        const DebugCapture capture([&file](const QString& line) {
            if (line.startsWith(QStringLiteral("============ Content-MD5"))) {
                QFile::remove(file);
            }
        });
        const Result<QString> response = upload(file, QStringLiteral("velmora/app.apk"));
        ASSERT_FALSE(response.ok());
        EXPECT_TRUE(response.error().contains(file)) << response.error().toStdString();
    }
    EXPECT_FALSE(QFile::exists(file));
    // Removing the file after hashing stops the upload before any request reaches the peer, and
    // the failure text names the vanished path.
    EXPECT_TRUE(peer.requests().empty());

    // A file that never existed must fail too, with no particular wording required.
    const Result<QString> missing = upload(dir.filePath(QStringLiteral("never-there.apk")), QStringLiteral("k"));
    EXPECT_FALSE(missing.ok());

    // Listening and then closing at once only finds a local port with no server bound to it, so
    // nothing answers when the upload connects.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ZorbeClient::setCredentials({QStringLiteral("ak"), QStringLiteral("sk"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("b")});
    const QString other = writeFile(dir, QStringLiteral("other.apk"), randomBytes(1024));
    const Result<QString> refused = upload(other, QStringLiteral("velmora/other.apk"));
    ASSERT_FALSE(refused.ok());
    // Only a non-empty error text is required, because the wording of a connection failure is not
    // fixed here.
    EXPECT_FALSE(refused.error().isEmpty());
}

TEST_F(ZorbeUpload, DebugOutputMasksKeysAndSignature)
{
    const QString file = writeFile(dir, QStringLiteral("app.apk"), randomBytes(2 * 1024 * 1024));
    const DebugCapture capture;
    ASSERT_TRUE(upload(file, QStringLiteral("velmora/app.apk")).ok());

    const QString output = capture.text();
    const std::string authorization = peer.requests().back().authorization;
    // The signature is everything after the first colon of "Zorbe <access key>:<signature>".
    const QString signature = QString::fromStdString(authorization.substr(authorization.find(':') + 1));
    EXPECT_FALSE(output.contains(QString::fromStdString(kSecretKey)));
    EXPECT_FALSE(output.contains(QString::fromStdString(kAccessKey)));
    EXPECT_FALSE(output.contains(signature));
    // Keys and signature may appear only masked: the access key as "AK***", which with this key is
    // its first two characters, and the signature as its first two characters followed by "***".
    EXPECT_TRUE(
        output.contains(QStringLiteral("Authorization: Zorbe AK***:") + signature.left(2) + QStringLiteral("***")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("============ 上传中 ")));
}

// What goes on the wire, read by a plain socket: request line, header order, content type and length.
TEST(ZorbeRequestForm, HeadersInOrderAndKeyWithoutDoubleSlash)
{
    // A bare server is used instead of the peer so the exact request bytes, including header
    // order, can be inspected.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        // Data can arrive in pieces, so it builds up in received and the reply goes out only once
        // the whole request is in.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, socket] {
            received += socket->readAll();
            const auto end = received.indexOf("\r\n\r\n");
            const QRegularExpressionMatch length = QRegularExpression(QStringLiteral("(?i)content-length: (\\d+)"))
                                                       .match(QString::fromLatin1(received.left(end)));
            // The body starts end + 4 bytes in, just past the blank line; with the 123457-byte
            // file the reply waits until received holds end + 4 + 123457 bytes.
            if (end >= 0 && length.hasMatch() && received.size() >= end + 4 + length.captured(1).toLongLong()) {
                // Connection: close together with the disconnect ends the exchange so the client's
                // task can finish.
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            }
        });
    });

    const TempDir dir;
    const QByteArray content = randomBytes(123457);
    const QString file = writeFile(dir, QStringLiteral("a.apk"), content);
    ZorbeClient::setCredentials({QStringLiteral("AK"), QStringLiteral("SK"),
                                 QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()),
                                 QStringLiteral("bucket")});
    // The key is given with a leading slash on purpose, to check that it is not doubled in the
    // request line.
    const Result<QString> response = finishUpload(ZorbeClient::putFile(file, QStringLiteral("/velmora/a.apk")));
    // Cleared before the assertions so that a failing ASSERT cannot leave credentials set for
    // later tests.
    ZorbeClient::setCredentials({});
    ASSERT_TRUE(response.ok()) << response.error().toStdString();
    EXPECT_EQ(*response, QStringLiteral("http://127.0.0.1:%1/velmora/a.apk").arg(server.serverPort()));

    const auto end = received.indexOf("\r\n\r\n");
    ASSERT_GE(end, 0);
    const QByteArray head = received.left(end);
    const QByteArray body = received.mid(end + 4);
    const QStringList lines = QString::fromLatin1(head).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    // The path is the key alone, without the bucket name, and with a single leading slash.
    EXPECT_EQ(lines.first(), QStringLiteral("PUT /velmora/a.apk HTTP/1.1"));
    // Returns the index of the first header line with that name, matched case-insensitively, or
    // -1; index 0 is the request line and is skipped.
    const auto position = [&lines](const QString& name) {
        for (int i = 1; i < lines.size(); ++i) {
            if (lines[i].startsWith(name + QLatin1Char(':'), Qt::CaseInsensitive)) {
                return i;
            }
        }
        return -1;
    };
    const auto value = [&](const QString& name) {
        // lines.value(-1) yields an empty string, so a missing header gives an empty value instead
        // of an out-of-range access.
        return lines.value(position(name)).section(QLatin1Char(':'), 1).trimmed();
    };
    const int md5 = position(QStringLiteral("Content-MD5"));
    const int date = position(QStringLiteral("Date"));
    const int acl = position(QStringLiteral("x-zorbe-acl"));
    const int authorization = position(QStringLiteral("Authorization"));
    // Content-MD5 must be present, then Date, then x-zorbe-acl, then Authorization, in that order.
    ASSERT_GT(md5, 0);
    EXPECT_LT(md5, date);
    EXPECT_LT(date, acl);
    EXPECT_LT(acl, authorization);
    EXPECT_EQ(value(QStringLiteral("Content-MD5")),
              QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toBase64()));
    EXPECT_EQ(value(QStringLiteral("x-zorbe-acl")), QStringLiteral("public-read"));
    EXPECT_EQ(value(QStringLiteral("Content-Type")), QStringLiteral("application/octet-stream"));
    EXPECT_TRUE(value(QStringLiteral("Authorization")).startsWith(QStringLiteral("Zorbe AK:")));
    // section(':', 1) with no end keeps everything after the first colon, so the colons in the
    // time stay part of the date.
    const QString sentDate = lines[date].section(QLatin1Char(':'), 1).trimmed();
    const QDateTime parsed = QLocale::c().toDateTime(sentDate, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    ASSERT_TRUE(parsed.isValid()) << sentDate.toStdString();
    // The parsed fields are taken as UTC and must lie within 120 seconds of the current UTC time,
    // in either direction.
    EXPECT_LT(std::abs(QDateTime(parsed.date(), parsed.time(), Qt::UTC).secsTo(QDateTime::currentDateTimeUtc())), 120);
    EXPECT_TRUE(body == content);
}

TEST(ZorbeCredentialsLoading, ReadsTheFourSettingsAndEmptyForAbsentOnes)
{
    // Starts the real stores so that loadCredentials reads from the settings store; credentials
    // are cleared first so nothing left over from another test can look like a loaded value.
    velmora::test::SettingsSandbox settings;
    ZorbeClient::setCredentials({});
    ZorbeClient::loadCredentials();
    ZorbeCredentials loaded = ZorbeClient::credentials();
    // QString() compares equal to an empty string, so an absent setting may load as either null or
    // empty.
    EXPECT_EQ(loaded.accessKey, QString());
    EXPECT_EQ(loaded.secretKey, QString());
    EXPECT_EQ(loaded.endPoint, QString());
    EXPECT_EQ(loaded.bucketName, QString());

    // All four keys are written through the store, with non-ASCII text in the secret, and then
    // loaded again.
    settings.set(EnvKeys::zorbeAccessKey, QStringLiteral("ak-1"));
    settings.set(EnvKeys::zorbeSecretKey, QStringLiteral("sk-秘密"));
    settings.set(EnvKeys::zorbeEndPoint, QStringLiteral("https://bucket.zorbe.example"));
    settings.set(EnvKeys::zorbeBucketName, QStringLiteral("bucket"));
    ZorbeClient::loadCredentials();
    loaded = ZorbeClient::credentials();
    EXPECT_EQ(loaded.accessKey, QStringLiteral("ak-1"));
    EXPECT_EQ(loaded.secretKey, QStringLiteral("sk-秘密"));
    EXPECT_EQ(loaded.endPoint, QStringLiteral("https://bucket.zorbe.example"));
    EXPECT_EQ(loaded.bucketName, QStringLiteral("bucket"));
    ZorbeClient::setCredentials({});
}
