/*
 * Simulates the Pgyer upload flow over three POST routes registered in the constructor. A token
 * request issues a numbered credential. The multipart upload is checked against the latest
 * credential, and accepted uploads are filed under their key. Build-info queries walk through
 * scripted steps and answer from the accepted uploads. All shared state sits behind one mutex, and
 * every handler records an Event before it decides its answer; only the most recently issued
 * credential passes the upload check.
 */
#include "support/pgy_peer.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

namespace velmora::test {

namespace {

// The exact field order the upload must send; it is compared with the order in which the parts
// arrived, so an extra, missing or reordered field fails as UnexpectedFields.
const std::vector<std::string> kUploadFields{"key", "signature", "x-cos-security-token", "x-cos-meta-file-name",
                                             "file"};

std::string json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Returns the first value with that name, or an empty string when the name is absent, so a missing
// parameter never equals a non-empty expected value.
std::string queryValue(const PgyPeer::Event& event, const std::string& name)
{
    for (const auto& [key, value] : event.query) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

} // namespace

PgyPeer::PgyPeer(std::string apiKey) : m_apiKey(std::move(apiKey))
{
    m_server.Post("/apiv2/app/getCOSToken", [this](const httplib::Request& request, httplib::Response& response) {
        handleToken(request, response);
    });
    m_server.Post("/apiv2/app/buildInfo", [this](const httplib::Request& request, httplib::Response& response) {
        handleBuildInfo(request, response);
    });
    m_server.Post("/cos/upload",
                  [this](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) { handleUpload(request, response, reader); });
    // One request per connection: a client that keeps the connection open would hold up stop().
    m_server.set_keep_alive_max_count(1);
    // The port is fixed before serving starts, so base() and the issued keys that embed the port
    // are known from construction on.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    // Serving starts last, after every route is registered; the ServerThread constructor returns
    // only once the server accepts.
    m_serving.emplace(m_server);
}

PgyPeer::~PgyPeer() = default;

QString PgyPeer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString PgyPeer::uploadEndpoint() const
{
    return base() + QStringLiteral("/cos/upload");
}

void PgyPeer::setTokenHttpStatus(int status)
{
    const std::lock_guard lock(m_mutex);
    m_tokenHttpStatus = status;
}

void PgyPeer::setTokenHasData(bool hasData)
{
    const std::lock_guard lock(m_mutex);
    m_tokenHasData = hasData;
}

void PgyPeer::setUploadStatus(int status)
{
    const std::lock_guard lock(m_mutex);
    m_uploadStatus = status;
}

void PgyPeer::setBuildInfoSteps(std::vector<BuildInfoStep> steps)
{
    const std::lock_guard lock(m_mutex);
    m_steps = std::move(steps);
    // Resetting the index makes a new script start from its first step, even when earlier
    // buildInfo calls already consumed steps.
    m_stepIndex = 0;
}

std::string PgyPeer::issuedKey() const
{
    const std::lock_guard lock(m_mutex);
    return m_key;
}

std::string PgyPeer::issuedSignature() const
{
    const std::lock_guard lock(m_mutex);
    return m_signature;
}

std::string PgyPeer::issuedSecurityToken() const
{
    const std::lock_guard lock(m_mutex);
    return m_securityToken;
}

std::vector<PgyPeer::Event> PgyPeer::events() const
{
    const std::lock_guard lock(m_mutex);
    return m_events;
}

std::vector<PgyPeer::Upload> PgyPeer::uploads() const
{
    const std::lock_guard lock(m_mutex);
    return m_uploads;
}

// The caller must hold m_mutex, because this appends to m_events without locking. Only the text
// after the first "?" is parsed, and values are decoded: "a=1&b=x%20y" gives ("a","1") then
// ("b","x y").
PgyPeer::Event PgyPeer::recordEvent(const std::string& what, const httplib::Request& request)
{
    Event event{what, {}, std::chrono::steady_clock::now()};
    const auto question = request.target.find('?');
    if (question != std::string::npos) {
        const QUrlQuery query(QString::fromStdString(request.target.substr(question + 1)));
        for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
            event.query.emplace_back(name.toStdString(), value.toStdString());
        }
    }
    m_events.push_back(event);
    return event;
}

// Takes the mutex itself, so handleBuildInfo must release its own lock before calling this. An
// unknown key still yields an object, with an empty file name and a size of "0".
QJsonObject PgyPeer::buildData(const std::string& key) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_accepted.find(key);
    const Upload upload = found == m_accepted.end() ? Upload{} : found->second;
    const auto description = m_descriptions.find(key);
    const QString k = QString::fromStdString(key);
    return QJsonObject{
        {QStringLiteral("buildKey"), k},
        {QStringLiteral("buildType"), QStringLiteral("2")},
        {QStringLiteral("buildIsFirst"), QStringLiteral("0")},
        {QStringLiteral("buildIsLastest"), QStringLiteral("1")},
        {QStringLiteral("buildFileKey"), k + QStringLiteral(".apk")},
        {QStringLiteral("buildFileName"), QString::fromStdString(upload.fileName)},
        {QStringLiteral("buildFileSize"), QString::number(upload.fileSize)},
        {QStringLiteral("buildName"), QStringLiteral("测试应用")},
        {QStringLiteral("buildVersion"), QStringLiteral("1.2.3")},
        {QStringLiteral("buildVersionNo"), QStringLiteral("42")},
        {QStringLiteral("buildBuildVersion"), QStringLiteral("7")},
        {QStringLiteral("buildIdentifier"), QStringLiteral("com.example.velmora")},
        {QStringLiteral("buildIcon"), QStringLiteral("icon-") + k},
        {QStringLiteral("buildDescription"),
         QString::fromStdString(description == m_descriptions.end() ? std::string() : description->second)},
        {QStringLiteral("buildUpdateDescription"), QStringLiteral("修复 \"引号\"\n第二行")},
        {QStringLiteral("buildScreenshots"), QString()},
        {QStringLiteral("buildShortcutUrl"), QStringLiteral("vlmr")},
        {QStringLiteral("buildCreated"), QStringLiteral("2026-12-15 10:00:00")},
        {QStringLiteral("buildUpdated"), QStringLiteral("2026-12-15 10:00:05")},
        {QStringLiteral("buildQRCodeURL"), base() + QStringLiteral("/app/qrcode/") + k},
        {QStringLiteral("buildFollowed"), QStringLiteral("0")}, // a member the record does not keep
    };
}

// Failures are checked in order: the scripted HTTP status, then the API key, then the build type.
// Each failure answers without issuing a credential, so only a full success advances m_issued.
void PgyPeer::handleToken(const httplib::Request& request, httplib::Response& response)
{
    std::unique_lock lock(m_mutex);
    const Event event = recordEvent("token", request);
    if (m_tokenHttpStatus != 200) {
        response.status = m_tokenHttpStatus;
        response.set_content("{\"code\":500,\"message\":\"server error\"}", "application/json");
        return;
    }
    // Wrong-key and wrong-type answers keep the default HTTP status 200 and carry the failure only
    // in the JSON code.
    if (queryValue(event, "_api_key") != m_apiKey) {
        response.set_content(json({{QStringLiteral("code"), kBadApiKeyCode},
                                   {QStringLiteral("message"), QStringLiteral("_api_key not found")}}),
                             "application/json");
        return;
    }
    if (queryValue(event, "buildType") != "android") {
        response.set_content(
            json({{QStringLiteral("code"), 1003}, {QStringLiteral("message"), QStringLiteral("buildType error")}}),
            "application/json");
        return;
    }
    // Each credential is derived from the issue count: the second issue on port 5000 gives key
    // "b2k5000", a signature ending in "2000006" and the token "tok15838secret".
    ++m_issued;
    m_key = "b" + std::to_string(m_issued) + "k" + std::to_string(m_port);
    m_signature = "q-sign-algorithm=sha1&q-signature=" + std::to_string(1000003 * m_issued);
    m_securityToken = "tok" + std::to_string(7919 * m_issued) + "secret";
    // The requested description is kept per key so buildData can echo it back later.
    m_descriptions[m_key] = queryValue(event, "buildDescription");
    QJsonObject answer{{QStringLiteral("code"), 0}, {QStringLiteral("message"), QString()}};
    // The credential is issued and stored even when it is left out of the answer, so an upload
    // that sends it would still pass the check.
    if (m_tokenHasData) {
        const QJsonObject params{{QStringLiteral("signature"), QString::fromStdString(m_signature)},
                                 {QStringLiteral("x-cos-security-token"), QString::fromStdString(m_securityToken)},
                                 {QStringLiteral("key"), QString::fromStdString(m_key)}};
        answer.insert(QStringLiteral("data"), QJsonObject{{QStringLiteral("params"), params},
                                                          {QStringLiteral("key"), QString::fromStdString(m_key)},
                                                          {QStringLiteral("endpoint"), uploadEndpoint()}});
    }
    response.set_content(json(answer), "application/json");
}

// The event is recorded under a short lock and the body is read with the mutex released, so a long
// upload does not block token or build-info requests; the checks take the lock again afterwards.
void PgyPeer::handleUpload(const httplib::Request& request, httplib::Response& response,
                           const httplib::ContentReader& reader)
{
    {
        const std::lock_guard lock(m_mutex);
        recordEvent("upload", request);
    }
    Upload upload;
    QCryptographicHash md5(QCryptographicHash::Md5);
    std::string current;
    if (!request.is_multipart_form_data()) {
        upload.rejection = "NotMultipart";
        // A body that is not multipart is still read to its end and discarded before the answer is
        // sent.
        reader([](const char*, size_t) { return true; });
    } else {
        reader(
            [&](const httplib::MultipartFormData& part) {
                current = part.name;
                upload.fieldOrder.push_back(part.name);
                if (part.name == "file") {
                    upload.fileName = part.filename;
                }
                return true;
            },
            [&](const char* data, size_t length) {
                if (current == "file") {
                    md5.addData(QByteArrayView(data, static_cast<qsizetype>(length)));
                    upload.fileSize += static_cast<qint64>(length);
                } else {
                    upload.fields[current].append(data, length);
                }
                return true;
            });
    }
    upload.fileMd5 = md5.result();

    const std::lock_guard lock(m_mutex);
    // Only the first failing check sets the rejection: field order first, then the match against
    // the latest issued key, signature and token, then a file name on the "file" part.
    if (upload.rejection.empty() && upload.fieldOrder != kUploadFields) {
        upload.rejection = "UnexpectedFields";
    } else if (upload.rejection.empty() &&
               (upload.fields["key"] != m_key || upload.fields["signature"] != m_signature ||
                upload.fields["x-cos-security-token"] != m_securityToken)) {
        upload.rejection = "AccessDenied";
    } else if (upload.rejection.empty() && upload.fileName.empty()) {
        upload.rejection = "MissingFileName";
    }
    if (upload.rejection.empty()) {
        upload.status = m_uploadStatus;
        // Filed under the currently issued key, which the check above just confirmed equals the
        // sent "key" field; a second accepted upload under the same key replaces the first.
        m_accepted[m_key] = upload;
        if (upload.status != 204) {
            response.set_content("{\"message\":\"unexpected\"}", "application/json");
        }
    } else {
        // Rejected uploads are still recorded in m_uploads, with status 403 and the reason inside
        // an XML error body.
        upload.status = 403;
        response.set_content("<Error><Code>" + upload.rejection + "</Code></Error>", "application/xml");
    }
    response.status = upload.status;
    m_uploads.push_back(std::move(upload));
}

// The step is picked by the running index, clamped to the last step: with steps {A, B}, successive
// calls get A, B, B, B. An empty script acts as the default step, HTTP 200 with code 0.
void PgyPeer::handleBuildInfo(const httplib::Request& request, httplib::Response& response)
{
    std::unique_lock lock(m_mutex);
    const Event event = recordEvent("buildInfo", request);
    const BuildInfoStep step = m_steps.empty() ? BuildInfoStep{} : m_steps[std::min(m_stepIndex, m_steps.size() - 1)];
    ++m_stepIndex;
    // A non-200 step answers before the API key or build key is looked at.
    if (step.httpStatus != 200) {
        response.status = step.httpStatus;
        response.set_content("{\"code\":500}", "application/json");
        return;
    }
    QJsonObject answer;
    if (queryValue(event, "_api_key") != m_apiKey) {
        answer = {{QStringLiteral("code"), kBadApiKeyCode}, {QStringLiteral("message"), QStringLiteral("bad key")}};
    } else if (m_accepted.count(queryValue(event, "buildKey")) == 0) {
        answer = {{QStringLiteral("code"), kUnknownBuildCode},
                  {QStringLiteral("message"), QStringLiteral("build not found")}};
    } else if (step.code == 0) {
        const std::string key = queryValue(event, "buildKey");
        // The key is copied before unlocking, because buildData locks the same non-recursive mutex
        // and would deadlock if this lock were still held.
        lock.unlock();
        answer = {{QStringLiteral("code"), 0},
                  {QStringLiteral("message"), QString()},
                  {QStringLiteral("data"), buildData(key)}};
    } else {
        answer = {{QStringLiteral("code"), step.code}, {QStringLiteral("message"), QStringLiteral("processing")}};
    }
    response.set_content(json(answer), "application/json");
}

} // namespace velmora::test
