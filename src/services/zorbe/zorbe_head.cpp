// The signed HEAD request, which tells whether an object already holds a file's bytes.
#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

#include <QCoro/QCoroNetworkReply>

#include "services/secret_mask.h"
#include "services/zorbe/zorbe_client.h"

namespace velmora {

namespace {

struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};

ZorbeObjectHead headFailure(const QString& text)
{
    ZorbeObjectHead head;
    head.errorText = text;
    return head;
}

// Content-MD5 (Base64) when the service sends it, else an ETag of 32 hex digits in quotes.
std::optional<QByteArray> storedMd5(const QNetworkReply& reply)
{
    const QByteArray contentMd5 = reply.rawHeader("Content-MD5").trimmed();
    if (!contentMd5.isEmpty()) {
        const auto decoded = QByteArray::fromBase64Encoding(contentMd5, QByteArray::AbortOnBase64DecodingErrors);
        if (decoded && decoded.decoded.size() == 16) {
            return decoded.decoded;
        }
    }
    static const QRegularExpression kPlainMd5(QStringLiteral("^\"?([0-9A-Fa-f]{32})\"?$"));
    const QRegularExpressionMatch match = kPlainMd5.match(QString::fromLatin1(reply.rawHeader("ETag").trimmed()));
    if (match.hasMatch()) {
        return QByteArray::fromHex(match.captured(1).toLatin1());
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<ZorbeObjectHead> ZorbeClient::head(QString objectKey)
{
    if (objectKey.startsWith(QLatin1Char('/'))) {
        objectKey.remove(0, 1);
    }
    const ZorbeCredentials keys = credentials();
    if (!keys.accessKey || !keys.secretKey) {
        co_return headFailure(kNullKeysError);
    }
    const QString endPoint = keys.endPoint.value_or(QString());
    QUrl url(endPoint, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return headFailure(QStringLiteral("对象存储地址无效：%1").arg(endPoint));
    }
    url.setPath(url.path(QUrl::FullyDecoded) + QLatin1Char('/') + objectKey, QUrl::DecodedMode);
    const QString address = endPoint + QLatin1Char('/') + objectKey;

    // The same scheme as the PUT: verb, Content-MD5 and Content-Type (both empty for a HEAD), date,
    // then the resource; a HEAD carries no x-zorbe- headers.
    const QString date = httpDate(QDateTime::currentDateTimeUtc());
    const QString resource = QLatin1Char('/') + keys.bucketName.value_or(QString()) + QLatin1Char('/') + objectKey;
    const QString toSign = QStringList{QStringLiteral("HEAD"), QString(), QString(), date, resource}.join(u'\n');
    const QString signature = toHmacSha1Base64(toSign, *keys.secretKey);

    QNetworkRequest request(url);
    request.setRawHeader("Date", date.toUtf8());
    request.setRawHeader("Authorization", (QStringLiteral("Zorbe ") + *keys.accessKey + u':' + signature).toUtf8());
    qDebug().noquote() << QStringLiteral("zorbe HEAD %1\n  Date: %2\n  Authorization: Zorbe %3:%4")
                              .arg(address, date, maskSecret(*keys.accessKey), maskSecret(signature));

    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(manager->head(request));
    co_await reply.get();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    qDebug().noquote() << QStringLiteral("zorbe HEAD 响应 %1 %2").arg(status).arg(address);
    ZorbeObjectHead head;
    if (status == 404) {
        co_return head;
    }
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return headFailure(status != 0 ? QStringLiteral("HTTP %1 %2：%3").arg(status).arg(reason, address)
                                          : reply->errorString());
    }
    head.exists = true;
    head.md5 = storedMd5(*reply);
    head.url = address;
    co_return head;
}

} // namespace velmora
