/*
 * Drives PgyUploadUtil through its three steps against a loopback PgyPeer. getPgyToken asks for an
 * upload credential, doUpload sends the APK with it, and checkUploadRelease polls the build status
 * until a final code arrives. The PgyFlow fixture points the API host and key settings at the peer
 * and shortens the poll interval for each test, restoring it afterwards. Its helpers block on each
 * coroutine with QCoro::waitFor. The peer records every request, which the tests read back to
 * check query order, uploaded bytes and poll spacing; standalone tests cover the progress text and
 * the default hosts.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <chrono>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "services/debug_capture.h"
#include "services/pgy/pgy_upload_util.h"
#include "services/service_hosts.h"
#include "services/settings_sandbox.h"
#include "support/pgy_peer.h"
#include "support/temp_dir.h"

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::DebugCapture;
using velmora::test::PgyPeer;
using velmora::test::SettingsSandbox;
using velmora::test::TempDir;

namespace {

const std::string kApiKey = "pgyApiKey0123456789";
const QString kBusy = QStringLiteral("发布中，稍后重新查询");
const QString kQuery = QStringLiteral("开始查询发布结果");

// Parameter names in the order they were sent, so order is compared as well as presence.
std::vector<std::string> names(const PgyPeer::Event& event)
{
    std::vector<std::string> result;
    for (const auto& item : event.query) {
        result.push_back(item.first);
    }
    return result;
}

std::vector<PgyPeer::Event> eventsOf(const PgyPeer& peer, const std::string& what)
{
    std::vector<PgyPeer::Event> result;
    for (const auto& event : peer.events()) {
        if (event.what == what) {
            result.push_back(event);
        }
    }
    return result;
}

// The server is destroyed on return and releases the port, so connections to it are normally
// refused.
quint16 closedPort()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    return server.serverPort();
}

} // namespace

class PgyFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings.set(EnvKeys::pgyApiKey, QString::fromStdString(kApiKey));
        settings.set(EnvKeys::pgyApiHost, peer.base());
        // A 60 ms interval keeps the polling tests short.
        timings().pgyPollInterval = kPoll;
    }
    // Restores the interval read when the fixture was constructed, so other tests keep their
    // value.
    void TearDown() override { timings().pgyPollInterval = m_savedPoll; }

    // The default texts hold &, a newline, ? and #, which must reach the service as literal
    // values.
    std::optional<PgyTokenEntity> token(const QString& description = QStringLiteral("描述 & more"),
                                        const QString& update = QStringLiteral("更新\n日志?#"))
    {
        return QCoro::waitFor(PgyUploadUtil::getInstance().getPgyToken(description, update));
    }
    // The failure text, or nothing when the upload succeeded.
    std::optional<QString> upload(const PgyEntity& pgy, const QString& path, QStringList* progress = nullptr)
    {
        // The display name is passed separately from the path; the peer sees both.
        const Result<void> sent = QCoro::waitFor(PgyUploadUtil::getInstance().doUpload(
            pgy, path, QStringLiteral("应用-release.apk"), [progress](const QString& text) {
                if (progress) {
                    progress->append(text);
                }
            }));
        return sent.ok() ? std::nullopt : std::optional<QString>(sent.error());
    }
    std::optional<ReleaseResultEntity> release(const PgyEntity& pgy, QStringList* said)
    {
        return QCoro::waitFor(
            PgyUploadUtil::getInstance().checkUploadRelease(pgy, [said](const QString& text) { said->append(text); }));
    }
    // Always writes app.apk, replacing any earlier one, and records its MD5 for comparison with
    // what the peer received.
    QString apk(qsizetype size = 200 * 1024)
    {
        QByteArray content(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i) {
            content[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        }
        const QString path = dir.filePath(QStringLiteral("app.apk"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        m_apkMd5 = QCryptographicHash::hash(content, QCryptographicHash::Md5);
        return path;
    }
    // Runs the token and upload steps for tests that start from publishing; value_or avoids
    // dereferencing an empty optional if the token step failed.
    PgyEntity uploaded()
    {
        const auto issued = token();
        EXPECT_TRUE(issued.has_value());
        const PgyEntity pgy = PgyEntity::fromToken(issued.value_or(PgyTokenEntity{}));
        EXPECT_EQ(upload(pgy, apk()), std::nullopt);
        return pgy;
    }

    static constexpr std::chrono::milliseconds kPoll{60};
    SettingsSandbox settings;
    PgyPeer peer{kApiKey};
    TempDir dir;
    QByteArray m_apkMd5;

private:
    // Initialised at construction, before SetUp overwrites the interval.
    std::chrono::milliseconds m_savedPoll = timings().pgyPollInterval;
};

TEST_F(PgyFlow, TokenUploadAndPublishingFollowTheService)
{
    const DebugCapture capture;

    const std::optional<PgyTokenEntity> issued = token();
    ASSERT_TRUE(issued.has_value());
    EXPECT_EQ(issued->code, 0);
    const PgyPeer::Event asked = eventsOf(peer, "token").at(0);
    EXPECT_EQ(names(asked),
              (std::vector<std::string>{"_api_key", "buildType", "buildDescription", "buildUpdateDescription"}));
    EXPECT_EQ(asked.query[0].second, kApiKey);
    EXPECT_EQ(asked.query[1].second, "android");
    EXPECT_EQ(asked.query[2].second, "描述 & more");
    EXPECT_EQ(asked.query[3].second, "更新\n日志?#");
    EXPECT_EQ(issued->toString(), QStringLiteral("message =  \nendpoint = ") + peer.uploadEndpoint() +
                                      QStringLiteral(" \nkey = ") + QString::fromStdString(peer.issuedKey()));

    const PgyEntity pgy = PgyEntity::fromToken(*issued);
    ASSERT_TRUE(pgy.isOk());
    QStringList progress;
    EXPECT_EQ(upload(pgy, apk(600 * 1024), &progress), std::nullopt);
    const PgyPeer::Upload received = peer.uploads().at(0);
    EXPECT_EQ(received.status, 204) << received.rejection;
    // The form field carries the display name, while the file part keeps the on-disk name.
    EXPECT_EQ(received.fields.at("x-cos-meta-file-name"), "应用-release.apk");
    EXPECT_EQ(received.fileName, "app.apk");
    EXPECT_EQ(received.fileMd5, m_apkMd5);
    ASSERT_FALSE(progress.isEmpty());
    // One to three integer digits and exactly two decimals, e.g. 12.34%.
    const QRegularExpression form(QStringLiteral("^pgy 上传中  \\d{1,3}\\.\\d\\d%$"));
    for (const QString& line : progress) {
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_EQ(progress.last(), QStringLiteral("pgy 上传中  100.00%"));

    // Two busy codes, then 0. Each query is announced with kQuery and each non-final answer adds
    // kBusy, which gives the five messages checked below.
    peer.setBuildInfoSteps({{200, 1246}, {200, 1247}, {200, 0}});
    QStringList said;
    const std::optional<ReleaseResultEntity> published = release(pgy, &said);
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->code, 0);
    ASSERT_TRUE(published->data.has_value());
    EXPECT_EQ(*published->data, peer.buildData(peer.issuedKey()));
    EXPECT_EQ(said, (QStringList{kQuery, kBusy, kQuery, kBusy, kQuery}));

    const auto queries = eventsOf(peer, "buildInfo");
    ASSERT_EQ(queries.size(), 3u);
    for (std::size_t i = 0; i < queries.size(); ++i) {
        EXPECT_EQ(names(queries[i]), (std::vector<std::string>{"_api_key", "buildKey"}));
        EXPECT_EQ(queries[i].query[1].second, peer.issuedKey());
        // The first query has no predecessor; each later one must follow the previous by at least
        // 60 ms × 9 / 10 = 54 ms.
        if (i > 0) {
            // Coarse timers may fire up to 5 % early.
            EXPECT_GE(queries[i].at - queries[i - 1].at, kPoll * 9 / 10);
        }
    }

    // Nothing secret reaches the debug output in the clear.
    const QString output = capture.text();
    // Each secret may appear only masked, as its first two characters followed by ***.
    for (const std::string& secret : {kApiKey, peer.issuedSignature(), peer.issuedSecurityToken()}) {
        SCOPED_TRACE(secret);
        EXPECT_FALSE(output.contains(QString::fromStdString(secret)));
        EXPECT_TRUE(output.contains(QString::fromStdString(secret.substr(0, 2)) + QStringLiteral("***")));
    }
}

TEST_F(PgyFlow, TokenIsAbsentUnlessTheServiceAnswers200WithCode0AndData)
{
    struct Row
    {
        const char* name;
        int status;
        bool hasData;
        std::string apiKey;
        QString debugLine;
    };
    const Row rows[] = {
        {"server error", 500, true, kApiKey, QStringLiteral("pgy 请求失败===> 错误码：500")},
        {"code 0 without data", 200, false, kApiKey, QStringLiteral("pgy json 转化为实体类失败... ")},
        {"wrong api key: non-zero code without data", 200, true, "wrong-key",
         QStringLiteral("pgy json 转化为实体类失败... 缺少对象 \"data\"")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        peer.setTokenHttpStatus(row.status);
        peer.setTokenHasData(row.hasData);
        // The wrong-key row makes the peer answer with a non-zero code and no data; every row sets
        // its own key.
        settings.set(EnvKeys::pgyApiKey, QString::fromStdString(row.apiKey));
        const DebugCapture capture;
        EXPECT_EQ(token(), std::nullopt);
        EXPECT_TRUE(capture.text().contains(row.debugLine)) << capture.text().toStdString();
    }

    // An unreachable API host also yields no token.
    settings.set(EnvKeys::pgyApiHost, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    EXPECT_EQ(token(), std::nullopt);
}

TEST_F(PgyFlow, UploadFailuresAreTexts)
{
    const auto issued = token();
    ASSERT_TRUE(issued.has_value());
    const PgyEntity good = PgyEntity::fromToken(*issued);
    const QString path = apk();

    // Only 204 counts as a finished upload; a 200 returns a failure text that begins with the
    // status, and 204 is set back for the rest.
    peer.setUploadStatus(200);
    const std::optional<QString> answered200 = upload(good, path);
    ASSERT_TRUE(answered200.has_value());
    EXPECT_TRUE(answered200->startsWith(QStringLiteral("200  "))) << answered200->toStdString();
    peer.setUploadStatus(204);

    // The peer refuses a changed signature with 403 and an XML error, and the failure text carries
    // both.
    PgyEntity forged = good;
    forged.signature = QStringLiteral("forged");
    const std::optional<QString> denied = upload(forged, path);
    ASSERT_TRUE(denied.has_value());
    EXPECT_TRUE(denied->startsWith(QStringLiteral("403  <Error><Code>AccessDenied"))) << denied->toStdString();

    PgyEntity noEndpoint = good;
    noEndpoint.endpoint.reset();
    PgyEntity refused = good;
    refused.endpoint = QStringLiteral("http://127.0.0.1:%1/cos/upload").arg(closedPort());
    struct Row
    {
        const char* name;
        PgyEntity pgy;
        QString path;
    };
    // Failures where no HTTP answer came, or where no request could be made, share one prefix.
    const Row failures[] = {
        {"no endpoint", noEndpoint, path},
        {"unreadable file", good, dir.filePath(QStringLiteral("missing.apk"))},
        {"connection refused", refused, path},
    };
    for (const Row& row : failures) {
        SCOPED_TRACE(row.name);
        const std::optional<QString> failed = upload(row.pgy, row.path);
        ASSERT_TRUE(failed.has_value());
        EXPECT_TRUE(failed->startsWith(QStringLiteral("上传失败，"))) << failed->toStdString();
    }
}

TEST_F(PgyFlow, PublishingEndsWithAFinalCodeOrAbsentWhenNoAnswerComes)
{
    const PgyEntity pgy = uploaded();

    // 1216 is a final code, so polling stops and it is returned without data.
    peer.setBuildInfoSteps({{200, 1246}, {200, 1216}});
    QStringList said;
    const auto failedPublication = release(pgy, &said);
    ASSERT_TRUE(failedPublication.has_value());
    EXPECT_EQ(failedPublication->code, 1216);
    EXPECT_EQ(failedPublication->data, std::nullopt);
    EXPECT_EQ(said, (QStringList{kQuery, kBusy, kQuery}));

    // A failed status keeps polling, without the busy message.
    peer.setBuildInfoSteps({{500, 0}, {200, 0}});
    said.clear();
    const auto afterError = release(pgy, &said);
    ASSERT_TRUE(afterError.has_value());
    EXPECT_EQ(afterError->code, 0);
    // The failure message carries the status and its reason text.
    EXPECT_EQ(said, (QStringList{kQuery, QStringLiteral("发布请求执行失败 500  Internal Server Error"), kQuery}));

    // When no answer comes at all, the result is absent after a single announced query.
    settings.set(EnvKeys::pgyApiHost, QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
    said.clear();
    EXPECT_EQ(release(pgy, &said), std::nullopt);
    EXPECT_EQ(said, QStringList{kQuery});
}

TEST(PgyProgress, PercentageWithTwoDecimals)
{
    struct Row
    {
        qint64 sent;
        qint64 total;
        QString expected;
    };
    // Two decimals, rounded: 2/3 gives 66.67, and 1073741823/1073741824 rounds up to 100.00
    // instead of 99.99.
    const Row rows[] = {
        {1234, 10000, QStringLiteral("pgy 上传中  12.34%")},
        {0, 10, QStringLiteral("pgy 上传中  0.00%")},
        {1, 3, QStringLiteral("pgy 上传中  33.33%")},
        {2, 3, QStringLiteral("pgy 上传中  66.67%")},
        {10, 10, QStringLiteral("pgy 上传中  100.00%")},
        {1073741823, 1073741824, QStringLiteral("pgy 上传中  100.00%")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected.toStdString());
        EXPECT_EQ(PgyUploadUtil::progressText(row.sent, row.total), row.expected);
    }
}

TEST(PgyDefaults, PublicHostsAndFiveSecondPolling)
{
    // A default-constructed Timings polls every 5 s; PgyFlow overrides this value.
    EXPECT_EQ(Timings{}.pgyPollInterval, 5s);

    SettingsSandbox settings;
    EXPECT_EQ(ServiceHosts::pgyApiBase(), ServiceHosts::kDefaultPgyApiHost);
    EXPECT_TRUE(ServiceHosts::kDefaultPgyApiHost.startsWith(QStringLiteral("https://")));
    EXPECT_EQ(PgyUploadUtil::iconAddress(QStringLiteral("k1")),
              ServiceHosts::kDefaultPgyWebHost + QStringLiteral("/image/view/app_icons/k1"));
    // The trailing slash of the web host is dropped before the path is appended.
    settings.set(EnvKeys::pgyWebHost, QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_EQ(PgyUploadUtil::iconAddress(QStringLiteral("k1")),
              QStringLiteral("http://127.0.0.1:8080/image/view/app_icons/k1"));
    // A bare API host is given https.
    settings.set(EnvKeys::pgyApiHost, QStringLiteral("pgy.example.org"));
    EXPECT_EQ(ServiceHosts::pgyApiBase(), QStringLiteral("https://pgy.example.org"));
}
