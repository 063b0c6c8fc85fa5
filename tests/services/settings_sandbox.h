/*
 * Test fixture that starts the real settings stores in a throwaway folder and shuts them down when
 * it is destroyed. The constructor points the secret protector at a key file in that folder before
 * startStoresBlocking runs. The destructor calls closeAll first and then clears that override, so
 * one sandbox can follow another within the same test run.
 */
#pragma once

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/env_config/env_config_operator.h"
#include "store/secret/secret_protector.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

namespace velmora::test {

// The real settings store in a temporary folder (key file instead of a keyring), closed at the end.
class SettingsSandbox final
{
public:
    SettingsSandbox()
    {
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_dir.filePath(QStringLiteral("secret.key")));
        SecretProtector::reset();
        const StoreStartupResult started = startStoresBlocking(m_dir.path());
        EXPECT_TRUE(started.ok()) << started.reason.toStdString();
    }
    ~SettingsSandbox()
    {
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
        SecretProtector::reset();
    }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    // Records a test failure, without stopping the test, if the store refuses the write.
    void set(const QString& key, const QString& value) { EXPECT_TRUE(EnvConfigOperator::insertOrUpdate(key, value)); }
    QString path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

} // namespace velmora::test
