/*
 * Tests that EnvConfigOperator writes secret keys through SecretProtector, so their clear text
 * never lands in the box file, while other keys stay as given. Each test starts from StoreFixture,
 * with the keyring off and the key file in a temporary folder. storedValue reads the raw envValue
 * of a record, and fileHolds searches the flushed file bytes. The cases cover replaced values,
 * plain records from older writers, the key file's size and permissions, a damaged key file,
 * prepare() creating the key file, and the fallback to it when the keyring bus gives no answer.
 */
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "store/records/env_config_entity.h"
#include "store/store_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

const QString kZorbeSecret = u"zS3cret-9f8e7d6c5b4a"_s;
const QString kPgyKey = u"pgyK3y-0a1b2c3d4e5f"_s;

class SecretSettings : public test::StoreFixture
{
protected:
    // Scans the box from first to last and returns the envValue of the first EnvConfigEntity with
    // that envName. It returns an empty string when no record matches.
    static QString storedValue(const QString& key)
    {
        Box& settings = box(EnvConfigOperator::kBoxName);
        for (int i = 0; i < settings.length(); ++i) {
            const auto entry = recordAt<EnvConfigEntity>(settings, i);
            if (entry && entry->envName == key) {
                return entry->envValue;
            }
        }
        return {};
    }
    static bool fileHolds(const QString& text)
    {
        // fileBytes flushes every box first, so pending writes are on disk before the UTF-8 bytes
        // are searched.
        return fileBytes(EnvConfigOperator::kBoxName).contains(text.toUtf8());
    }
};

TEST_F(SecretSettings, SecretsNeverReachTheBoxFileInClear)
{
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::zorbeSecretKey, kZorbeSecret));
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, kPgyKey));
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::zorbeAccessKey, u"access-id-1"_s));
    // Replacing a secret appends a new frame; the old one must not hold the clear text either.
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, kPgyKey + u"2"_s));

    // searchEnvValue reveals protected values, so reads still give the clear text.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey), kZorbeSecret);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), kPgyKey + u"2"_s);
    EXPECT_TRUE(SecretProtector::isProtected(storedValue(EnvKeys::zorbeSecretKey)));
    EXPECT_TRUE(SecretProtector::isProtected(storedValue(EnvKeys::pgyApiKey)));
    // The access key is stored as given, which shows that only some keys are protected.
    EXPECT_EQ(storedValue(EnvKeys::zorbeAccessKey), u"access-id-1"_s);

    EXPECT_FALSE(fileHolds(kZorbeSecret));
    EXPECT_FALSE(fileHolds(kPgyKey));
    // The prefix marks protected forms, so finding it shows those forms did reach the file.
    EXPECT_TRUE(fileHolds(SecretProtector::prefix()));
    EXPECT_TRUE(fileHolds(u"access-id-1"_s));

    // Same clear value twice: different stored forms (fresh nonce each time).
    EXPECT_NE(SecretProtector::protect(kPgyKey), SecretProtector::protect(kPgyKey));

    // restart flushes and closes every box, resets the protector and reopens the stores, so these
    // reads go through the file and the key file again.
    restart();
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey), kZorbeSecret);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), kPgyKey + u"2"_s);
}

TEST_F(SecretSettings, PlainValueFromAnOlderWriterReadsAsItIsAndIsProtectedAtItsNextChange)
{
    // Adds a record holding the clear value straight to the box, without going through the
    // operator.
    box(EnvConfigOperator::kBoxName).add(BoxRecordPtr(std::make_shared<EnvConfigEntity>(EnvKeys::pgyApiKey, kPgyKey)));
    // A value without the prefix is returned unchanged.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), kPgyKey);

    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, u"rotated-key-777"_s));
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), u"rotated-key-777"_s);
    EXPECT_TRUE(SecretProtector::isProtected(storedValue(EnvKeys::pgyApiKey)));
    EXPECT_FALSE(fileHolds(u"rotated-key-777"_s));
    // The update replaced the old record instead of adding a second one.
    EXPECT_EQ(box(EnvConfigOperator::kBoxName).length(), 1);
}

TEST_F(SecretSettings, KeyFileIsTheUsersOnlyAndAnotherKeyRevealsNothing)
{
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::zorbeSecretKey, kZorbeSecret));
    const QFileInfo key(SecretProtector::keyFilePath());
    ASSERT_TRUE(key.exists());
    // The key file holds exactly 32 bytes.
    EXPECT_EQ(key.size(), 32);
    // Once the user read and write bits are masked out, only the owner read and write bits may
    // remain.
    EXPECT_EQ(key.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // No group or other read or write bit may be set.
    EXPECT_EQ(key.permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // Another user's key (here: another key file) cannot open the value; it reads as empty.
    test::TempDir otherKeys;
    // A key file path in an empty folder has no key, so reveal fails and searchEnvValue gives an
    // empty string instead of the stored form.
    SecretProtector::setKeyFileOverride(otherKeys.filePath(u"secret.key"_s));
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey), u""_s);
    // Reading makes no key; only protecting does.
    EXPECT_FALSE(QFileInfo::exists(otherKeys.filePath(u"secret.key"_s)));
    // A prefix followed by data that does not open, or by nothing at all, gives nullopt.
    EXPECT_EQ(SecretProtector::reveal(SecretProtector::prefix() + u"bm90IGEgYm94"_s), std::nullopt);
    EXPECT_EQ(SecretProtector::reveal(SecretProtector::prefix()), std::nullopt);
    // Protected on the other platform: unreadable here, never handed out as if it were clear.
    EXPECT_EQ(SecretProtector::reveal(u"vdpapi1:AQAAANCMnd8BFdERjHoAwE"_s), std::nullopt);

    // Pointing back at the first key file makes the value readable again.
    SecretProtector::setKeyFileOverride(key.filePath());
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey), kZorbeSecret);
}

TEST_F(SecretSettings, DamagedKeyFileIsKeptAndSecretsAreNotStored)
{
    {
        QFile key(SecretProtector::keyFilePath());
        ASSERT_TRUE(key.open(QIODevice::WriteOnly));
        // Five bytes, where a key needs 32.
        key.write("short");
    }
    // reset drops any key already loaded, so the next protect has to read the damaged file.
    SecretProtector::reset();
    // Without a usable key the write fails and nothing is added to the box.
    EXPECT_FALSE(EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, kPgyKey));
    EXPECT_EQ(box(EnvConfigOperator::kBoxName).length(), 0);
    EXPECT_FALSE(fileHolds(kPgyKey));
    QFile key(SecretProtector::keyFilePath());
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    // The damaged file is left as it was and not replaced by a fresh key.
    EXPECT_EQ(key.readAll(), QByteArray("short"));
    // prepare also reports failure for this file.
    EXPECT_FALSE(QCoro::waitFor(SecretProtector::prepare()));
}

TEST_F(SecretSettings, PrepareWithoutKeyringCreatesTheKeyFileInTheConfigFolder)
{
    // In test mode QStandardPaths returns test locations, so the default path below is not in the
    // user's real config folder.
    QStandardPaths::setTestModeEnabled(true);
    // An empty override sends keyFilePath back to its default.
    SecretProtector::setKeyFileOverride({});
    const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/secret.key"_s;
    EXPECT_EQ(SecretProtector::keyFilePath(), expected);
    // Removes any key at the default path so this test leaves none behind.
    QFile::remove(expected);

    test::TempDir keys;
    // The nested folder does not exist yet, so prepare must create the parent folders too.
    SecretProtector::setKeyFileOverride(keys.filePath(u"nested/secret.key"_s));
    EXPECT_TRUE(QCoro::waitFor(SecretProtector::prepare()));
    EXPECT_TRUE(QFileInfo::exists(keys.filePath(u"nested/secret.key"_s)));
    const auto sealed = SecretProtector::protect(u"x"_s);
    ASSERT_TRUE(sealed);
    // Loading again finds the same key.
    EXPECT_TRUE(QCoro::waitFor(SecretProtector::prepare()));
    // The second prepare loaded the same key from the file, so the sealed value still opens.
    EXPECT_EQ(SecretProtector::reveal(*sealed), std::optional<QString>(u"x"_s));
    QStandardPaths::setTestModeEnabled(false);
}

TEST_F(SecretSettings, KeyringThatDoesNotAnswerFallsBackToTheKeyFile)
{
    test::TempDir bus;
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Points the session bus at a socket path that does not exist, so a keyring call gets no
    // answer.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus.filePath(u"no-bus"_s).toUtf8());
    SecretProtector::setKeyringEnabled(true);

    // The result is stored and the environment restored first, before any assertion could end the
    // test early.
    const bool prepared = QCoro::waitFor(SecretProtector::prepare());

    SecretProtector::setKeyringEnabled(false);
    if (previous.isEmpty()) {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    }
    // prepare still succeeds, through the key file.
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(QFileInfo::exists(SecretProtector::keyFilePath()));
    ASSERT_TRUE(EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, kPgyKey));
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), kPgyKey);
}

} // namespace
} // namespace velmora
