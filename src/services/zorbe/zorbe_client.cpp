/*
 * Uploads files to the object storage with signed PUT requests, using credentials held in one
 * process-wide store. putFile computes the file's Base64 MD5 on a pool thread, opens the file and
 * passes it to put. put builds the object address, signs method, digest, type, date, ACL header
 * and "/bucket/key" through _sign, and sends the stream through sendStreamed. Credentials are
 * copied out of the store at each call, so setCredentials affects only requests that start
 * afterwards.
 */
#include "services/zorbe/zorbe_client.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QLocale>
#include <QMessageAuthenticationCode>
#include <QPromise>
#include <QThreadPool>
#include <QUrl>
#include <memory>

#include <QCoro/QCoroFuture>

#include "services/net/streamed_upload.h"
#include "services/secret_mask.h"

namespace velmora {

namespace {

constexpr qsizetype kReadChunk = 256 * 1024;

ZorbeCredentials& credentialStore()
{
    // Function-local static: created on first use and read by copy through credentials().
    static ZorbeCredentials store;
    return store;
}

Result<QString> failure(const QString& text)
{
    return Failure(text);
}

// The digest of a large file takes seconds; it runs on a pool thread and resumes here.
QCoro::Task<std::optional<QString>> md5Base64OnWorker(QString file)
{
    // The promise is shared so that the pool task keeps it alive even after this coroutine has
    // returned.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    QFuture<std::optional<QString>> future = promise->future();
    // The future must be started before it is awaited, or the awaiting side would see it as not
    // yet running.
    promise->start();
    QThreadPool::globalInstance()->start([promise, file] {
        promise->addResult(ZorbeClient::getFileMd5Base64(file));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace

void ZorbeClient::setCredentials(const ZorbeCredentials& credentials)
{
    credentialStore() = credentials;
}

ZorbeCredentials ZorbeClient::credentials()
{
    return credentialStore();
}

QCoro::Task<Result<QString>> ZorbeClient::putFile(QString file, QString objectKey)
{
    // The file is read twice: once here for Content-MD5, then again as the request body.
    const std::optional<QString> md5 = co_await md5Base64OnWorker(file);
    if (!md5) {
        co_return failure(QStringLiteral("无法读取文件 %1").arg(file));
    }
    qDebug().noquote() << QStringLiteral("============ Content-MD5 %1 %2").arg(file, *md5);

    QFile stream(file);
    if (!stream.open(QIODevice::ReadOnly)) {
        co_return failure(QStringLiteral("无法打开文件 %1：%2").arg(file, stream.errorString()));
    }
    // The QFile lives in this frame until put finishes, as put requires of its stream.
    co_return co_await put(objectKey, &stream, *md5, stream.size());
}

QCoro::Task<Result<QString>> ZorbeClient::put(QString objectKey, QIODevice* stream, QString contentMd5, qint64 length)
{
    if (objectKey.startsWith(QLatin1Char('/'))) {
        objectKey.remove(0, 1);
    }
    const ZorbeCredentials keys = credentials();
    const QString endPoint = keys.endPoint.value_or(QString());
    const QString address = endPoint + QLatin1Char('/') + objectKey;
    const QString date = httpDate(QDateTime::currentDateTimeUtc());
    const QString canonicalHeader = QStringLiteral("x-zorbe-acl:") + kAcl;
    const QString canonicalResource =
        QLatin1Char('/') + keys.bucketName.value_or(QString()) + QLatin1Char('/') + objectKey;

    const std::optional<QString> authorization = _sign(contentMd5, date, canonicalHeader, canonicalResource);
    if (!authorization) {
        // Only a missing access key or secret key stops signing; an absent endpoint or bucket is
        // signed as empty text and is caught by the URL check below.
        co_return failure(kNullKeysError);
    }

    // The key goes into the path as text: characters such as "#" or "?" must not end the path.
    QUrl url(endPoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return failure(QStringLiteral("对象存储地址无效：%1").arg(endPoint));
    }
    // In DecodedMode, Qt percent-encodes characters such as "#" and "?" in the key instead of
    // treating them as URL delimiters.
    url.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/') + objectKey, QUrl::DecodedMode);

    StreamedRequest request;
    request.method = "PUT";
    request.url = url;
    request.headers = {{"Content-MD5", contentMd5.toUtf8()},
                       {"Date", date.toUtf8()},
                       {"x-zorbe-acl", kAcl.toUtf8()},
                       {"Authorization", authorization->toUtf8()},
                       {"Content-Type", kContentType.toUtf8()}};
    request.body = stream;
    request.bodyLength = length;

    const QString accessKey = keys.accessKey.value_or(QString());
    // Only the part after the first ":" of "Zorbe ak:sig" is the signature, and it is logged
    // masked.
    const QString signature = authorization->mid(authorization->indexOf(QLatin1Char(':')) + 1);
    qDebug().noquote() << QStringLiteral("zorbe PUT %1\n  Content-MD5: %2\n  Date: %3\n  x-zorbe-acl: %4\n"
                                         "  Authorization: Zorbe %5:%6\n  Content-Type: %7\n  Content-Length: %8")
                              .arg(address, contentMd5, date, kAcl, maskSecret(accessKey), maskSecret(signature),
                                   kContentType)
                              .arg(length);

    // A named callback: g++ 12 destroys a converted lambda temporary inside co_await twice.
    const std::function<void(qint64, qint64)> progress = [](qint64 sent, qint64 total) {
        qDebug().noquote() << QStringLiteral("============ 上传中 %1/%2").arg(sent).arg(total);
    };
    const StreamedReply reply = co_await sendStreamed(request, progress);
    if (reply.status != 0) {
        qDebug().noquote()
            << QStringLiteral("============ 下载中... %1/%2").arg(reply.body.size()).arg(reply.body.size());
    }

    const int status = reply.status;
    const QString& reason = reply.reason;
    qDebug().noquote() << QStringLiteral("zorbe 响应 %1 %2 %3").arg(status).arg(reason, address);
    if (reply.failed()) {
        if (status != 0) {
            co_return failure(QStringLiteral("HTTP %1 %2：%3").arg(status).arg(reason, reply.errorString));
        }
        co_return failure(reply.errorString);
    }
    // An answer that arrived but lies outside 2xx is reported with the address that failed.
    if (status < 200 || status > 299) {
        co_return failure(QStringLiteral("HTTP %1 %2：%3").arg(status).arg(reason, address));
    }
    co_return address;
}

std::optional<QString> ZorbeClient::_sign(const QString& contentMd5, const QString& date,
                                          const QString& canonicalHeader, const QString& canonicalResource)
{
    const ZorbeCredentials keys = credentials();
    if (!keys.accessKey || !keys.secretKey) {
        return std::nullopt;
    }
    const QString toSign =
        QStringList{QStringLiteral("PUT"), contentMd5, kContentType, date, canonicalHeader, canonicalResource}.join(
            QLatin1Char('\n'));
    // The lines are joined with "\n" and nothing is added at the end, so the last line is the
    // resource.
    return QStringLiteral("Zorbe ") + *keys.accessKey + QLatin1Char(':') + toHmacSha1Base64(toSign, *keys.secretKey);
}

std::optional<QByteArray> ZorbeClient::getFileMd5Bytes(const QString& file)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray buffer(kReadChunk, Qt::Uninitialized);
    for (;;) {
        // Reading in 256 KiB chunks keeps memory flat: a 600 KiB file reads 256, 256 and 88 KiB,
        // then 0 ends the loop.
        const qint64 read = input.read(buffer.data(), buffer.size());
        // A read error drops the partial digest instead of returning a wrong one.
        if (read < 0) {
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        hash.addData(QByteArrayView(buffer.constData(), read));
    }
    return hash.result();
}

std::optional<QString> ZorbeClient::getFileMd5Base64(const QString& file)
{
    const std::optional<QByteArray> digest = getFileMd5Bytes(file);
    if (!digest) {
        return std::nullopt;
    }
    return QString::fromLatin1(digest->toBase64());
}

QString ZorbeClient::toHmacSha1Base64(const QString& text, const QString& key)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(text.toUtf8(), key.toUtf8(), QCryptographicHash::Sha1).toBase64());
}

QString ZorbeClient::httpDate(const QDateTime& utc)
{
    // The C locale keeps day and month names in English whatever the system locale is, and toUTC
    // makes a non-UTC input print as GMT correctly.
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

} // namespace velmora
