#pragma once

#include <QFile>

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/env_config/env_config_operator.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/record_adapters.h"
#include "store/secret/secret_protector.h"
#include "support/temp_dir.h"

namespace velmora::test {

// The three stores opened over a temporary home folder, with the secret key in a temporary file and
// no keyring. restart() closes every box and opens them again, as a new process would.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_keyDir.filePath(QStringLiteral("secret.key")));
        registerAdapters();
        BoxStorage::init(m_home.path());
        openStores();
    }

    void TearDown() override
    {
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
    }

    void openStores()
    {
        for (const auto& opened :
             {EnvConfigOperator::openBox(), ProjectRecordOperator::openBox(), EnvGroupOperator::openBox()}) {
            ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
        }
    }

    void restart()
    {
        flushAll();
        BoxStorage::closeAll();
        SecretProtector::reset();
        registerAdapters();
        BoxStorage::init(m_home.path());
        openStores();
    }

    static Box& box(const QString& name)
    {
        Box* b = BoxStorage::box(name);
        EXPECT_NE(b, nullptr) << name.toStdString();
        return *b;
    }

    // The record at a position of a box, when it is of that type.
    template <typename R> static std::shared_ptr<R> recordAt(Box& b, int index)
    {
        const BoxValue value = b.valueAt(index);
        const auto* record = value.get<BoxRecordPtr>();
        return record ? std::dynamic_pointer_cast<R>(*record) : nullptr;
    }

    static void flushAll()
    {
        for (const auto& name :
             {EnvConfigOperator::kBoxName, ProjectRecordOperator::kBoxName, EnvGroupOperator::kBoxName}) {
            if (Box* b = BoxStorage::box(name)) {
                QCoro::waitFor(b->flush());
            }
        }
    }

    static QByteArray fileBytes(const QString& boxName)
    {
        flushAll();
        QFile file(box(boxName).filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        return file.readAll();
    }

    TempDir m_home;
    TempDir m_keyDir;
};

} // namespace velmora::test
