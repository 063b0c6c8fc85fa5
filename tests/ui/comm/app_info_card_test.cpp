/*
 * Checks AppInfoCard, QrCodeView and CachedNetworkImage. It covers which form a card picks from a
 * MyAppInfo, whether a drawn code decodes back to the download address, and whether a service
 * picture is fetched over HTTP once, cached on disk and reused. ImagePeer serves the picture from
 * a loopback httplib server on its own thread and counts the requests it answers, so the tests can
 * see whether a fetch happened. The fixture points XDG_CACHE_HOME at a fresh temporary folder for
 * each test, which keeps the cache files where the test can look for them.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "qr_grab.h"
#include "support/server_thread.h"
#include "support/temp_dir.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/cached_network_image.h"
#include "ui/comm/expander.h"
#include "ui/comm/qr_code_view.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// Collects the texts of all descendant labels with the given object name, in the order
// findChildren returns them.
QStringList labelTexts(const QWidget& root, const QString& objectName)
{
    QStringList texts;
    for (const QLabel* label : root.findChildren<QLabel*>(objectName)) {
        texts.append(label->text());
    }
    return texts;
}

// A loopback image server: "/qr.png" answers a PNG, "/text" a page that is no image, anything else
// 404. Counts the requests it answered.
class ImagePeer final
{
public:
    // The PNG is fixed at construction and served for every "/qr.png" request; keep-alive is
    // capped at one request per connection, and the port is bound before the serving thread
    // starts, so url() is usable once the constructor returns.
    explicit ImagePeer(QByteArray png) : m_png(std::move(png))
    {
        m_server.Get("/qr.png", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content(m_png.toStdString(), "image/png");
        });
        m_server.Get("/text", [this](const httplib::Request&, httplib::Response& response) {
            ++m_requests;
            response.set_content("<html>not a picture</html>", "text/html");
        });
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_serving.emplace(m_server);
    }
    ImagePeer(const ImagePeer&) = delete;
    ImagePeer& operator=(const ImagePeer&) = delete;

    QString url(const QString& path) const { return u"http://127.0.0.1:%1%2"_s.arg(m_port).arg(path); }
    int requests() const { return m_requests; }

private:
    QByteArray m_png;
    httplib::Server m_server;
    int m_port = 0;
    // m_serving is declared after m_server, so it is destroyed first; m_requests is atomic because
    // the handlers run on the server's thread while the test reads it from the main thread.
    std::optional<ServerThread> m_serving;
    std::atomic<int> m_requests{0};
};

class AppInfoCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keep the image cache of the test apart from the user's.
        m_savedCache = qgetenv("XDG_CACHE_HOME");
        // The old value is kept so TearDown can set it back after the test.
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", m_savedCache); }

    TempDir m_cache;
    QByteArray m_savedCache;
};

TEST_F(AppInfoCardTest, ShowsTheFirstFormThatApplies)
{
    MyAppInfo failed;
    // An error message wins over the assemble orders and the QR address; each of its three lines
    // becomes one errorLine label, and the expander starts open.
    failed.errMessage = u"生成apk失败\n执行 gradlew 出错\n[/w/app.apk]"_s;
    failed.assembleOrders = QStringList{u"assembleDebug"_s};
    failed.buildQRCodeURL = u"http://example.invalid/a.apk"_s;
    AppInfoCard error(failed, true);
    EXPECT_EQ(error.form(), AppInfoCard::Form::ErrorDetails);
    ASSERT_NE(error.expander(), nullptr);
    EXPECT_TRUE(error.expander()->isExpanded());
    EXPECT_EQ(labelTexts(error, u"expanderTitle"_s), QStringList{u"查看错误详情"_s});
    EXPECT_EQ(labelTexts(error, u"errorLine"_s),
              (QStringList{u"生成apk失败"_s, u"执行 gradlew 出错"_s, u"[/w/app.apk]"_s}));
    EXPECT_EQ(error.qrCode(), nullptr);
    EXPECT_EQ(error.qrImage(), nullptr);

    MyAppInfo activation;
    activation.errMessage = u"null"_s; // counts as empty
    // With no error, two assemble orders give the variants form: each chip shows its order with
    // "assemble" removed, so "assembleDevDebug" becomes "DevDebug", and the expander opens only
    // when its header is clicked.
    activation.assembleOrders = QStringList{u"assembleDevDebug"_s, u"assembleRelease"_s};
    AppInfoCard variants(activation, false);
    EXPECT_EQ(variants.form(), AppInfoCard::Form::Variants);
    EXPECT_FALSE(variants.expander()->isExpanded());
    EXPECT_EQ(labelTexts(variants, u"expanderTitle"_s), QStringList{u"可用变体"_s});
    EXPECT_EQ(labelTexts(variants, u"variantChip"_s), (QStringList{u"DevDebug"_s, u"Release"_s}));
    QTest::mouseClick(variants.expander()->header(), Qt::LeftButton);
    EXPECT_TRUE(variants.expander()->isExpanded());

    MyAppInfo build;
    build.buildName = u"演示"_s;
    build.buildVersion = u"1.2.0"_s;
    // The empty, "[]" and "null" fields get no rows, so only name, version and update time are
    // listed; with no orders there is no expander, and with no address no code or picture.
    build.buildVersionNo = QString();
    build.buildBuildVersion = u"[]"_s;
    build.buildUpdateDescription = u"null"_s;
    build.buildUpdated = u"2024-05-01 10:00:00"_s;
    build.assembleOrders = QStringList();
    AppInfoCard details(build, false);
    EXPECT_EQ(details.form(), AppInfoCard::Form::Details);
    EXPECT_EQ(details.expander(), nullptr);
    EXPECT_EQ(labelTexts(details, u"detailLabel"_s), (QStringList{u"App名称"_s, u"App版本"_s, u"更新时间"_s}));
    EXPECT_EQ(labelTexts(details, u"detailValue"_s), (QStringList{u"演示"_s, u"1.2.0"_s, u"2024-05-01 10:00:00"_s}));
    EXPECT_EQ(details.qrCode(), nullptr) << "no address, no code";
    EXPECT_EQ(details.qrImage(), nullptr);
}

TEST_F(AppInfoCardTest, ObjectStorageBuildDrawsACodeOfTheDownloadAddress)
{
    MyAppInfo build;
    build.buildName = u"演示"_s;
    // Upload platform "1" makes the card draw a code from buildQRCodeURL instead of fetching a
    // picture, and adds a download-address row.
    build.uploadPlatform = u"1"_s;
    build.buildQRCodeURL = u"http://127.0.0.1:9000/velmora/demo/20240501_100000_app-release.apk"_s;
    AppInfoCard card(build, false);
    card.show();
    ASSERT_NE(card.qrCode(), nullptr);
    EXPECT_EQ(card.qrImage(), nullptr);
    EXPECT_TRUE(labelTexts(card, u"detailLabel"_s).contains(u"下载地址"_s));
    // decodeQr reads the rendered widget, so this checks the painted code and not merely the
    // string it was given.
    EXPECT_EQ(decodeQr(*card.qrCode()), QStringList{*build.buildQRCodeURL});
    // The whole card is what a phone camera sees.
    EXPECT_EQ(decodeQr(card), QStringList{*build.buildQRCodeURL});
}

TEST_F(AppInfoCardTest, QrViewOfATextTooLongForAnyCodeStaysEmpty)
{
    // 8000 characters are more than the largest QR code can hold, so the view draws nothing and
    // hasCode() is false.
    QrCodeView view(QString(8000, u'x'));
    EXPECT_FALSE(view.hasCode());
    EXPECT_TRUE(decodeQr(view).isEmpty());
}

TEST_F(AppInfoCardTest, PgyerBuildShowsTheServicePictureFetchedOnceAndCached)
{
    const QString installPage = u"https://install.example.invalid/Ab12"_s;
    // The served picture is itself a code of installPage drawn by QrCodeView, so decoding what the
    // card shows proves the fetched bytes were displayed.
    QrCodeView source(installPage, 300);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(source.grab().toImage().save(&buffer, "PNG"));
    ImagePeer peer(png);

    MyAppInfo build;
    build.buildName = u"测试应用"_s;
    // Upload platform "0" makes the card fetch buildQRCodeURL as a picture; it starts in Loading
    // with a progress ring, and the test allows 20 s for the fetch to end.
    build.uploadPlatform = u"0"_s;
    build.buildQRCodeURL = peer.url(u"/qr.png"_s);
    {
        // The first card lives in its own scope so it is gone before the second one is built; only
        // the cache file carries the picture across.
        AppInfoCard card(build, false);
        card.show();
        ASSERT_NE(card.qrImage(), nullptr);
        EXPECT_EQ(card.qrCode(), nullptr);
        EXPECT_EQ(card.qrImage()->state(), CachedNetworkImage::State::Loading);
        EXPECT_NE(card.qrImage()->findChild<QWidget*>(u"progressRing"_s), nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return card.qrImage()->state() != CachedNetworkImage::State::Loading; }, 20000));
        EXPECT_EQ(card.qrImage()->state(), CachedNetworkImage::State::Loaded);
        EXPECT_EQ(decodeQr(*card.qrImage()), QStringList{installPage});
        EXPECT_EQ(peer.requests(), 1);
    }
    EXPECT_TRUE(QFile::exists(CachedNetworkImage::cacheFileFor(QUrl(*build.buildQRCodeURL))));
    // Any URL maps to a cache file under the redirected XDG_CACHE_HOME.
    EXPECT_TRUE(CachedNetworkImage::cacheFileFor(QUrl(u"http://a/"_s)).startsWith(m_cache.path()));

    // Shown again: straight from the cache, no request.
    AppInfoCard again(build, false);
    again.show();
    EXPECT_EQ(again.qrImage()->state(), CachedNetworkImage::State::Loaded);
    EXPECT_EQ(decodeQr(*again.qrImage()), QStringList{installPage});
    QTest::qWait(50);
    EXPECT_EQ(peer.requests(), 1);
}

TEST_F(AppInfoCardTest, PictureThatCannotBeFetchedShowsTheErrorIconAndIsNotCached)
{
    ImagePeer peer(QByteArray("unused"));
    // The four addresses fail in different ways: a path the peer answers 404, a page that is not
    // an image, a scheme other than HTTP, and a port with no listener.
    const QStringList addresses{peer.url(u"/missing.png"_s), peer.url(u"/text"_s), u"ftp://127.0.0.1/qr.png"_s,
                                u"http://127.0.0.1:1/qr.png"_s};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        CachedNetworkImage image{QUrl(address)};
        // The spy is attached before show(), and the wait ends on the first stateChanged.
        QSignalSpy ended(&image, &CachedNetworkImage::stateChanged);
        image.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, 20000));
        EXPECT_EQ(image.state(), CachedNetworkImage::State::Failed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return image.findChild<QWidget*>(u"progressRing"_s) == nullptr; }, 5000))
            << "the loading ring goes";
        EXPECT_FALSE(QFile::exists(CachedNetworkImage::cacheFileFor(QUrl(address))));
        // The error icon is drawn in red where the picture would be.
        const QImage shown = image.grab().toImage();
        // Scans the grab until one strongly red pixel turns up, with red above 150 and green and
        // blue below 90.
        bool anyRed = false;
        for (int y = 0; y < shown.height() && !anyRed; ++y) {
            for (int x = 0; x < shown.width() && !anyRed; ++x) {
                const QColor c = shown.pixelColor(x, y);
                anyRed = c.red() > 150 && c.green() < 90 && c.blue() < 90;
            }
        }
        EXPECT_TRUE(anyRed);
    }
}

} // namespace
} // namespace velmora::test
