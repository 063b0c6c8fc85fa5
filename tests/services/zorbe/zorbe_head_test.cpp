/*
 * Tests ZorbeClient::head against a ZorbePeer. An absent key is a plain "not there" with no error.
 * A stored key reports its MD5 digest and URL. A wrong secret is an error that carries 403, and
 * null keys give kNullKeysError. The object is uploaded with putFile between the lookups, so one
 * peer and one set of credentials serve every case.
 */
#include <QCryptographicHash>
#include <QFile>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "services/zorbe/zorbe_client.h"
#include "support/run_task.h"
#include "support/temp_dir.h"
#include "support/zorbe_peer.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

ZorbeCredentials credentials(const ZorbePeer& peer, const QString& secret = u"head-secret"_s)
{
    return ZorbeCredentials{u"AK-head"_s, secret, peer.endpoint(), u"head-bucket"_s};
}

TEST(ZorbeHead, TellsWhetherTheObjectExistsAndTheDigestOfItsBytes)
{
    TempDir dir;
    ZorbePeer peer("AK-head", "head-secret", "head-bucket", dir.filePath(u"objects"_s));
    ZorbeClient::setCredentials(credentials(peer));
    const QByteArray content = "the bytes of a build\n";
    const QString file = dir.filePath(u"app.apk"_s);
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(content);
    }
    const QString key = u"velmora/demo/20260101_120000_测试 #1.apk"_s;

    // A 404 counts as absence, so errorText stays empty and exists is false.
    const ZorbeObjectHead missing = QCoro::waitFor(ZorbeClient::head(key));
    EXPECT_FALSE(missing.errorText.has_value()) << missing.errorText.value_or(QString()).toStdString();
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(peer.requests().back().status, 404);

    const std::optional<Result<QString>> stored = test::runTask(ZorbeClient::putFile(file, key));
    ASSERT_TRUE(stored && stored->ok());
    // The leading slash is dropped, so the URL is the endpoint, one slash and the key, even with
    // blanks, "#" and non-ASCII in it.
    const ZorbeObjectHead found = QCoro::waitFor(ZorbeClient::head(u"/"_s + key));
    ASSERT_TRUE(found.exists) << found.errorText.value_or(QString()).toStdString();
    EXPECT_EQ(found.md5, QCryptographicHash::hash(content, QCryptographicHash::Md5));
    EXPECT_EQ(found.url, peer.endpoint() + u'/' + key);
    const ZorbePeer::Request asked = peer.requests().back();
    // The last request must be the HEAD itself, and it must have been accepted.
    EXPECT_EQ(asked.method, "HEAD");
    EXPECT_EQ(asked.status, 200) << asked.rejection;

    // A wrong secret is refused like a PUT, and is an error, not a missing object.
    ZorbeClient::setCredentials(credentials(peer, u"wrong"_s));
    const ZorbeObjectHead refused = QCoro::waitFor(ZorbeClient::head(key));
    EXPECT_FALSE(refused.exists);
    ASSERT_TRUE(refused.errorText.has_value());
    EXPECT_TRUE(refused.errorText->contains(u"403"_s)) << refused.errorText->toStdString();
    EXPECT_EQ(peer.requests().back().rejection, "SignatureDoesNotMatch");

    ZorbeClient::setCredentials({});
    EXPECT_EQ(QCoro::waitFor(ZorbeClient::head(key)).errorText, ZorbeClient::kNullKeysError);
}

} // namespace
} // namespace velmora::test
