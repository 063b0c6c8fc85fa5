/*
 * Tests EnvConfigOperator against its settings box through StoreFixture: an absent key, updates
 * that keep one entry per key in its first place, values kept across a restart, duplicate keys
 * written straight into the box, whole-number parsing of stage limits with a fallback of 5, and
 * reading and writing while no store is open. settings() reaches the box named by kBoxName through
 * the fixture.
 */
#include <gtest/gtest.h>

#include "store/records/env_config_entity.h"
#include "store/store_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

class Settings : public test::StoreFixture
{
protected:
    static Box& settings() { return box(EnvConfigOperator::kBoxName); }
};

TEST_F(Settings, LookupWriteAndReplaceKeepOneEntryPerKeyInPlace)
{
    // An absent key reads as an empty string.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u""_s);

    EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, u"/usr/bin/git"_s);
    EnvConfigOperator::insertOrUpdate(EnvConfigEntity(EnvKeys::envWorkspaceRootKey, u"/work"_s));
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u"/usr/bin/git"_s);

    EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, u"/opt/git/bin/git"_s);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u"/opt/git/bin/git"_s);
    // Two entries, not three: the update replaced the git entry in place at index 0.
    ASSERT_EQ(settings().length(), 2);
    const auto first = recordAt<EnvConfigEntity>(settings(), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->envName, EnvKeys::envGitKey);

    restart();
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u"/opt/git/bin/git"_s);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey), u"/work"_s);
    EXPECT_EQ(settings().length(), 2);
}

TEST_F(Settings, DuplicateKeysFromElsewhereUseAndReplaceTheFirst)
{
    settings().add(BoxRecordPtr(std::make_shared<EnvConfigEntity>(u"k"_s, u"first"_s)));
    settings().add(BoxRecordPtr(std::make_shared<EnvConfigEntity>(u"k"_s, u"second"_s)));
    // With duplicate keys, lookup returns the first entry.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(u"k"_s), u"first"_s);
    EnvConfigOperator::insertOrUpdate(u"k"_s, u"third"_s);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(u"k"_s), u"third"_s);
    // Only the first duplicate is replaced; the second keeps "second".
    ASSERT_EQ(settings().length(), 2);
    const auto second = recordAt<EnvConfigEntity>(settings(), 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->envValue, u"second"_s);
}

TEST_F(Settings, StageLimitsFallBackToFiveUnlessWholeNumbers)
{
    struct Row
    {
        const char* name;
        std::optional<QString> stored;
        int expected;
    };
    const std::vector<Row> rows{
        {"absent", std::nullopt, 5}, {"offered value", u"20"_s, 20}, {"blanks around", u" 7 "_s, 7},
        {"letters", u"abc"_s, 5},    {"real number", u"3.5"_s, 5},   {"empty", u""_s, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing per row stops the previous row's values from leaking into this one.
        QCoro::waitFor(settings().clear());
        ASSERT_EQ(settings().length(), 0);
        if (row.stored) {
            EnvConfigOperator::insertOrUpdate(EnvKeys::stageTaskExecuteMaxPeriod, *row.stored);
            EnvConfigOperator::insertOrUpdate(EnvKeys::stageTaskExecuteMaxRetryTimes, *row.stored);
        }
        EXPECT_EQ(EnvConfigOperator::stageMaxPeriodMinutes(), row.expected);
        EXPECT_EQ(EnvConfigOperator::stageMaxRetryTimes(), row.expected);
    }
}

TEST_F(Settings, UnopenedStoreReadsEmptyAndStoresNothing)
{
    BoxStorage::closeAll();
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u""_s);
    // With every box closed, the write is refused and reported as false.
    EXPECT_FALSE(EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, u"/usr/bin/git"_s));
    EXPECT_EQ(EnvConfigOperator::stageMaxPeriodMinutes(), 5);
    openStores();
    // After reopening, the refused write has left nothing behind.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), u""_s);
}

} // namespace
} // namespace velmora
