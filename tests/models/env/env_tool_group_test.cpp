/*
 * Tests EnvToolGroup, which gathers the installs of one named tool, runs a version check on each
 * and records the results in the env group store, along with the InstallSearch helpers it relies
 * on. The fixture writes small shell scripts into a temporary folder and points PATH at them. It
 * also saves and restores the process-wide timings and collects every toast text. Each test drives
 * a group through startSearch, saveEnvPath or manualAdd. Because searches and checks finish
 * asynchronously, the test then polls with qWaitFor before reading candidates, check texts and the
 * entries persisted through EnvGroupOperator.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <chrono>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "env_fake_tools.h"
#include "models/env/env_tool_group.h"
#include "models/env/install_search.h"
#include "models/env/version_check.h"
#include "models/toast/toast_util.h"
#include "services/settings_sandbox.h"
#include "store/env_group/env_group_operator.h"
#include "support/temp_dir.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace velmora {
namespace {

// Tool groups over the real tool group store, with a PATH of small scripts standing in for the tools.
class EnvToolGroupTest : public ::testing::Test
{
protected:
    // Saves the timings so a test may shorten its limits, and collects toasts through a connection
    // tied to m_context, so the connection ends when the fixture is destroyed.
    EnvToolGroupTest()
    {
        m_saved = timings();
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &m_context,
                         [this](const QString& text, bool) { m_toasts.append(text); });
    }
    // timings() is shared by the whole process, so a shortened limit would otherwise carry over
    // into later tests.
    ~EnvToolGroupTest() override { timings() = m_saved; }

    // The default body prints the script's own path followed by " 1.0", then a second line. A
    // check of "/t/a/java" therefore yields the text "/t/a/java 1.0\nsecond line" and the name
    // "/t/a/java 1.0".
    QString tool(const QString& relative, const QByteArray& body = "echo \"$0 1.0\"\necho second line\n")
    {
        return test::writeTool(m_dir.filePath(relative), body);
    }
    QString folder(const QString& relative) const { return m_dir.filePath(relative); }

    // searching() is also false before a search begins, so searchStarted() is needed; otherwise
    // the wait could end at once. Gives up after 5000 ms.
    static bool searchDone(const EnvToolGroup& group)
    {
        return QTest::qWaitFor([&group] { return group.searchStarted() && !group.searching(); }, 5000);
    }
    // An empty check text means the check has not answered yet. With no candidates at all the
    // condition is met at once.
    static bool checksDone(const EnvToolGroup& group)
    {
        return QTest::qWaitFor(
            [&group] {
                for (const QString& path : group.candidates()) {
                    if (group.checkRunning(path) || group.checkText(path).isEmpty()) {
                        return false;
                    }
                }
                return true;
            },
            5000);
    }
    // Returns the persisted entry for this path, or nullptr when the group, its list or a matching
    // entry is absent.
    static EnvCheckResultEntityPtr stored(const QString& tool, const QString& path)
    {
        const EnvGroupEntityPtr group = EnvGroupOperator::find(tool);
        if (!group || !group->envCheckResultList) {
            return nullptr;
        }
        for (const EnvCheckResultEntityPtr& entry : *group->envCheckResultList) {
            if (entry->envPath == path) {
                return entry;
            }
        }
        return nullptr;
    }

    test::SettingsSandbox m_settings;
    test::TempDir m_dir;
    Timings m_saved;
    QObject m_context;
    QStringList m_toasts;
};

// java is found under a and b but not under c, where the file is not executable. The git inside
// the flutter SDK is dropped, and a tool with no install leaves no stored group.
TEST_F(EnvToolGroupTest, SearchListsInstallsInPathOrderWithoutTheFlutterGit)
{
    const QString firstJava = tool(u"a/java"_s);
    const QString secondJava = tool(u"b/java"_s);
    tool(u"sdk/flutter/bin/git"_s);
    const QString git = tool(u"c/git"_s);
    // Not executable: no install.
    QFile plain(folder(u"c/java"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Folder a appears twice, so each java under it must still be listed only once, at its first
    // PATH position.
    const QStringList path{folder(u"a"_s), folder(u"sdk/flutter/bin"_s), folder(u"b"_s), folder(u"c"_s),
                           folder(u"a"_s)};
    test::ScopedEnv env("PATH", path.join(QDir::listSeparator()));

    EnvToolGroup java(u"java"_s, u"apk打包"_s);
    EnvToolGroup gitGroup(u"git"_s, u"拉取远程仓库代码"_s);
    EnvToolGroup adb(u"adb"_s, u"与已连接设备进行交互"_s);
    QSignalSpy searching(&java, &EnvToolGroup::searchingChanged);
    for (EnvToolGroup* group : {&java, &gitGroup, &adb}) {
        group->startSearch();
    }
    // Only java's signal is spied on; at least one change shows that its search actually ran.
    EXPECT_GE(searching.count(), 1);
    for (EnvToolGroup* group : {&java, &gitGroup, &adb}) {
        ASSERT_TRUE(searchDone(*group)) << group->toolName().toStdString();
    }
    EXPECT_EQ(java.candidates(), (QStringList{firstJava, secondJava}));
    EXPECT_EQ(gitGroup.candidates(), QStringList{git});
    EXPECT_TRUE(adb.candidates().isEmpty());
    EXPECT_EQ(EnvGroupOperator::find(u"adb"_s), nullptr);

    // Every shown install gets its version; the record keeps the output and its first line.
    ASSERT_TRUE(checksDone(java));
    // The check text keeps the whole output, with the lines joined by a newline.
    EXPECT_EQ(java.checkText(firstJava), firstJava + u" 1.0\nsecond line"_s);
    const EnvCheckResultEntityPtr entry = stored(u"java"_s, secondJava);
    ASSERT_NE(entry, nullptr);
    // The stored name is the first output line only.
    EXPECT_EQ(entry->envName, secondJava + u" 1.0"_s);
    EXPECT_EQ(entry->envCheckResult.value_or(QString()), secondJava + u" 1.0\nsecond line"_s);

    // Once per run: a second start searches nothing.
    searching.clear();
    java.startSearch();
    EXPECT_EQ(searching.count(), 0);
}

TEST_F(EnvToolGroupTest, SavingAPathAgainMovesItToTheEndAndChecksItsVersionAgain)
{
    const QString counter = folder(u"runs"_s);
    // Each run appends a line to the counter file and prints "adb" with the line count, so the
    // first run prints "adb 1" and a rerun prints "adb 2".
    const QString first = tool(u"one/adb"_s, "echo run >> '" + counter.toUtf8() + "'\necho \"adb $(wc -l < '" +
                                                 counter.toUtf8() + "')\"\n");
    const QString second = tool(u"two/adb"_s);
    EnvToolGroup adb(u"adb"_s, QString());
    adb.saveEnvPath(first);
    adb.saveEnvPath(second);
    ASSERT_TRUE(checksDone(adb));
    EXPECT_EQ(adb.checkText(first), u"adb 1"_s);

    // Saving a known path again moves it behind the others and clears its stored result at once,
    // which forces a fresh check.
    adb.saveEnvPath(first);
    EXPECT_EQ(adb.candidates(), (QStringList{second, first}));
    // Forgotten at once, asked again, stored again.
    EXPECT_TRUE(stored(u"adb"_s, first)->envCheckResult == std::nullopt);
    ASSERT_TRUE(checksDone(adb));
    EXPECT_EQ(adb.checkText(first), u"adb 2"_s);
    EXPECT_EQ(stored(u"adb"_s, first)->envName, u"adb 2"_s);
    const EnvGroupEntityPtr group = EnvGroupOperator::find(u"adb"_s);
    // The rerun replaces the entry rather than adding one, so two entries remain.
    ASSERT_EQ(group->envCheckResultList->size(), 2);

    // Not an install: dropped without a word, the list unchanged.
    adb.saveEnvPath(folder(u"one"_s));
    adb.saveEnvPath(folder(u"missing/adb"_s));
    EXPECT_EQ(adb.candidates(), (QStringList{second, first}));
    EXPECT_TRUE(m_toasts.isEmpty());
}

TEST_F(EnvToolGroupTest, StoredVersionsAreShownWithoutRunningTheToolAgain)
{
    const QString marker = folder(u"ran"_s);
    // The marker file appears only if this script runs, so its absence proves that the stored text
    // was used.
    const QString git = tool(u"g/git"_s, "touch '" + marker.toUtf8() + "'\necho git 2\n");
    const QString other = tool(u"h/git"_s);
    auto group = std::make_shared<EnvGroupEntity>(u"git"_s);
    group->envCheckResultList =
        QList<EnvCheckResultEntityPtr>{std::make_shared<EnvCheckResultEntity>(u"git 1"_s, git, u"git 1\nold"_s)};
    EnvGroupOperator::insertOrUpdate(group);

    EnvToolGroup card(u"git"_s, QString());
    card.saveEnvPath(other);
    // Stored installs come first, followed by the ones saved in this run.
    EXPECT_EQ(card.candidates(), (QStringList{git, other}));
    EXPECT_EQ(card.checkText(git), u"git 1\nold"_s);
    // Waiting for every check also waits for the new path's run, so a run of the stored one would
    // have happened by now.
    ASSERT_TRUE(checksDone(card));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(EnvToolGroupTest, ManualAddRefusesPathsWithoutTheToolNameAndNonInstalls)
{
    const QString adb = tool(u"tools/adb"_s);
    const QString javaw = tool(u"java/bin/javaw"_s);
    QDir().mkpath(folder(u"java/folder"_s));
    // QFile::link takes the target first, so java/dangling points at java/gone, which does not
    // exist.
    ASSERT_TRUE(QFile::link(folder(u"java/gone"_s), folder(u"java/dangling"_s)));
    const QString wrong = u"只能选择 java.exe 或者 java.bat"_s;
    struct Row
    {
        const char* name;
        QString path;
        EnvToolGroup::ManualAdd result;
        QString toast; // empty: no toast
    };
    // The name check is case-sensitive and comes before the install check, since an empty path
    // fails on its name. javaw is accepted because "java" appears in one of its folders.
    const Row rows[] = {
        {"another tool", adb, EnvToolGroup::ManualAdd::WrongName, wrong},
        {"name in another case", folder(u"JAVA"_s), EnvToolGroup::ManualAdd::WrongName, wrong},
        {"empty", QString(), EnvToolGroup::ManualAdd::WrongName, wrong},
        {"a folder", folder(u"java/folder"_s), EnvToolGroup::ManualAdd::NotAnInstall,
         folder(u"java/folder"_s) + u" 不是可以运行的程序文件，未添加"_s},
        {"a dangling link", folder(u"java/dangling"_s), EnvToolGroup::ManualAdd::NotAnInstall,
         folder(u"java/dangling"_s) + u" 不是可以运行的程序文件，未添加"_s},
        {"name only in a folder", javaw, EnvToolGroup::ManualAdd::Added, QString()},
    };
    EnvToolGroup java(u"java"_s, QString());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_toasts.clear();
        EXPECT_EQ(java.manualAdd(row.path), row.result);
        EXPECT_EQ(m_toasts, row.toast.isEmpty() ? QStringList() : QStringList{row.toast});
    }
    EXPECT_EQ(java.candidates(), QStringList{javaw});
    // An accepted manual add leaves the java setting in the env config unchanged.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), u""_s);
}

TEST_F(EnvToolGroupTest, AVersionCheckWithoutAnswerStopsAndLeavesNoProcess)
{
    // Short limits keep both rows well inside the 5000 ms waits.
    timings().versionCheckLimit = 400ms;
    timings().processStopGrace = 300ms;
    const QString pids = folder(u"pids"_s);
    struct Row
    {
        const char* what;
        QByteArray child; // started in the background; the tool then waits for it, as a wrapper script does
    };
    // The second child ignores SIGTERM, so it ends only if stopping goes beyond a terminate signal
    // once the grace period passes.
    const Row rows[] = {
        {"a child that ends on terminate", "sleep 60 &\n"},
        {"a child that ignores terminate", "(trap '' TERM; exec sleep 60) &\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(pids);
        const QString hanging =
            tool(u"hang/%1/flutter"_s.arg(&row - rows), row.child + "echo \"$$ $!\" > '" + pids.toUtf8() + "'\nwait\n");
        EnvToolGroup flutter(u"flutter"_s, QString());
        flutter.saveEnvPath(hanging);
        // The check starts within saveEnvPath itself; its text stays empty until the limit or an
        // answer.
        EXPECT_TRUE(flutter.checkRunning(hanging));
        EXPECT_EQ(flutter.checkText(hanging), u""_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return flutter.checkText(hanging) == kNoAnswerText; }, 5000));
        EXPECT_FALSE(flutter.checkRunning(hanging));
        // Not stored: the next run asks again.
        EXPECT_EQ(stored(u"flutter"_s, hanging)->envCheckResult, std::nullopt);

        QFile file(pids);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> ids = file.readAll().trimmed().split(' ');
        ASSERT_EQ(ids.size(), 2);
        for (const QByteArray& id : ids) {
            // Gone, or at most a zombie waiting for its parent to read its end.
            const bool stopped = QTest::qWaitFor(
                [&id] {
                    // A missing stat file means the process is gone. The state field follows ") "
                    // after the command name, found with lastIndexOf in case the name contains
                    // ')'. In "123 (sleep) Z 1", the ')' sits at 10, and index 12 holds 'Z'.
                    QFile stat(u"/proc/"_s + QString::fromLatin1(id) + u"/stat"_s);
                    if (!stat.open(QIODevice::ReadOnly)) {
                        return true;
                    }
                    const QByteArray text = stat.readAll();
                    const qsizetype close = text.lastIndexOf(')');
                    return close > 0 && text.mid(close + 2, 1) == "Z";
                },
                5000);
            EXPECT_TRUE(stopped) << "process " << id.toStdString() << " still runs";
        }
    }
}

TEST_F(EnvToolGroupTest, VersionChecksOfFailingAndSilentProgramsEnd)
{
    const QString silent = tool(u"s/git"_s, "exit 0\n");
    const QString failing = tool(u"f/git"_s, "echo 'unknown option --version' >&2\nexit 2\n");
    // writeTool makes the file executable; its content is then replaced by a shebang naming a
    // missing interpreter.
    const QString broken = test::writeTool(folder(u"b/git"_s), "");
    // An interpreter that does not exist: the program cannot start.
    QFile script(broken);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/nonexistent/interpreter\n");
    script.close();

    EnvToolGroup git(u"git"_s, QString());
    for (const QString& path : {silent, failing, broken}) {
        git.saveEnvPath(path);
    }
    ASSERT_TRUE(checksDone(git));
    // A silent program gets a fixed no-output text, which is not stored.
    EXPECT_EQ(git.checkText(silent), u"无输出"_s);
    EXPECT_EQ(stored(u"git"_s, silent)->envCheckResult, std::nullopt);
    // Error output is a version text like any other: stored, first line as the name.
    EXPECT_EQ(git.checkText(failing), u"unknown option --version"_s);
    EXPECT_EQ(stored(u"git"_s, failing)->envName, u"unknown option --version"_s);
    EXPECT_TRUE(git.checkText(broken).startsWith(u"无法启动程序 "_s + broken)) << git.checkText(broken).toStdString();
}

TEST(InstallSearch, LinesDropTheGitInsideAFlutterSdk)
{
    struct Row
    {
        const char* name;
        Platform platform;
        QString piece;
        QStringList lines;
    };
    // Lines are trimmed and blank ones dropped, along with any git under a flutter bin folder,
    // including mingit beneath it. Flutter launchers stay, and a folder named gitflutter does not
    // count as flutter.
    const Row rows[] = {
        {"windows",
         Platform::Windows,
         u"  C:\\Program Files\\Git\\cmd\\git.exe\r\n\r\nD:\\flutter\\bin\\git.exe \nD:\\flutter\\bin\\mingit\\git.exe"_s,
         {u"C:\\Program Files\\Git\\cmd\\git.exe"_s}},
        {"windows flutter launchers",
         Platform::Windows,
         u"D:\\flutter\\bin\\flutter\nD:\\flutter\\bin\\flutter.bat"_s,
         {u"D:\\flutter\\bin\\flutter"_s, u"D:\\flutter\\bin\\flutter.bat"_s}},
        {"posix",
         Platform::Posix,
         u"/usr/bin/git\n/opt/flutter/bin/git\n/opt/flutter/bin/flutter\n/opt/gitflutter/bin/git"_s,
         {u"/usr/bin/git"_s, u"/opt/flutter/bin/flutter"_s, u"/opt/gitflutter/bin/git"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(InstallSearch::installLines(row.piece, row.platform), row.lines);
    }
    // On Windows an install needs an executable extension, compared case-insensitively. Only the
    // file name is checked, so a folder ending in ".exe" does not count.
    EXPECT_TRUE(InstallSearch::isInstall(u"D:\\flutter\\bin\\flutter.BAT"_s, Platform::Windows));
    EXPECT_FALSE(InstallSearch::isInstall(u"D:\\flutter\\bin\\flutter"_s, Platform::Windows));
    EXPECT_TRUE(InstallSearch::hasExecutableExtension(u"C:\\x\\adb.Cmd"_s));
    EXPECT_FALSE(InstallSearch::hasExecutableExtension(u"C:\\x.exe\\adb"_s));
}

// Checks the JDK lookup order: JAVA_HOME first, then each JDK under the parent folders, then the
// fixed homes. Each java is listed once, and missing folders and ones without a JDK are skipped.
TEST_F(EnvToolGroupTest, JavaCardAddsTheJdksOutsidePathEachOnceAfterThePathResults)
{
    const QString jvm = folder(u"jvm"_s);
    const QString jdk17 = tool(u"jvm/jdk-17/bin/java"_s);
    const QString jdk21 = tool(u"jvm/jdk-21/bin/java"_s);
    // default-java links to jdk-17, so jdk-17 must still appear once.
    ASSERT_TRUE(QFile::link(jvm + u"/jdk-17"_s, jvm + u"/default-java"_s));
    QDir().mkpath(jvm + u"/no-jdk"_s);
    const QString studio = tool(u"android studio/jbr/bin/java"_s);
    const QString javaHome = tool(u"home jdk/bin/java"_s);
    // The java on PATH is a link to one of the JDKs: listed once, under its PATH name.
    QDir().mkpath(folder(u"bin"_s));
    ASSERT_TRUE(QFile::link(jdk21, folder(u"bin/java"_s)));
    test::ScopedEnv env("PATH", folder(u"bin"_s));

    InstallSearch::JdkRoots roots;
    roots.javaHome = folder(u"home jdk"_s);
    roots.homeParents = {jvm, folder(u"nowhere"_s)};
    roots.homes = {folder(u"android studio/jbr"_s), folder(u"android studio/jre"_s), roots.javaHome};
    // jdk-21 is left out because the PATH java already found resolves to it. The jre home does not
    // exist, and javaHome is not repeated.
    EXPECT_EQ(InstallSearch::jdkJavas(roots, {folder(u"bin/java"_s)}), (QStringList{javaHome, jdk17, studio}));

    EnvToolGroup java(u"java"_s, QString());
    // The extra installs receive the PATH results and are appended after them.
    java.setExtraInstalls([roots](const QStringList& found) { return InstallSearch::jdkJavas(roots, found); });
    java.startSearch();
    ASSERT_TRUE(searchDone(java));
    // The extras may arrive after searching() turns false, so the test waits for all four entries.
    ASSERT_TRUE(QTest::qWaitFor([&java] { return java.candidates().size() == 4; }, 5000));
    EXPECT_EQ(java.candidates(), (QStringList{folder(u"bin/java"_s), javaHome, jdk17, studio}));
}

} // namespace
} // namespace velmora
