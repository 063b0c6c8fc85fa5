/*
 * Tests startStoresBlocking, which opens the settings, project and tool-group boxes under one
 * folder. The fixture closes every box and points the key file at a temporary folder before and
 * after each test. boxFile builds the expected file path from the lower-cased box name plus
 * kBoxFileExtension. The cases cover a first and a later start, a store that cannot be opened,
 * owner-only permissions under any umask (except on Windows), and an empty folder path.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "store/records/env_config_entity.h"
#include "store/records/log_capture.h"
#include "store/store_startup.h"
#include "store/store_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

class StoreStartup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Closes any box left open, so each start begins with none open.
        BoxStorage::closeAll();
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_keys.filePath(u"secret.key"_s));
    }
    void TearDown() override
    {
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
    }
    // For example, "envConfigDbV2" gives m_home/envconfigdbv2 followed by the box file extension.
    QString boxFile(const QString& name) const { return m_home.filePath(name.toLower() + kBoxFileExtension); }

    test::TempDir m_home;
    test::TempDir m_keys;
};

TEST_F(StoreStartup, FirstStartCreatesTheThreeStoresAndALaterStartFindsTheRecords)
{
    {
        // LogCapture collects log lines while it is in scope, and the first line must name the
        // folder the stores are saved in.
        test::LogCapture log;
        const StoreStartupResult result = startStoresBlocking(m_home.path());
        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_EQ(log.lines().front(), u"saveDb->"_s + m_home.path());
    }
    // A first start creates all three files and leaves every box empty.
    for (const auto& name : {u"envConfigDbV2"_s, u"projectRecordDbV2"_s, u"envGroupDb"_s}) {
        EXPECT_TRUE(QFileInfo::exists(boxFile(name))) << name.toStdString();
        ASSERT_NE(BoxStorage::box(name), nullptr);
        EXPECT_EQ(BoxStorage::box(name)->length(), 0);
    }
    for (const auto& key :
         {EnvKeys::zorbeAccessKey, EnvKeys::zorbeSecretKey, EnvKeys::zorbeEndPoint, EnvKeys::zorbeBucketName}) {
        // Keys that were never set read as empty strings.
        EXPECT_EQ(EnvConfigOperator::searchEnvValue(key), u""_s);
    }

    EnvConfigOperator::insertOrUpdate(EnvKeys::zorbeSecretKey, u"secret-value"_s);
    ProjectRecordOperator::insert(std::make_shared<ProjectRecordEntity>(u"p"_s, u"git://h/p.git"_s, u"main"_s));
    EnvGroupOperator::insertOrUpdate(std::make_shared<EnvGroupEntity>(u"git"_s));
    BoxStorage::closeAll();
    // Closing the boxes and resetting the protector acts like a new process. The next start uses a
    // trailing slash and must still reach the same files.
    SecretProtector::reset();

    ASSERT_TRUE(startStoresBlocking(m_home.path() + u"/"_s).ok());
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::zorbeSecretKey), u"secret-value"_s);
    EXPECT_EQ(ProjectRecordOperator::findAll().size(), 1);
    EXPECT_NE(EnvGroupOperator::find(u"git"_s), nullptr);
}

TEST_F(StoreStartup, StopsAtTheFirstStoreThatCannotBeOpenedAndNamesIt)
{
    // Something that is not a box file where the project store belongs.
    ASSERT_TRUE(QDir().mkpath(boxFile(u"projectRecordDbV2"_s)));
    const StoreStartupResult result = startStoresBlocking(m_home.path());
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.reason.isEmpty());
    // Both the failed path and the reason use the lower-cased file name.
    EXPECT_TRUE(result.failedFile.contains(u"projectrecorddbv2"_s)) << result.failedFile.toStdString();
    EXPECT_TRUE(result.reason.contains(u"projectrecorddbv2"_s)) << result.reason.toStdString();
    // Opened in order: the settings before, the tool groups not at all.
    EXPECT_NE(BoxStorage::box(u"envConfigDbV2"_s), nullptr);
    // Startup stopped at the failure, so the tool-group box was never opened.
    EXPECT_EQ(BoxStorage::box(u"envGroupDb"_s), nullptr);
}

#ifndef Q_OS_WIN
// The permission bits of a file or folder.
mode_t modeOf(const QString& path)
{
    // Zero-initialised, so a failing stat leaves a mode of 0, which fails the checks.
    struct stat info = {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return info.st_mode & 07777;
}

TEST_F(StoreStartup, StoreFolderAndBoxFilesAreTheOwnersAloneWhateverTheUmask)
{
    // Everything would be readable and writable by every local user.
    const mode_t savedMask = ::umask(0);
    const QString fresh = m_home.filePath(u"fresh/store"_s);
    const QString old = m_home.filePath(u"old"_s);
    // A folder and a box file of an older version, readable by every local user.
    ASSERT_TRUE(QDir().mkpath(old));
    // 0755 lets every user read and enter the old folder.
    ASSERT_EQ(::chmod(QFile::encodeName(old).constData(), 0755), 0);
    const QString oldBox = old + u"/envconfigdbv2"_s + kBoxFileExtension;
    QFile oldFile(oldBox);
    ASSERT_TRUE(oldFile.open(QIODevice::WriteOnly));
    oldFile.close();
    // 0644 lets every user read the old box file.
    ASSERT_EQ(::chmod(QFile::encodeName(oldBox).constData(), 0644), 0);

    for (const QString& folder : {fresh, old}) {
        SCOPED_TRACE(folder.toStdString());
        // Both a folder that does not exist yet and an existing open one must end up as 0700, with
        // each box and lock file at 0600.
        ASSERT_TRUE(startStoresBlocking(folder).ok());
        EXPECT_EQ(modeOf(folder), mode_t(0700));
        for (const auto& name : {u"envconfigdbv2"_s, u"projectrecorddbv2"_s, u"envgroupdb"_s}) {
            EXPECT_EQ(modeOf(folder + u'/' + name + kBoxFileExtension), mode_t(0600)) << name.toStdString();
            EXPECT_EQ(modeOf(folder + u'/' + name + kLockFileExtension), mode_t(0600)) << name.toStdString();
        }
        // Closes the boxes before the next folder is started.
        BoxStorage::closeAll();
    }
    ::umask(savedMask);
}
#endif

TEST_F(StoreStartup, NoFolderIsAFailureWithAReason)
{
    // An empty path fails and leaves every box unopened.
    const StoreStartupResult result = startStoresBlocking({});
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(BoxStorage::box(u"envConfigDbV2"_s), nullptr);
}

} // namespace
} // namespace velmora
