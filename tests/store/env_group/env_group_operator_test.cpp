/*
 * Exercises the store operator for tool groups through the shared store fixture. Groups are keyed
 * by name, inserted or replaced through one call, looked up by name and cleared as a whole. The
 * tests check the live objects handed out and, after restart(), the records the box holds and
 * their order.
 */
#include <gtest/gtest.h>

#include "store/store_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

using Groups = EnvGroupOperator;

class GroupStore : public test::StoreFixture
{};

// Builds a group whose installs use each path as both constructor arguments; an empty path list
// gives a group with an empty install list.
EnvGroupEntityPtr group(const QString& name, const QStringList& paths)
{
    QList<EnvCheckResultEntityPtr> installs;
    for (const auto& path : paths) {
        installs.append(std::make_shared<EnvCheckResultEntity>(path, path));
    }
    return std::make_shared<EnvGroupEntity>(name, installs);
}

TEST_F(GroupStore, OneGroupPerToolReplacedInPlace)
{
    EXPECT_EQ(Groups::find(u"git"_s), nullptr);
    Groups::insertOrUpdate(group(u"git"_s, {u"/usr/bin/git"_s}));
    Groups::insertOrUpdate(group(u"java"_s, {u"/opt/jdk/bin/java"_s}));

    // Changed in place, then stored.
    auto git = Groups::find(u"git"_s);
    ASSERT_TRUE(git);
    // Two lookups give the same pointer, so editing the result below changes the held group before
    // it is written.
    EXPECT_EQ(Groups::find(u"git"_s), git);
    git->envCheckResultList->append(std::make_shared<EnvCheckResultEntity>(u"/opt/git"_s, u"/opt/git"_s));
    Groups::insertOrUpdate(git);

    // A new object under an existing name replaces the group at its position.
    Groups::insertOrUpdate(group(u"java"_s, {u"/a/java"_s, u"/b/java"_s}));
    // Still two records: the java insert replaced the existing group instead of appending a third.
    EXPECT_EQ(box(Groups::kBoxName).length(), 2);

    restart();
    ASSERT_EQ(box(Groups::kBoxName).length(), 2);
    // Record 0 is still git, so replacing java did not move it and the git update kept its slot.
    const auto first = recordAt<EnvGroupEntity>(box(Groups::kBoxName), 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->envGroupName, u"git"_s);
    ASSERT_EQ(Groups::find(u"git"_s)->envCheckResultList->size(), 2);
    EXPECT_EQ(Groups::find(u"git"_s)->envCheckResultList->at(1)->envPath, u"/opt/git"_s);
    ASSERT_EQ(Groups::find(u"java"_s)->envCheckResultList->size(), 2);
    EXPECT_EQ(Groups::find(u"java"_s)->envCheckResultList->at(0)->envPath, u"/a/java"_s);
}

TEST_F(GroupStore, ClearRemovesEveryGroup)
{
    Groups::insertOrUpdate(group(u"git"_s, {}));
    Groups::insertOrUpdate(group(u"adb"_s, {}));
    // The clear coroutine is run to completion here; it yields the number of groups removed.
    EXPECT_EQ(QCoro::waitFor(Groups::clear()), 2);
    EXPECT_EQ(Groups::find(u"git"_s), nullptr);
    restart();
    EXPECT_EQ(Groups::find(u"adb"_s), nullptr);
}

} // namespace
} // namespace velmora
