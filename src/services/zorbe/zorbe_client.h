#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "store/result.h"

class QIODevice;

namespace velmora {

// The process-wide object-storage credentials. Each is absent until loaded.
struct ZorbeCredentials
{
    std::optional<QString> accessKey;
    std::optional<QString> secretKey;
    std::optional<QString> endPoint;
    std::optional<QString> bucketName;
};

// What the object storage holds under a key, as a signed HEAD found it.
struct ZorbeObjectHead
{
    std::optional<QString> errorText; // set when the question could not be answered
    bool exists = false;
    // The raw 16-byte MD5 of the stored bytes: from Content-MD5, else from an ETag that is a plain
    // MD5 (an object stored in parts has another kind of ETag, and then nothing is known).
    std::optional<QByteArray> md5;
    std::optional<QString> url; // endpoint + "/" + object key, when it exists
};

// Uploads one local file to a bucket of the object storage with a single signed PUT.
// The calling thread's event loop drives it; the file digest and the request itself (see
// sendStreamed) run on worker threads, so the window stays responsive and the upload keeps pace
// with the link. Nothing here throws: failures are responses with
// an error text. Requests and progress go to the debug output with the keys and the signature masked.
class ZorbeClient final
{
public:
    ZorbeClient() = delete;

    // Reads "zorbeAccessKey", "zorbeSecretKey", "zorbeEndPoint" and "zorbeBucketName" from the
    // settings store (absent keys load as empty texts). Called at start-up and whenever one of the
    // four settings is saved.
    static void loadCredentials();
    static void setCredentials(const ZorbeCredentials& credentials);
    static ZorbeCredentials credentials();

    // Digest, open, then the signed PUT. Yields the address (endpoint + "/" + object key) of the
    // stored object, or what stopped the upload.
    static QCoro::Task<Result<QString>> putFile(QString file, QString objectKey);

    // The signed PUT of `stream` (open for reading; must outlive the task and is read on a worker
    // thread until it ends) as the object `objectKey`.
    // A leading "/" of the key is dropped. `length` is the number of bytes the stream holds.
    static QCoro::Task<Result<QString>> put(QString objectKey, QIODevice* stream, QString contentMd5, qint64 length);

    // The signed HEAD of the object `objectKey` (a leading "/" dropped): whether it exists and the
    // digest of its bytes. Always yields an answer.
    static QCoro::Task<ZorbeObjectHead> head(QString objectKey);

    // The Authorization value "Zorbe <access key>:<signature>", or nothing when the access key or the
    // secret key has not been loaded (the caller reports "ak or sk is null").
    static std::optional<QString> _sign(const QString& contentMd5, const QString& date, const QString& canonicalHeader,
                                        const QString& canonicalResource);

    // The 16-byte MD5 of the file's content, read in chunks; nothing when it cannot be read.
    static std::optional<QByteArray> getFileMd5Bytes(const QString& file);
    // That digest in standard Base64 with padding.
    static std::optional<QString> getFileMd5Base64(const QString& file);
    // Base64 of HMAC-SHA1 over the UTF-8 bytes of `text` keyed with the UTF-8 bytes of `key`.
    static QString toHmacSha1Base64(const QString& text, const QString& key);

    // The request date in the RFC 1123 GMT form, for example "Sun, 06 Nov 1994 08:49:37 GMT".
    static QString httpDate(const QDateTime& utc);

    static inline const QString kNullKeysError = QStringLiteral("ak or sk is null");
    static inline const QString kAcl = QStringLiteral("public-read");
    static inline const QString kContentType = QStringLiteral("application/octet-stream");
};

} // namespace velmora
