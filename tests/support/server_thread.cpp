/*
 * Runs an httplib server's accept loop on its own thread. It polls every millisecond, for up to
 * ten seconds, until the server runs; destruction stops the server and joins the thread.
 */
#include "support/server_thread.h"

#include <chrono>

#include <gtest/gtest.h>

namespace velmora::test {

ServerThread::ServerThread(httplib::Server& server) : m_server(server)
{
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!m_server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(m_server.is_running()) << "loopback server did not start accepting";
}

ServerThread::~ServerThread()
{
    // stop() makes listen_after_bind return, which lets the join finish.
    m_server.stop();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace velmora::test
