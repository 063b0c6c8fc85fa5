/*
 * Tests the connectivity probe NetUtil::checkTremsy and the host-setting normalisation it relies
 * on. Each probe test points the tremsy host setting, held in a SettingsSandbox, at a loopback
 * RootPeer. It then calls probe(), which spins the Qt event loop until the asynchronous callback
 * fires. RootPeer counts the GETs that reach its root and answers with a status the test can
 * change between probes, so each case checks the answer, the exact request count and the debug log
 * lines together.
 */
#include <QTcpServer>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "services/debug_capture.h"
#include "services/net/net_util.h"
#include "services/service_hosts.h"
#include "services/settings_sandbox.h"
#include "support/server_thread.h"

using namespace velmora;
using velmora::test::DebugCapture;
using velmora::test::ServerThread;
using velmora::test::SettingsSandbox;

namespace {

// The intranet server's root, answering a fixed status; counts the requests that reach it.
class RootPeer final
{
public:
    RootPeer()
    {
        m_server.Get("/", [this](const httplib::Request&, httplib::Response& response) {
            ++m_gets;
            response.status = m_status;
            response.set_content("<html></html>", "text/html");
        });
        // Closes each connection after one request, so every probe opens a connection of its own.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Serving starts only after binding, so port() is valid before any probe runs; m_serving
        // is declared after m_server and is therefore destroyed first.
        m_serving.emplace(m_server);
    }
    void setStatus(int status) { m_status = status; }
    int gets() const { return m_gets; }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::optional<ServerThread> m_serving;
    int m_port = 0;
    // These are atomic because the handler runs on the server's thread while the test thread sets
    // and reads them.
    std::atomic<int> m_status{200};
    std::atomic<int> m_gets{0};
};

// Runs one probe and waits (bounded) for its answer.
std::optional<bool> probe()
{
    std::optional<bool> answer;
    NetUtil::getInstance().checkTremsy([&answer](bool reached) { answer = reached; });
    // The answer must arrive later through the event loop, never synchronously inside checkTremsy.
    EXPECT_FALSE(answer.has_value()) << "the callback must not run before checkTremsy returns";
    // Waits at most 10 s; on timeout the empty optional is returned and fails the caller's
    // comparison.
    EXPECT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }, 10000));
    return answer;
}

} // namespace

TEST(NetUtilProbe, OnlyA200FromTheRootCountsAsConnected)
{
    SettingsSandbox settings;
    RootPeer peer;
    settings.set(EnvKeys::tremsyHost, QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
    struct Row
    {
        int status;
        bool reached;
        QString logLine; // empty: no "checkTremsy" line at all
    };
    const Row rows[] = {
        {200, true, QStringLiteral("checkTremsy: 200,已连上lumbra")},
        {204, false, QStringLiteral("checkTremsy: 204")},
        {404, false, QString()},
        {503, false, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        peer.setStatus(row.status);
        // Counting from the previous total checks that this probe made exactly one request,
        // whatever earlier rows sent.
        const int before = peer.gets();
        // A fresh capture for each row, so only this probe's log lines are compared.
        const DebugCapture capture;
        EXPECT_EQ(probe(), row.reached);
        EXPECT_EQ(peer.gets(), before + 1);
        const QStringList lines = capture.lines().filter(QStringLiteral("checkTremsy"));
        // Only 200 and 204 produce a checkTremsy line, one each; 404 and 503 log nothing.
        EXPECT_EQ(lines, row.logLine.isEmpty() ? QStringList() : QStringList{row.logLine});
    }
}

TEST(NetUtilProbe, NoHostNoRequestAndFailuresAnswerNoWithoutALogLine)
{
    SettingsSandbox settings;
    RootPeer peer;
    const DebugCapture capture;

    // Unset host: nothing is sent.
    EXPECT_EQ(ServiceHosts::tremsyBase(), QString());
    EXPECT_EQ(probe(), false);

    // A bare host is probed over https; a plain-http server cannot answer that with a 200.
    settings.set(EnvKeys::tremsyHost, QStringLiteral("127.0.0.1:%1").arg(peer.port()));
    // A setting without a scheme is given https, so the plain-http RootPeer receives a TLS
    // handshake instead of a GET and counts nothing.
    EXPECT_EQ(ServiceHosts::tremsyBase(), QStringLiteral("https://127.0.0.1:%1").arg(peer.port()));
    EXPECT_EQ(probe(), false);
    EXPECT_EQ(peer.gets(), 0);

    // Binds a free loopback port and closes it again, so the probe meets a refused connection.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    settings.set(EnvKeys::tremsyHost, QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_EQ(probe(), false);

    // None of the three failures writes a checkTremsy line.
    EXPECT_TRUE(capture.lines().filter(QStringLiteral("checkTremsy")).isEmpty());
}

TEST(NetUtilProbe, ConcurrentProbesEachAnswerOnce)
{
    SettingsSandbox settings;
    RootPeer peer;
    settings.set(EnvKeys::tremsyHost, QStringLiteral("http://127.0.0.1:%1").arg(peer.port()));
    int yes = 0;
    // All five probes start before any is waited for, so they overlap; each callback must fire
    // once and report true.
    for (int i = 0; i < 5; ++i) {
        NetUtil::getInstance().checkTremsy([&yes](bool reached) { yes += reached ? 1 : 0; });
    }
    EXPECT_TRUE(QTest::qWaitFor([&yes] { return yes == 5; }, 10000));
    EXPECT_EQ(peer.gets(), 5);
}

TEST(ServiceHostsAddress, HostSettingsBecomeBaseAddresses)
{
    struct Row
    {
        QString setting;
        QString base;
    };
    const Row rows[] = {
        {QString(), QString()},
        {QStringLiteral("   "), QString()},
        {QStringLiteral("git.intra.example"), QStringLiteral("https://git.intra.example")},
        {QStringLiteral("git.intra.example/"), QStringLiteral("https://git.intra.example")},
        {QStringLiteral("http://127.0.0.1:1234"), QStringLiteral("http://127.0.0.1:1234")},
        {QStringLiteral(" https://h:8443// "), QStringLiteral("https://h:8443")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.setting.toStdString());
        EXPECT_EQ(ServiceHosts::baseAddress(row.setting), row.base);
    }
}
