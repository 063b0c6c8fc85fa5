#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "services/pgy/pgy_entity.h"
#include "store/result.h"

class QNetworkAccessManager;

namespace velmora {

// Client of the Pgyer distribution service: upload credential, upload, publishing status.
// One process-wide instance on the main thread, holding one HTTP client for all its requests (the
// workshop runs one job at a time). Nothing here throws: each operation yields an absent value or a
// failure text and writes its details to the debug output, with the API key, the signature and the
// security token masked. The API key (setting "pgyApiKey") and the server address (setting
// "pgyApiHost", see ServiceHosts) are read at each request.
class PgyUploadUtil final
{
public:
    using TextCallback = std::function<void(const QString&)>;

    static PgyUploadUtil& getInstance();

    // POST "/apiv2/app/getCOSToken". The credential when the service answers 200 with code 0;
    // nothing for another status, another code, a malformed body or a request error.
    QCoro::Task<std::optional<PgyTokenEntity>> getPgyToken(QString buildDescription, QString buildUpdateDescription);

    // Multipart POST of the file to the credential's endpoint, sent from a worker thread (see
    // sendStreamed). Success on 204; otherwise the failure
    // "<status>  <body>", or "上传失败，<cause>" when no answer came. `onProgress` receives
    // progressText() at each progress notification.
    QCoro::Task<Result<void>> doUpload(PgyEntity pgy, QString filePath, QString fileName, TextCallback onProgress);

    // Polls "/apiv2/app/buildInfo" every timings().pgyPollInterval until the code is neither 1246
    // nor 1247 and yields that answer (code 0 carries the build information; other codes are for
    // the caller to judge). `callback` gets "开始查询发布结果" before each query, "发布中，稍后重新查询"
    // after each busy answer and "发布请求执行失败 <status>  <reason>" after a failed status. Nothing
    // when a request gets no answer or a body cannot be read. No limit of its own: the caller's stage
    // time limit bounds it.
    QCoro::Task<std::optional<ReleaseResultEntity>> checkUploadRelease(PgyEntity pgy, TextCallback callback);

    // One "/apiv2/app/buildInfo" query for the build with that key, without waiting first.
    struct BuildInfoAnswer
    {
        int status = 0;                            // HTTP status; 0 when no answer came
        QString reason;                            // the reason phrase, or the request error
        std::optional<ReleaseResultEntity> result; // read from a 2xx body; nothing when unreadable
    };
    QCoro::Task<BuildInfoAnswer> queryBuildInfo(QString buildKey);

    // "pgy 上传中  " + sent × 100 / total with two decimals + "%".
    static QString progressText(qint64 sent, qint64 total);
    // The address of an app icon on the Pgyer web server (setting "pgyWebHost").
    static QString iconAddress(const QString& iconKey);

    static constexpr int kBusyCode = 1246;
    static constexpr int kBusyCode2 = 1247;

private:
    PgyUploadUtil() = default;
    QNetworkAccessManager* manager();

    QPointer<QNetworkAccessManager> m_manager;
};

} // namespace velmora
