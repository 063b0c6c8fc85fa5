#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "support/server_thread.h"

namespace velmora::test {

// A loopback object-storage server (127.0.0.1, ephemeral port, own thread) that judges each PUT the
// way the real service does: it needs the Content-MD5, Date, x-zorbe-acl, Authorization and
// Content-Type headers, recomputes the MD5 of the body it received and the HMAC-SHA1 signature over
// the six canonical lines with its own copy of the secret, checks the access key and the clock skew
// (15 minutes), and answers 403 on any mismatch, 200 otherwise. Bodies are read in chunks and never
// held whole; accepted objects are written to `storeDir` (or, when it is empty, only their digest
// and size are kept, for the benchmark). A signed HEAD of a key (Date and Authorization over "HEAD",
// two empty lines, the date and the resource) answers 404 for a missing object, 403 on a bad
// signature or date, else 200 with the object's ETag (its MD5 in upper-case hex, quoted) and
// Content-MD5, as the real service does for an object stored by one PUT.
class ZorbePeer final
{
public:
    struct Object
    {
        QByteArray md5; // raw 16 bytes of what was received
        qint64 size = 0;
        QString path; // stored copy; empty when the peer keeps no copies
    };
    struct Request
    {
        std::string method;
        std::string target; // as sent, still percent-encoded
        std::string authorization;
        int status = 0;
        std::string rejection; // why it was refused; empty when accepted
    };

    ZorbePeer(std::string accessKey, std::string secretKey, std::string bucket, QString storeDir = {});
    ~ZorbePeer();
    ZorbePeer(const ZorbePeer&) = delete;
    ZorbePeer& operator=(const ZorbePeer&) = delete;

    // "http://127.0.0.1:<port>": the endpoint of a deployment whose bucket is addressed by host.
    QString endpoint() const;
    int port() const { return m_port; }

    // The first PUT is answered only after this long (an upload that outlives a stage's time limit).
    void delayFirstAnswer(std::chrono::milliseconds delay) { m_firstAnswerDelay = delay; }
    // Every PUT stores its object as usual but is answered with this status (a gateway that gave up
    // waiting); 0 answers normally again.
    void answerPutsWith(int status) { m_putStatus = status; }

    std::optional<Object> object(const QString& key) const;
    std::vector<Request> requests() const;

private:
    void handlePut(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);
    void handleHead(const httplib::Request& request, httplib::Response& response);
    // Why the signature or the date of a request is refused; empty when both are good.
    std::string authorizationProblem(const std::string& authorization, const std::string& date,
                                     const std::string& toSign) const;

    std::string m_accessKey;
    std::string m_secretKey;
    std::string m_bucket;
    QString m_storeDir;
    httplib::Server m_server;
    std::optional<ServerThread> m_serving;
    int m_port = 0;
    std::atomic<std::chrono::milliseconds> m_firstAnswerDelay{std::chrono::milliseconds(0)};
    std::atomic<int> m_putCount{0};
    std::atomic<int> m_putStatus{0};

    mutable std::mutex m_mutex;
    std::map<QString, Object> m_objects;
    std::vector<Request> m_requests;
};

} // namespace velmora::test
