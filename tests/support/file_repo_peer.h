#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

#include "support/server_thread.h"

namespace velmora::test {

// A loopback file repository (127.0.0.1, ephemeral port, own thread) serving a folder on disk the
// way a web server with folder indexes does: a folder address ending in "/" answers an HTML index
// linking "../", each sub-folder as "name/" and each file as "name"; a file answers its bytes with
// their length; anything else is 404. Per request path, a test can script what a real server does
// when things go wrong: error statuses before the file, a body cut off mid-way, a chunked body
// without a length, a body held back until released, or an index page of its own.
class FileRepoPeer final
{
public:
    explicit FileRepoPeer(QString root);
    ~FileRepoPeer();
    FileRepoPeer(const FileRepoPeer&) = delete;
    FileRepoPeer& operator=(const FileRepoPeer&) = delete;

    // "http://127.0.0.1:<port>": what the user types as the host.
    QString base() const;

    // Answers these statuses to the first requests of `path`, in turn, then serves it normally.
    void failFirst(const std::string& path, std::vector<int> statuses);
    // Announces the file's whole length, sends only its first `bytes` bytes and closes the connection.
    void cutAfter(const std::string& path, std::size_t bytes);
    // Sends the file in chunks without a length.
    void serveChunked(const std::string& path);
    // Holds the answer back until release(path) (or a bounded wait runs out): a file's body after its
    // headers, a page or folder index whole.
    void hold(const std::string& path);
    void release(const std::string& path);
    // Answers `path` with this status and HTML body instead of what the folder holds.
    void setPage(const std::string& path, int status, std::string body);

    int requestCount(const std::string& path) const;
    std::vector<std::string> requests() const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    std::string indexOf(const std::string& path, const QString& folder) const;

    QString m_root;
    httplib::Server m_server;
    std::optional<ServerThread> m_serving;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    std::map<std::string, std::vector<int>> m_failFirst;
    std::map<std::string, std::size_t> m_cutAfter;
    std::map<std::string, bool> m_chunked;
    std::map<std::string, bool> m_held;
    std::map<std::string, std::pair<int, std::string>> m_pages;
    std::vector<std::string> m_requests;
    bool m_stopping = false;
};

} // namespace velmora::test
