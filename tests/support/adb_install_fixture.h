#pragma once

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include "store/env_config/env_config_operator.h"
#include "store/store_startup.h"
#include "support/adb_stand_in.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Installing on a device through the adb stand-in: the stores open once per test process, adb set to
// the stand-in, and an APK file m_apk to install.
class AdbInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static TempDir storeDir;
        static const bool opened = startStoresBlocking(storeDir.path()).ok();
        ASSERT_TRUE(opened);
        EnvConfigOperator::insertOrUpdate(EnvKeys::envAdbKey, AdbStandIn::program());
        m_apk = m_tmp.filePath(QStringLiteral("app-release.apk"));
        QFile apk(m_apk);
        ASSERT_TRUE(apk.open(QIODevice::WriteOnly));
        apk.write("apk");
    }

    TempDir m_tmp;
    QString m_apk;
};

} // namespace velmora::test
