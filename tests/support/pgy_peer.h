#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

#include "support/server_thread.h"

namespace velmora::test {

// A loopback Pgyer service (127.0.0.1, ephemeral port, own thread) that follows the service's flow:
//  - POST /apiv2/app/getCOSToken: needs the right "_api_key" and "buildType" = "android"; answers
//    code 0 with a fresh credential whose endpoint is this peer's upload address;
//  - POST <upload address>: a multipart form whose fields must be "key", "signature",
//    "x-cos-security-token", "x-cos-meta-file-name" and then the file part "file", each matching the
//    credential handed out; answers 204 (or the status set), 403 on any mismatch;
//  - POST /apiv2/app/buildInfo: needs the API key and the key of an accepted upload; answers the
//    scripted steps in turn (the last one repeats), code 0 carrying the build information.
// Everything it saw is recorded for the test to inspect. Answers for a wrong API key or build key
// carry the codes kBadApiKeyCode and kUnknownBuildCode.
class PgyPeer final
{
public:
    static constexpr int kBadApiKeyCode = 1001;
    static constexpr int kUnknownBuildCode = 1002;

    struct BuildInfoStep
    {
        int httpStatus = 200;
        int code = 0;
    };
    struct Upload
    {
        std::vector<std::string> fieldOrder;
        std::map<std::string, std::string> fields; // text fields
        std::string fileName;                      // of the "file" part
        QByteArray fileMd5;                        // raw digest of the file part
        qint64 fileSize = 0;
        int status = 0;
        std::string rejection; // empty when accepted
    };
    struct Event
    {
        std::string what;                                       // "token", "upload" or "buildInfo"
        std::vector<std::pair<std::string, std::string>> query; // decoded, in the order sent
        std::chrono::steady_clock::time_point at;
    };

    explicit PgyPeer(std::string apiKey);
    ~PgyPeer();
    PgyPeer(const PgyPeer&) = delete;
    PgyPeer& operator=(const PgyPeer&) = delete;

    // "http://127.0.0.1:<port>": the value for the API host setting.
    QString base() const;
    QString uploadEndpoint() const;

    // Scripting; set before the client runs.
    void setTokenHttpStatus(int status);
    void setTokenHasData(bool hasData);
    void setUploadStatus(int status);
    void setBuildInfoSteps(std::vector<BuildInfoStep> steps);

    // The credential handed out last.
    std::string issuedKey() const;
    std::string issuedSignature() const;
    std::string issuedSecurityToken() const;
    // The build information answered with code 0 for the upload with that key.
    QJsonObject buildData(const std::string& key) const;

    std::vector<Event> events() const;
    std::vector<Upload> uploads() const;

private:
    void handleToken(const httplib::Request& request, httplib::Response& response);
    void handleUpload(const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader);
    void handleBuildInfo(const httplib::Request& request, httplib::Response& response);
    Event recordEvent(const std::string& what, const httplib::Request& request);

    std::string m_apiKey;
    httplib::Server m_server;
    std::optional<ServerThread> m_serving;
    int m_port = 0;

    mutable std::mutex m_mutex;
    int m_tokenHttpStatus = 200;
    bool m_tokenHasData = true;
    int m_uploadStatus = 204;
    std::vector<BuildInfoStep> m_steps{{200, 0}};
    std::size_t m_stepIndex = 0;
    int m_issued = 0;
    std::string m_key;
    std::string m_signature;
    std::string m_securityToken;
    std::map<std::string, Upload> m_accepted;          // by key
    std::map<std::string, std::string> m_descriptions; // build description asked for, by key
    std::vector<Event> m_events;
    std::vector<Upload> m_uploads;
};

} // namespace velmora::test
