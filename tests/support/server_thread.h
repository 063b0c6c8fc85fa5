#pragma once

#include <thread>

#include <httplib.h>

namespace velmora::test {

// Serves a bound loopback server on its own thread until destroyed. The constructor returns only
// once the server accepts: a stop() issued before the accept loop has started is ignored by the
// server, and the join in the destructor would then wait forever.
class ServerThread final
{
public:
    explicit ServerThread(httplib::Server& server);
    ~ServerThread();
    ServerThread(const ServerThread&) = delete;
    ServerThread& operator=(const ServerThread&) = delete;

private:
    httplib::Server& m_server;
    std::thread m_thread;
};

} // namespace velmora::test
