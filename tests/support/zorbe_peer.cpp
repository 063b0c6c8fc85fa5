/*
 * Emulates an object store that accepts signed PUT uploads and HEAD lookups on any path, using the
 * path after the leading "/" as the object key. Each request must carry a date within fifteen
 * minutes and an HMAC-SHA1 signature over a canonical string built from the method, headers,
 * bucket and key; a failure answers 403 with an XML code. Accepted PUTs keep the digest and size
 * by key, and optionally the bytes in a folder, and HEAD reports them. Every request is recorded,
 * with the object map and request list shared under one mutex.
 */
#include "support/zorbe_peer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QTimeZone>
#include <QUrl>

namespace velmora::test {

namespace {

constexpr qint64 kMaxSkewSeconds = 15 * 60;

// Base64 of the raw HMAC-SHA1 digest under the given key, the form compared with the text after
// ":" in the Authorization header.
std::string hmacSha1Base64(const std::string& text, const std::string& key)
{
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), QByteArray::fromStdString(key),
                                            QCryptographicHash::Sha1)
        .toBase64()
        .toStdString();
}

// Parses an HTTP date in the C locale, so English day and month names match. The zone is then set
// to UTC, because the format matches "GMT" only as literal text.
std::optional<QDateTime> parseHttpDate(const std::string& text)
{
    QDateTime parsed =
        QLocale::c().toDateTime(QString::fromStdString(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    parsed.setTimeZone(QTimeZone::utc());
    return parsed;
}

} // namespace

ZorbePeer::ZorbePeer(std::string accessKey, std::string secretKey, std::string bucket, QString storeDir)
    : m_accessKey(std::move(accessKey)), m_secretKey(std::move(secretKey)), m_bucket(std::move(bucket)),
      m_storeDir(std::move(storeDir))
{
    m_server.Put(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader& reader) { handlePut(request, response, reader); });
    // The server hands HEAD requests to the GET routes; a GET is not part of what the client does.
    m_server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "HEAD") {
            handleHead(request, response);
        } else {
            // Any real GET is refused with 405.
            response.status = 405;
        }
    });
    // One request per connection: a client that keeps the connection open would hold up stop().
    m_server.set_keep_alive_max_count(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_serving.emplace(m_server);
}

ZorbePeer::~ZorbePeer() = default;

QString ZorbePeer::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

std::optional<ZorbePeer::Object> ZorbePeer::object(const QString& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_objects.find(key);
    if (found == m_objects.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<ZorbePeer::Request> ZorbePeer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void ZorbePeer::handlePut(const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader)
{
    // The atomic counter lets only the first PUT over the peer's life wait the configured delay,
    // even when several arrive at once.
    if (m_putCount.fetch_add(1) == 0) {
        std::this_thread::sleep_for(m_firstAnswerDelay.load());
    }
    Request record{request.method, request.target, request.get_header_value("Authorization"), 0, {}};
    std::string& rejection = record.rejection;
    // reject keeps only the first reason, so the order of the checks decides which code the client
    // sees.
    const auto reject = [&rejection](const std::string& why) {
        if (rejection.empty()) {
            rejection = why;
        }
    };
    // A missing header is rejected, but its value is still read as empty so the remaining checks
    // run.
    const auto header = [&](const char* name) {
        if (!request.has_header(name)) {
            reject(std::string("MissingHeader ") + name);
        }
        return request.get_header_value(name);
    };

    const std::string contentMd5 = header("Content-MD5");
    const std::string date = header("Date");
    const std::string acl = header("x-zorbe-acl");
    const std::string authorization = header("Authorization");
    const std::string contentType = header("Content-Type");

    // The object key is the whole path after the first "/", so "//key" would name a different object.
    if (request.path.rfind("//", 0) == 0) {
        reject("InvalidObjectName");
    }
    const std::string key = request.path.substr(1);
    if (contentType != "application/octet-stream") {
        reject("InvalidContentType");
    }
    if (acl != "public-read") {
        reject("InvalidAcl");
    }

    // For bucket "b" and key "d/x.apk", the newline-joined lines are PUT, the Content-MD5, the
    // content type, the date, "x-zorbe-acl:public-read" and "/b/d/x.apk".
    const std::string toSign =
        "PUT\n" + contentMd5 + "\n" + contentType + "\n" + date + "\nx-zorbe-acl:" + acl + "\n/" + m_bucket + "/" + key;
    if (const std::string problem = authorizationProblem(authorization, date, toSign); !problem.empty()) {
        reject(problem);
    }

    // The body is always drained, so the client reads the answer rather than a reset connection.
    QCryptographicHash md5(QCryptographicHash::Md5);
    const QString keyText = QString::fromStdString(key);
    // The whole key is percent-encoded into one file name, so "d/x y" is stored as "d%2Fx%20y" in
    // the folder rather than in a subfolder.
    const QString storedPath = m_storeDir.isEmpty()
                                   ? QString()
                                   : QDir(m_storeDir).filePath(QString::fromLatin1(QUrl::toPercentEncoding(keyText)));
    // Bytes go to a ".part" file, which is renamed only when the whole upload passed, so a
    // rejected body never replaces a stored object.
    QFile stored(storedPath + QStringLiteral(".part"));
    // Nothing is written when no folder is set, when a header check already failed, or when the
    // file cannot be opened. In the last case an accepted object is recorded without a path.
    const bool storing = !storedPath.isEmpty() && rejection.empty() && stored.open(QIODevice::WriteOnly);
    qint64 size = 0;
    reader([&](const char* data, size_t length) {
        md5.addData(QByteArrayView(data, static_cast<qsizetype>(length)));
        size += static_cast<qint64>(length);
        // Returning false when a write comes up short stops the read of the body.
        return !storing || stored.write(data, static_cast<qint64>(length)) == static_cast<qint64>(length);
    });
    if (md5.result().toBase64().toStdString() != contentMd5) {
        reject("BadDigest");
    }
    if (storing) {
        stored.close();
        if (rejection.empty()) {
            // The old file is removed first because QFile::rename does not overwrite an existing
            // target.
            QFile::remove(storedPath);
            if (!stored.rename(storedPath)) {
                reject("InternalError");
            }
        } else {
            stored.remove();
        }
    }

    // An accepted PUT answers the scripted status, or 200 while that status is 0; any rejection
    // answers 403.
    record.status = rejection.empty() ? (m_putStatus.load() != 0 ? m_putStatus.load() : 200) : 403;
    response.status = record.status;
    if (!rejection.empty()) {
        response.set_content("<Error><Code>" + rejection + "</Code></Error>", "application/xml");
    }

    const std::lock_guard lock(m_mutex);
    if (rejection.empty()) {
        m_objects[keyText] = Object{md5.result(), size, storing ? storedPath : QString()};
    }
    m_requests.push_back(std::move(record));
}

void ZorbePeer::handleHead(const httplib::Request& request, httplib::Response& response)
{
    Request record{request.method, request.target, request.get_header_value("Authorization"), 0, {}};
    // HEAD checks only the date and signature. Its canonical string leaves the MD5 and type lines
    // empty: HEAD, two empty lines, the date, then "/bucket/key".
    const std::string key = request.path.substr(1);
    const std::string date = request.get_header_value("Date");
    record.rejection =
        authorizationProblem(record.authorization, date, "HEAD\n\n\n" + date + "\n/" + m_bucket + "/" + key);
    const std::lock_guard lock(m_mutex);
    const auto found = m_objects.find(QString::fromStdString(key));
    if (!record.rejection.empty()) {
        record.status = 403;
    } else if (found == m_objects.end()) {
        record.status = 404;
    } else {
        record.status = 200;
        // The ETag is the upper-case hex digest in quotes, and Content-MD5 is the base64 of the
        // same digest.
        response.set_header("ETag", "\"" + found->second.md5.toHex().toUpper().toStdString() + "\"");
        response.set_header("Content-MD5", found->second.md5.toBase64().toStdString());
    }
    response.status = record.status;
    m_requests.push_back(std::move(record));
}

std::string ZorbePeer::authorizationProblem(const std::string& authorization, const std::string& date,
                                            const std::string& toSign) const
{
    // An unparsable or missing Date, or one more than 900 seconds away from the current UTC time
    // in either direction, fails before the signature is examined.
    if (const auto when = parseHttpDate(date);
        !when || std::abs(when->secsTo(QDateTime::currentDateTimeUtc())) > kMaxSkewSeconds) {
        return "RequestTimeTooSkewed";
    }
    const std::string prefix = "Zorbe ";
    // The search for ":" starts after "Zorbe ", so "Zorbe AK:sig" splits into the access key "AK"
    // and the signature "sig".
    const auto colon = authorization.find(':', prefix.size());
    if (authorization.rfind(prefix, 0) != 0 || colon == std::string::npos) {
        return "InvalidAuthorization";
    }
    if (authorization.substr(prefix.size(), colon - prefix.size()) != m_accessKey) {
        return "InvalidAccessKeyId";
    }
    if (authorization.substr(colon + 1) != hmacSha1Base64(toSign, m_secretKey)) {
        return "SignatureDoesNotMatch";
    }
    return {};
}

} // namespace velmora::test
