#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "box_test_support.h"
#include "store/box/box.h"
#include "store/box/box_frame.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

class BoxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerPairRecord();
        BoxStorage::init(m_dir.path());
    }
    void TearDown() override { BoxStorage::closeAll(); }

    Box* open(const QString& name = QStringLiteral("testBox"))
    {
        const BoxOpenResult result = BoxStorage::openBox(name);
        EXPECT_TRUE(result.ok()) << result.describe().toStdString();
        return result.box;
    }
    // Closes every box and opens this one again, as a restart of the application would.
    Box* reopen(const QString& name = QStringLiteral("testBox"))
    {
        BoxStorage::closeAll();
        return open(name);
    }
    QString boxFile(const QString& name = QStringLiteral("testbox")) const
    {
        return m_dir.filePath(name + QStringLiteral(".vbox"));
    }
    QString compactionFile(const QString& name = QStringLiteral("testbox")) const
    {
        return m_dir.filePath(name + QStringLiteral(".vboxc"));
    }
    static QStringList texts(const Box* box)
    {
        QStringList list;
        for (const BoxValue& value : box->values()) {
            list.append(value.is<QString>() ? *value.get<QString>() : pairText(value));
        }
        return list;
    }

    TempDir m_dir;
};

using BoxFile = BoxFixture;

TEST_F(BoxFile, WritesTheDocumentedBytesForARecordAndItsDeletion)
{
    Box* box = open();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->add(BoxRecordPtr(pair(QStringLiteral("k"), QStringLiteral("v")))), 0u);
    EXPECT_EQ(readFile(boxFile()).toHex(' '),
              fromHex("1d000000 00 00000000 21 02 01 04 01000000 6b 02 04 01000000 76 3aeeae11").toHex(' '));
    EXPECT_TRUE(box->deleteAt(0));
    EXPECT_EQ(readFile(boxFile()).mid(29).toHex(' '), fromHex("0d000000 00 00000000 f9f34617").toHex(' '));
    EXPECT_EQ(box->length(), 0);
}

TEST_F(BoxFile, ReopeningReplaysEveryChangeInKeyOrder)
{
    Box* box = open();
    ASSERT_NE(box, nullptr);
    for (int i = 0; i < 5; ++i) {
        box->add(QStringLiteral("v%1").arg(i));
    }
    ASSERT_TRUE(box->put(QStringLiteral("b"), QStringLiteral("text b")));
    ASSERT_TRUE(box->put(QStringLiteral("a"), QStringLiteral("text a")));
    ASSERT_TRUE(box->put(std::uint32_t{10}, QStringLiteral("v10")));
    ASSERT_TRUE(box->putAt(1, BoxRecordPtr(pair(QStringLiteral("x"), QStringLiteral("y")))));
    ASSERT_TRUE(box->deleteAt(2));
    const QStringList expected = {QStringLiteral("v0"),    QStringLiteral("x|y"), QStringLiteral("v3"),
                                  QStringLiteral("v4"),    QStringLiteral("v10"), QStringLiteral("text a"),
                                  QStringLiteral("text b")};
    EXPECT_EQ(texts(box), expected);

    box = reopen();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(texts(box), expected);
    EXPECT_TRUE(box->keyAt(5) == BoxKey(QStringLiteral("a")));
    EXPECT_EQ(box->keyCounter(), 10);
    EXPECT_EQ(box->deletedEntryCount(), 2); // one replacement, one deletion
    EXPECT_EQ(box->add(QStringLiteral("next")), 11u);
}

} // namespace
} // namespace velmora::test
