/*
 * Serves the files under m_root over HTTP on a loopback port with cpp-httplib. Per-path settings
 * (failing statuses, cut-off lengths, chunked bodies, holds and fixed pages) are kept under
 * m_mutex and read by handle(), which runs on the server's threads. Every request path is logged
 * for requestCount and requests. Holds wait on m_released, which release() and the destructor
 * wake. The destructor sets m_stopping before resetting m_serving, so no waiting handler blocks
 * the shutdown.
 */
#include "support/file_repo_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

namespace velmora::test {

namespace {

// How long a held body waits for its release before the peer sends it anyway.
constexpr std::chrono::seconds kMaxHold{60};
// The most bytes written to the sink in one provider call, 16 KiB.
constexpr std::size_t kChunk = 16 * 1024;

} // namespace

FileRepoPeer::FileRepoPeer(QString root) : m_root(std::move(root))
{
    m_server.Get(R"(/.*)",
                 [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); });
    // One request per connection: a client that keeps the connection open would hold up stop().
    m_server.set_keep_alive_max_count(1);
    // Binds to a free port picked by the system, which base() then reports.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_serving.emplace(m_server);
}

FileRepoPeer::~FileRepoPeer()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock, so a woken handler's predicate sees it.
        m_stopping = true;
    }
    m_released.notify_all();
    m_serving.reset();
}

QString FileRepoPeer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FileRepoPeer::failFirst(const std::string& path, std::vector<int> statuses)
{
    const std::lock_guard lock(m_mutex);
    // Replaces any earlier list for the path; handle uses the statuses from the front, one per
    // request.
    m_failFirst[path] = std::move(statuses);
}

void FileRepoPeer::cutAfter(const std::string& path, std::size_t bytes)
{
    const std::lock_guard lock(m_mutex);
    // A cut of 0 means no cut, because handle treats 0 as none.
    m_cutAfter[path] = bytes;
}

void FileRepoPeer::serveChunked(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_chunked[path] = true;
}

void FileRepoPeer::hold(const std::string& path)
{
    const std::lock_guard lock(m_mutex);
    m_held[path] = true;
}

void FileRepoPeer::release(const std::string& path)
{
    {
        const std::lock_guard lock(m_mutex);
        // Set to false rather than erased; paths never held also read as false, because operator[]
        // inserts false.
        m_held[path] = false;
    }
    m_released.notify_all();
}

void FileRepoPeer::setPage(const std::string& path, int status, std::string body)
{
    const std::lock_guard lock(m_mutex);
    m_pages[path] = {status, std::move(body)};
}

int FileRepoPeer::requestCount(const std::string& path) const
{
    const std::lock_guard lock(m_mutex);
    // Counts every logged request whose path equals this one exactly.
    return static_cast<int>(std::count(m_requests.begin(), m_requests.end(), path));
}

std::vector<std::string> FileRepoPeer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

std::string FileRepoPeer::indexOf(const std::string& path, const QString& folder) const
{
    // Builds a plain folder listing with a parent link, then folders before files and each group
    // sorted by name, with each entry followed by its size.
    std::string html = "<html>\r\n<head><title>Index of " + path + "</title></head>\r\n<body>\r\n<h1>Index of " + path +
                       "</h1><hr><pre><a href=\"../\">../</a>\r\n";
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo& entry : entries) {
        // Folders get a trailing slash, so following their link asks for an index.
        const std::string name = entry.fileName().toStdString() + (entry.isDir() ? "/" : "");
        html += "<a href=\"" + name + "\">" + name + "</a>          " + std::to_string(entry.size()) + "\r\n";
    }
    return html + "</pre><hr></body>\r\n</html>\r\n";
}

void FileRepoPeer::handle(const httplib::Request& request, httplib::Response& response)
{
    const std::string path = request.path;
    std::size_t cut = 0;
    bool chunked = false;
    {
        std::unique_lock lock(m_mutex);
        m_requests.push_back(path);
        // A held page or folder index keeps the client waiting for its answer; a held file sends its
        // headers and keeps the body back.
        const bool page = m_pages.count(path) != 0 || path.empty() || path.back() == '/';
        if (page) {
            // Waits up to kMaxHold for a release or a stop. For a path never held, operator[]
            // gives false and the wait returns at once.
            m_released.wait_for(lock, kMaxHold, [&] { return m_stopping || !m_held[path]; });
        }
        // A fixed page comes before failures and files; an empty body sends only the status.
        if (const auto page = m_pages.find(path); page != m_pages.end()) {
            response.status = page->second.first;
            if (!page->second.second.empty()) {
                response.set_content(page->second.second, "text/html");
            }
            return;
        }
        // Each request uses up one status, and once the list is empty the path is served normally.
        // For example, {503, 503} fails the first two requests and serves the third.
        if (auto failing = m_failFirst.find(path); failing != m_failFirst.end() && !failing->second.empty()) {
            response.status = failing->second.front();
            failing->second.erase(failing->second.begin());
            response.set_content("<html><body>busy</body></html>", "text/html");
            return;
        }
        cut = m_cutAfter.count(path) != 0 ? m_cutAfter[path] : 0;
        chunked = m_chunked.count(path) != 0;
    }

    // mid(1) drops the leading '/', so the rest is joined under m_root.
    const QString local = QDir(m_root).filePath(QString::fromStdString(path).mid(1));
    const QFileInfo info(local);
    // Nothing above the served folder is reachable.
    if (path.find("..") != std::string::npos) {
        response.status = 400;
        return;
    }
    // A folder is listed only when the path ends in '/'. Without the slash it is not a file and
    // falls through to 404.
    if (info.isDir() && (path.empty() || path.back() == '/')) {
        response.set_content(indexOf(path, local), "text/html");
        return;
    }
    QFile file(local);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        response.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }
    // The whole file is read once, and the shared_ptr keeps the body alive in the provider lambdas
    // after handle returns.
    auto body = std::make_shared<std::string>(file.readAll().toStdString());
    // The same hold as above, but run inside the providers, so the headers go out before the body
    // waits.
    const auto waitForRelease = [this, path] {
        std::unique_lock lock(m_mutex);
        m_released.wait_for(lock, kMaxHold, [&] { return m_stopping || !m_held[path]; });
    };
    if (chunked) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [body, waitForRelease](std::size_t offset, httplib::DataSink& sink) {
                                                  // Checked before each chunk, so a hold set while the
                                                  // body is being sent pauses the next chunk.
                                                  waitForRelease();
                                                  // Once the offset reaches the body size, sink.done()
                                                  // ends the chunked body.
                                                  if (offset >= body->size()) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  const std::size_t n = std::min(kChunk, body->size() - offset);
                                                  return sink.write(body->data() + offset, n);
                                              });
        return;
    }
    response.set_content_provider(
        body->size(), "application/octet-stream",
        [body, cut, waitForRelease](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            waitForRelease();
            // Returning false makes cpp-httplib drop the connection. For example, with a cut of
            // 1000 the writes stop at byte 1000, and the next call at offset 1000 returns false.
            if (cut > 0 && offset >= cut) {
                // Closes the connection with the body unfinished.
                return false;
            }
            std::size_t n = std::min(length, kChunk);
            if (cut > 0) {
                // Trims the write so it ends exactly at the cut.
                n = std::min(n, cut - offset);
            }
            return sink.write(body->data() + offset, n);
        });
}

} // namespace velmora::test
