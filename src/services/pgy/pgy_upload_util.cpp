/*
 * Talks to the Pgyer API and its upload endpoint in three steps that a caller chains. getPgyToken
 * fetches the upload credential, doUpload streams the build as a multipart form to the
 * credential's endpoint, and checkUploadRelease polls buildInfo through queryBuildInfo until
 * publishing leaves the busy codes. Both API calls share one lazily created QNetworkAccessManager
 * and go through apiRequest, which puts every parameter in the URL query and posts an empty body.
 * The upload goes through sendStreamed instead of that manager. The API key, signature and
 * security token reach the debug output only through maskSecret.
 */
#include "services/pgy/pgy_upload_util.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>
#include <memory>
#include <utility>
#include <vector>

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>

#include "core/timings.h"
#include "services/net/streamed_upload.h"
#include "services/secret_mask.h"
#include "services/service_hosts.h"
#include "store/env_config/env_config_operator.h"

namespace velmora {

namespace {

const QString kTokenPath = QStringLiteral("/apiv2/app/getCOSToken");
const QString kBuildInfoPath = QStringLiteral("/apiv2/app/buildInfo");
const QString kApiKeyParam = QStringLiteral("_api_key");

// The coroutine resumes inside the reply's finished signal; the reply is released from the loop.
struct DeleteLater
{
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

using QueryItems = std::vector<std::pair<QString, QString>>;

// Parameters in the given order, each value URI-component encoded (`keep` left as is).
QString encodeQuery(const QueryItems& items, const QByteArray& keep = {})
{
    // Items are joined with "&" in vector order, for example {("a","x y"),("b","1")} gives
    // "a=x%20y&b=1".
    QString query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) {
            query += QLatin1Char('&');
        }
        query += name + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value, keep));
    }
    return query;
}

// The same query for the debug output, with the API key masked.
QString loggedQuery(QueryItems items)
{
    for (auto& [name, value] : items) {
        if (name == kApiKeyParam) {
            value = maskSecret(value);
        }
    }
    // Keeping "*" unencoded leaves a mask such as "ab***" readable instead of "ab%2A%2A%2A".
    return encodeQuery(items, "*");
}

QNetworkRequest apiRequest(const QString& path, const QueryItems& items)
{
    QUrl url(ServiceHosts::pgyApiBase() + path);
    // The query is encoded once here; the logged copy is built separately, so masking never
    // changes what is sent.
    url.setQuery(encodeQuery(items));
    QNetworkRequest request(url);
    // The body is empty; the parameters travel in the query.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    qDebug().noquote() << QStringLiteral("pgy POST %1%2?%3").arg(ServiceHosts::pgyApiBase(), path, loggedQuery(items));
    return request;
}

int httpStatus(const QNetworkReply* reply)
{
    // Without an HTTP answer, for example a refused connection, the attribute is empty and toInt
    // yields 0, which callers treat as "no answer".
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// A boundary that no file is likely to contain: a fixed stem and 96 random bits.
QByteArray multipartBoundary()
{
    quint32 words[3];
    QRandomGenerator::system()->fillRange(words);
    // Three 32-bit words are 12 bytes, giving 24 hex digits, so the boundary is 37 characters
    // long.
    return "velmora-form-" + QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toHex();
}

// One text field of the form, with its opening boundary line.
QByteArray textPart(const QByteArray& boundary, const QByteArray& name, const QString& value)
{
    // For name "key" and value "abc" this yields "--B", CRLF, the Content-Disposition line, a
    // blank line, "abc" and a closing CRLF, so parts can be concatenated directly.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value.toUtf8() +
           "\r\n";
}

// A file name that cannot break out of its quoted header parameter.
QString quotedFileName(QString name)
{
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    // For example, a"b.apk becomes a%22b.apk, and removed CR/LF cannot start a new header line.
    name.replace(QLatin1Char('"'), QStringLiteral("%22"));
    return name;
}

QString maskedToken(const PgyTokenEntity& token)
{
    const auto& params = token.details.params;
    // An absent code prints as "null" so the log line keeps its shape.
    return QStringLiteral("code = %1, %2 \nsignature = %3 \nx-cos-security-token = %4")
        .arg(token.code ? QString::number(*token.code) : QStringLiteral("null"), token.toString(),
             maskSecret(params.signature.value_or(QString())),
             maskSecret(params.xCosSecurityToken.value_or(QString())));
}

} // namespace

PgyUploadUtil& PgyUploadUtil::getInstance()
{
    static PgyUploadUtil instance;
    return instance;
}

QNetworkAccessManager* PgyUploadUtil::manager()
{
    // Owned by the application object, so it is gone before Qt's global state is torn down.
    if (!m_manager) {
        // m_manager is a QPointer, so it reads null again if the application object has deleted
        // the manager, and a new one is made on the next call.
        m_manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return m_manager;
}

QCoro::Task<std::optional<PgyTokenEntity>> PgyUploadUtil::getPgyToken(QString buildDescription,
                                                                      QString buildUpdateDescription)
{
    const QueryItems query{{kApiKeyParam, EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey)},
                           {QStringLiteral("buildType"), QStringLiteral("android")},
                           {QStringLiteral("buildDescription"), buildDescription},
                           {QStringLiteral("buildUpdateDescription"), buildUpdateDescription}};
    // The ReplyPtr deleter calls deleteLater instead of delete, because the reply is still
    // emitting finished when the coroutine resumes.
    const ReplyPtr reply(manager()->post(apiRequest(kTokenPath, query), QByteArray()));
    co_await reply.get();

    const int status = httpStatus(reply.get());
    // Status 0 means no HTTP answer and is not rejected here; the reply's error check below
    // reports that case.
    if (status != 0 && status != 200) {
        qDebug().noquote() << QStringLiteral("pgy 请求失败===> 错误码：%1").arg(status);
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qDebug().noquote() << QStringLiteral("pgy 请求失败 ") + reply->errorString();
        co_return std::nullopt;
    }

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    QString error;
    std::optional<PgyTokenEntity> token;
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
    } else if (!document.isObject()) {
        error = QStringLiteral("响应不是 JSON 对象");
    } else if (Result<PgyTokenEntity> read = PgyTokenEntity::fromJson(document.object())) {
        token = std::move(read).value();
    } else {
        error = read.error();
    }
    if (!token) {
        qDebug().noquote() << QStringLiteral("pgy json 转化为实体类失败... ") + error;
        co_return std::nullopt;
    }
    qDebug().noquote() << QStringLiteral("pgy 响应 200 ") + maskedToken(*token);
    // An absent code also compares unequal to 0, so a body without "code" yields nothing as well.
    if (token->code != 0) {
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<Result<void>> PgyUploadUtil::doUpload(PgyEntity pgy, QString filePath, QString fileName,
                                                  TextCallback onProgress)
{
    const QString failed = QStringLiteral("上传失败，");
    // An absent endpoint becomes an empty URL with no scheme, so the check below rejects it before
    // the file is opened.
    const QUrl url(pgy.endpoint.value_or(QString()), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
        co_return Failure(failed + QStringLiteral("上传地址无效：\"%1\"").arg(pgy.endpoint.value_or(QString())));
    }
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        co_return Failure(failed + QStringLiteral("无法打开文件 %1：%2").arg(filePath, file.errorString()));
    }

    const QByteArray boundary = multipartBoundary();
    StreamedRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary}};
    // The form parts are key, signature, x-cos-security-token and x-cos-meta-file-name, then the
    // file part's headers; the file bytes follow, and the suffix then closes the form.
    request.prefix = textPart(boundary, "key", pgy.key.value_or(QString())) +
                     textPart(boundary, "signature", pgy.signature.value_or(QString())) +
                     textPart(boundary, "x-cos-security-token", pgy.xCosSecurityToken.value_or(QString())) +
                     textPart(boundary, "x-cos-meta-file-name", fileName) + "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                     quotedFileName(QFileInfo(filePath).fileName()).toUtf8() +
                     "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    // Streamed from the file as the request goes out, never read whole.
    request.body = &file;
    // The size is read from the opened file, so the declared body length matches what the stream
    // will deliver unless the file changes meanwhile.
    request.bodyLength = file.size();
    request.suffix = "\r\n--" + boundary + "--\r\n";

    qDebug().noquote() << QStringLiteral("pgy 上传 %1 -> %2 (key = %3, signature = %4, x-cos-security-token = %5)")
                              .arg(filePath, url.toString(), pgy.key.value_or(QString()),
                                   maskSecret(pgy.signature.value_or(QString())),
                                   maskSecret(pgy.xCosSecurityToken.value_or(QString())));
    // A named callback: g++ 12 destroys a converted lambda temporary inside co_await twice.
    const std::function<void(qint64, qint64)> progress = [onProgress](qint64 sent, qint64 total) {
        // Notifications with an unknown or zero total are dropped, so the callback never receives
        // a meaningless 0.00%.
        if (onProgress && total > 0) {
            onProgress(progressText(sent, total));
        }
    };
    // The file and request live in this coroutine frame, so they outlast the streamed send that
    // reads them.
    const StreamedReply reply = co_await sendStreamed(request, progress);

    const int status = reply.status;
    qDebug().noquote() << QStringLiteral("pgy 上传响应 %1").arg(status);
    // Only 204 counts as success; even a 200 becomes the failure "200  <body>".
    if (status == 204) {
        co_return Result<void>();
    }
    if (status != 0) {
        co_return Failure(QString::number(status) + QStringLiteral("  ") + QString::fromUtf8(reply.body));
    }
    // Status 0 means no answer came, so the transport error text is the only cause.
    co_return Failure(failed + reply.errorString);
}

QCoro::Task<PgyUploadUtil::BuildInfoAnswer> PgyUploadUtil::queryBuildInfo(QString buildKey)
{
    const QueryItems query{{kApiKeyParam, EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey)},
                           {QStringLiteral("buildKey"), buildKey}};
    const ReplyPtr reply(manager()->post(apiRequest(kBuildInfoPath, query), QByteArray()));
    co_await reply.get();

    BuildInfoAnswer answer;
    answer.status = httpStatus(reply.get());
    // No HTTP answer: the reason is the transport error and result stays empty.
    if (answer.status == 0) {
        answer.reason = reply->errorString();
        qDebug().noquote() << QStringLiteral("pgy 查询发布结果失败 ") + answer.reason;
        co_return answer;
    }
    if (answer.status < 200 || answer.status > 299) {
        // For a non-2xx status the body is not read; only the reason phrase is kept for the
        // caller's message.
        answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        co_return answer;
    }
    const QByteArray body = reply->readAll();
    qDebug().noquote() << QStringLiteral("pgy 响应 %1 ").arg(answer.status) + QString::fromUtf8(body);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    QString error;
    if (parseError.error != QJsonParseError::NoError) {
        error = parseError.errorString();
    } else if (!document.isObject()) {
        error = QStringLiteral("响应不是 JSON 对象");
    } else if (Result<ReleaseResultEntity> read = ReleaseResultEntity::fromJson(document.object())) {
        answer.result = std::move(read).value();
    } else {
        error = read.error();
    }
    // A 2xx answer with an unreadable body keeps its status but has no result, which
    // checkUploadRelease treats as the end of polling.
    if (!answer.result) {
        qDebug().noquote() << QStringLiteral("pgy json 转化为实体类失败... ") + error;
    }
    co_return answer;
}

QCoro::Task<std::optional<ReleaseResultEntity>> PgyUploadUtil::checkUploadRelease(PgyEntity pgy, TextCallback callback)
{
    const auto tell = [&callback](const QString& text) {
        if (callback) {
            callback(text);
        }
    };
    std::optional<ReleaseResultEntity> answer;
    // Trace: the first pass has no answer, so it sleeps and queries; code 1246 makes the next pass
    // report busy and query again; code 0 makes the following pass return it. An answer without a
    // code loops silently.
    for (;;) {
        if (answer && answer->code) {
            if (*answer->code != kBusyCode && *answer->code != kBusyCode2) {
                co_return answer;
            }
            tell(QStringLiteral("发布中，稍后重新查询"));
        }
        co_await QCoro::sleepFor(timings().pgyPollInterval);
        tell(QStringLiteral("开始查询发布结果"));

        const BuildInfoAnswer reply = co_await queryBuildInfo(pgy.key.value_or(QString()));
        if (reply.status == 0) {
            co_return std::nullopt;
        }
        if (reply.status < 200 || reply.status > 299) {
            // An entity without a code makes the next pass skip both the return and the busy
            // message, so a failed status is retried after the next interval.
            answer = ReleaseResultEntity{};
            tell(QStringLiteral("发布请求执行失败 %1  %2").arg(reply.status).arg(reply.reason));
            continue;
        }
        if (!reply.result) {
            co_return std::nullopt;
        }
        answer = reply.result;
    }
}

QString PgyUploadUtil::progressText(qint64 sent, qint64 total)
{
    // For example, sent 512 of total 2048 gives "pgy 上传中  25.00%"; a zero total gives 0.00%
    // instead of a division by zero.
    const double percent = total > 0 ? static_cast<double>(sent) * 100.0 / static_cast<double>(total) : 0.0;
    return QStringLiteral("pgy 上传中  ") + QString::number(percent, 'f', 2) + QLatin1Char('%');
}

QString PgyUploadUtil::iconAddress(const QString& iconKey)
{
    // pgyWebBase has no trailing "/", so the path joins it with a single slash.
    return ServiceHosts::pgyWebBase() + QStringLiteral("/image/view/app_icons/") + iconKey;
}

} // namespace velmora
