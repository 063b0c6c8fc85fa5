/*
 * Runs the box writer child as a separate process to check that a box held by one process is
 * refused to another, and that a writer killed mid-run leaves a box that opens without recovery.
 * Before each test the fixture points BoxStorage at its own temporary folder, and it closes every
 * box afterwards. runChild starts the child with a mode, that folder and the name "shared", then
 * waits up to 30 seconds for it to exit.
 */
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include "box_test_support.h"
#include "store/box/box.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

QString childProgram()
{
    // VELMORA_BINARY_DIR is a string literal joined to the path at compile time; SetUp asserts the
    // result is executable so a missing child fails at once with the path printed.
    return QStringLiteral(VELMORA_BINARY_DIR "/tests/store/box/box_writer_child");
}

class BoxProcess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFileInfo(childProgram()).isExecutable()) << childProgram().toStdString();
        BoxStorage::init(m_dir.path());
    }
    void TearDown() override { BoxStorage::closeAll(); }

    // Runs the child to its end and gives its exit code and output.
    std::pair<int, QString> runChild(const QString& mode)
    {
        QProcess child;
        child.start(childProgram(), {mode, m_dir.path(), QStringLiteral("shared")});
        EXPECT_TRUE(child.waitForFinished(30000));
        return {child.exitCode(), QString::fromUtf8(child.readAllStandardOutput())};
    }

    TempDir m_dir;
};

TEST_F(BoxProcess, ASecondProcessIsRefusedWhileTheFirstKeepsWriting)
{
    // The parent uses "Shared" and the child "shared"; the refusal text naming shared.vbox shows
    // both reach the same file.
    Box* box = BoxStorage::openBox(QStringLiteral("Shared")).box;
    ASSERT_NE(box, nullptr);
    box->add(QStringLiteral("before"));

    const auto [refusedCode, refusedText] = runChild(QStringLiteral("open"));
    // Exit code 3 is the child's answer when another process holds the box.
    EXPECT_EQ(refusedCode, 3);
    EXPECT_TRUE(refusedText.contains(m_dir.filePath(QStringLiteral("shared.vbox")))) << refusedText.toStdString();

    // Key 1 follows the earlier add's key 0, so the refused child left this process's box
    // writable.
    EXPECT_EQ(box->add(QStringLiteral("after")), 1u);
    // Closing here releases the lock so the next child can open the box.
    BoxStorage::closeAll();

    const auto [openedCode, openedText] = runChild(QStringLiteral("open"));
    EXPECT_EQ(openedCode, 0) << openedText.toStdString();
    box = BoxStorage::openBox(QStringLiteral("shared")).box;
    ASSERT_NE(box, nullptr);
    // The child in open mode writes nothing, so only this process's two entries are there.
    ASSERT_EQ(box->length(), 2);
    EXPECT_EQ(*box->valueAt(1).get<QString>(), QStringLiteral("after"));
}

TEST_F(BoxProcess, AKilledWriterLeavesEveryCompletedWriteAndNoTornFrame)
{
    QProcess child;
    child.start(childProgram(), {QStringLiteral("write"), m_dir.path(), QStringLiteral("shared")});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Each printed line is one write the child saw return, so this waits for 3000 completed writes
    // or 30 seconds.
    const bool enough = QTest::qWaitFor(
        [&] {
            output += child.readAllStandardOutput();
            return output.count('\n') >= 3000;
        },
        30000);
    child.kill(); // SIGKILL: no chance to finish a write or close the file
    ASSERT_TRUE(child.waitForFinished(10000));
    // Checked only after the kill, so a timed-out wait still stops the child before the test
    // fails.
    ASSERT_TRUE(enough) << child.readAllStandardError().toStdString();
    output += child.readAllStandardOutput();

    // The writes the child saw complete, from its complete lines.
    int lastPut = -1;
    QStringList adds;
    // Only text before the last newline is split, so a line cut off by the kill is dropped.
    for (const QByteArray& line : output.left(output.lastIndexOf('\n')).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        ASSERT_EQ(parts.size(), 2) << line.toStdString();
        if (parts[0] == "put") {
            lastPut = parts[1].toInt();
        } else {
            // Rebuilds the text the child stored for each add, for example "add 4" gives "a4".
            adds.append(QStringLiteral("a") + QString::fromLatin1(parts[1]));
        }
    }

    MessageCapture messages;
    const BoxOpenResult opened = BoxStorage::openBox(QStringLiteral("shared"));
    ASSERT_TRUE(opened.ok()) << opened.describe().toStdString();
    // A torn frame at the end would make opening report recovery.
    EXPECT_FALSE(messages.contains(QStringLiteral("Recovering corrupted box.")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("shared.vboxc"))));

    QStringList values;
    for (const BoxValue& value : opened.box->values()) {
        values.append(*value.get<QString>());
    }
    ASSERT_FALSE(values.isEmpty());
    // Entry 0 was replaced again and again: it holds the last completed replacement or the one in flight.
    const int storedPut = values.takeFirst().mid(1).toInt();
    EXPECT_GE(storedPut, lastPut);
    // Puts happen only at every third index, so the one in flight when killed is lastPut + 3.
    EXPECT_LE(storedPut, lastPut + 3);
    // Entry 0 is the first add, replaced ever since; every later add is there, in order.
    adds.removeFirst();
    ASSERT_GE(values.size(), adds.size());
    // One more value is allowed for an add that completed before the kill but was never printed.
    EXPECT_LE(values.size(), adds.size() + 1);
    EXPECT_EQ(values.mid(0, adds.size()), adds);
}

} // namespace
} // namespace velmora::test
