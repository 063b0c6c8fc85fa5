/*
 * Exercises CommandUtil's git, Gradle and aapt commands against real processes, each started from
 * tool paths kept in a settings store opened over a temporary folder. Each test drives a command
 * through runTask and checks its ExecuteResult: the exit code, the report text in res (a "cmd: …"
 * header, then "exitCode : …", where null means no code exists), the lines passed to the log
 * callback and the optional log cache. ToolCommands opens the store; GitCommands and ProcessTrees
 * call its SetUp first, so the store is open before they write settings or shorten the stop grace.
 * ProcessTrees and the Linux daemon test read process ids that fixture wrappers write to pid
 * files, then watch those processes end through stopAllExec, _stopExec or ProcessTree::endAllNow.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>

#include <gtest/gtest.h>
#include <signal.h>

#include "core/command_util.h"
#include "core/core_test_support.h"
#include "core/process_tree.h"
#include "core/timings.h"
#include "store/box/box.h"
#include "store/env_config/env_config_operator.h"
#include "store/records/record_adapters.h"
#include "store/secret/secret_protector.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::coreFixture;
using test::Pieces;
using test::runTask;
using test::TempDir;

// One bound in milliseconds, shared by set-up processes, runTask and most qWaitFor polls; the
// shorter 10000 and 2000 ms waits below cover steps expected to end quickly once a signal is sent.
constexpr int kWaitMs = 60000;

// Runs a program to its end for test set-up; fails the test on a non-zero exit.
QString runSetup(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    // Merging stderr into stdout lets readAll gather git's error text, so a failed set-up step
    // prints it in the failure message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only return from a void
    // function, and this one returns the output.
    EXPECT_TRUE(process.waitForFinished(kWaitMs)) << program.toStdString();
    const QString output = QString::fromUtf8(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ' ' << arguments.join(u' ').toStdString() << ": "
                                     << output.toStdString();
    // Returns the merged output even after a failure, so callers such as the option test can check
    // what git printed.
    return output;
}

void writeFile(const QString& path, const QByteArray& content)
{
    // Creates the parent folders first, so a path such as a file inside a not-yet-made clone
    // folder can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // ASSERT inside this void helper only leaves the helper; the calling test goes on running.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as an empty array, so a missing file compares equal to
    // empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings store opened over a temporary folder, so the commands read their tools from it.
class ToolCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Secret protection is pointed at a key file inside m_home, with the system keyring off,
        // before any store is opened, so no test touches the user's own keys.
        SecretProtector::setKeyringEnabled(false);
        SecretProtector::setKeyFileOverride(m_home.filePath(u"secret.key"_s));
        registerAdapters();
        // The store lives in m_home; a failed open stops the test at once, since every command
        // reads its tool paths from this store.
        BoxStorage::init(m_home.path());
        const BoxOpenResult opened = EnvConfigOperator::openBox();
        ASSERT_TRUE(opened.ok()) << opened.error.toStdString();
    }

    void TearDown() override
    {
        // Closes the stores before the key file override is cleared, reversing the set-up order.
        BoxStorage::closeAll();
        SecretProtector::setKeyFileOverride({});
    }

    // Two separate temporary folders: m_home holds the store and its key file, m_work holds every
    // repository, project and SDK the commands act on.
    TempDir m_home;
    TempDir m_work;
};

// A remote repository (bare, used by path) with branches main, feature/x, dev and release, and a git
// executable reached through a folder whose name has blanks.
class GitCommands : public ToolCommands
{
protected:
    void SetUp() override
    {
        ToolCommands::SetUp();
        // The blank in "git tools" checks that the configured git path reaches the process as one
        // program path, not split at the blank.
        const QString gitBin = m_work.filePath(u"git tools/bin"_s);
        QDir().mkpath(gitBin);
        m_git = gitBin + u"/git"_s;
        const QString realGit = QStandardPaths::findExecutable(u"git"_s);
        ASSERT_FALSE(realGit.isEmpty()) << "git is needed for these tests";
        // A symbolic link to the git found on PATH, so the configured path differs from plain
        // "git".
        ASSERT_TRUE(QFile::link(realGit, m_git));
        // Only the commands under test read this setting; set-up itself runs plain "git" from
        // PATH, so tests that break the setting can still prepare clones.
        EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, m_git);

        m_origin = m_work.filePath(u"remote/app.git"_s);
        m_seed = m_work.filePath(u"seed"_s);
        QDir().mkpath(m_origin);
        QDir().mkpath(m_seed);
        // A bare repository whose first branch is main; tests use its folder path directly as the
        // remote address.
        runSetup(u"git"_s, {u"init"_s, u"-q"_s, u"--bare"_s, u"-b"_s, u"main"_s, m_origin}, m_work.path());
        runSetup(u"git"_s, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}, m_seed);
        commit(u"README"_s, "hello\n", u"initial"_s);
        commit(u"gradle.properties"_s, "org.gradle.jvmargs=-Xmx2g\n", u"gradle settings"_s);
        // Each branch starts from main and adds its own file, so merging dev and release later
        // brings exactly dev.txt and release.txt into a clone.
        branchWithFile(u"feature/x"_s, u"feature.txt"_s);
        branchWithFile(u"dev"_s, u"dev.txt"_s);
        branchWithFile(u"release"_s, u"release.txt"_s);
        // Returns the seed to main before pushing, so main is the remote's default branch and the
        // branch a fresh clone checks out.
        runSetup(u"git"_s, {u"checkout"_s, u"-q"_s, u"main"_s}, m_seed);
        runSetup(u"git"_s, {u"remote"_s, u"add"_s, u"origin"_s, m_origin}, m_seed);
        // Pushes all four branches (main, feature/x, dev, release) to the bare remote in one step.
        runSetup(u"git"_s, {u"push"_s, u"-q"_s, u"origin"_s, u"--all"_s}, m_seed);
    }

    // Writes, stages and commits one file in the seed repository with the given subject line.
    void commit(const QString& file, const QByteArray& content, const QString& subject)
    {
        writeFile(m_seed + u'/' + file, content);
        runSetup(u"git"_s, {u"add"_s, file}, m_seed);
        runSetup(u"git"_s, {u"commit"_s, u"-q"_s, u"-m"_s, subject}, m_seed);
    }

    // Makes a branch off main and commits one file whose content is the branch name, e.g. "dev\n"
    // in dev.txt for branch dev.
    void branchWithFile(const QString& branch, const QString& file)
    {
        runSetup(u"git"_s, {u"checkout"_s, u"-q"_s, u"-b"_s, branch, u"main"_s}, m_seed);
        commit(file, branch.toUtf8() + "\n", u"add "_s + file);
    }

    // Path of the linked git inside the folder with blanks; it is what the commands run.
    QString m_git;
    // Bare remote repository, remote/app.git under m_work.
    QString m_origin;
    // Working repository that builds the branches and pushes them to m_origin.
    QString m_seed;
};

TEST_F(GitCommands, CloneCheckoutFetchPullMergeBranchesAndLogAgainstARealRepository)
{
    CommandUtil& util = CommandUtil::getInstance();
    // A nested target that does not exist yet; the clone has to create the missing folders.
    const QString target = m_work.filePath(u"workspace/app/feature"_s);
    ASSERT_FALSE(QFileInfo::exists(target));

    Pieces log;
    std::optional<ExecuteResult> result = runTask(util.gitClone(target, m_origin, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
    // Every git report starts with the command name and the exit code on separate lines, e.g.
    // "cmd: git clone\nexitCode : 0".
    EXPECT_TRUE(result->res.startsWith(u"cmd: git clone\nexitCode : 0"_s)) << result->res.toStdString();
    EXPECT_FALSE(log.list->isEmpty()) << "git's progress reaches the callback";
    // The clone is expected inside the target under the repository's name, app for remote/app.git.
    const QString repo = target + u"/app"_s;
    ASSERT_TRUE(QFileInfo::exists(repo + u"/README"_s));

    // feature/x exists only on the remote, so this checkout has to take it from origin;
    // feature.txt appearing shows it did.
    result = runTask(util.gitCheckout(repo, u"feature/x"_s, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
    EXPECT_TRUE(result->res.startsWith(u"cmd: git checkout\nexitCode : 0"_s));
    EXPECT_TRUE(QFileInfo::exists(repo + u"/feature.txt"_s));

    // New work on the remote branch arrives through fetch and pull.
    runSetup(u"git"_s, {u"checkout"_s, u"-q"_s, u"feature/x"_s}, m_seed);
    // A subject with double quotes checks that gitLog keeps inner quotes as they are.
    commit(u"later.txt"_s, "later\n", u"Later change with \"quotes\""_s);
    runSetup(u"git"_s, {u"push"_s, u"-q"_s, u"origin"_s, u"feature/x"_s}, m_seed);
    // Fetch and pull run in turn; later.txt only shows up in the working tree once pull has merged
    // the fetched commit.
    result = runTask(util.gitFetch(repo, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    EXPECT_TRUE(result->res.startsWith(u"cmd: git fetch\nexitCode : 0"_s));
    result = runTask(util.gitPull(repo, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
    EXPECT_TRUE(result->res.startsWith(u"cmd: git pull\nexitCode : 0"_s));
    EXPECT_TRUE(QFileInfo::exists(repo + u"/later.txt"_s));

    result = runTask(util.gitLog(repo), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    // gitLog gives only the latest subject in double quotes, inner quotes untouched: "Later change
    // with "quotes"" with the outer pair added.
    EXPECT_EQ(result->res, u"\"Later change with \"quotes\"\""_s);

    result = runTask(util.gitBranchRemote(repo, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    // Remote branches are listed under the origin/ prefix, including the one whose name holds a
    // slash.
    for (const QString& branch : {u"origin/dev"_s, u"origin/release"_s, u"origin/feature/x"_s}) {
        EXPECT_TRUE(result->res.contains(branch)) << result->res.toStdString();
    }

    // Several branches merge in one call; the header shows the list in brackets, "cmd: git merge
    // [dev, release]".
    result = runTask(util.mergeBranch(repo, {u"dev"_s, u"release"_s}, log.callback()), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
    EXPECT_TRUE(result->res.startsWith(u"cmd: git merge [dev, release]\nexitCode : 0\n"_s))
        << result->res.toStdString();
    EXPECT_TRUE(QFileInfo::exists(repo + u"/dev.txt"_s));
    EXPECT_TRUE(QFileInfo::exists(repo + u"/release.txt"_s));
    // Finished commands leave no process registered with CommandUtil.
    EXPECT_TRUE(util.allProcess().empty());
}

TEST_F(GitCommands, CheckoutFileRestoresItAndFillsTheLogCache)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString repo = m_work.filePath(u"clone"_s);
    runSetup(u"git"_s, {u"clone"_s, u"-q"_s, m_origin, repo}, m_work.path());
    const QString properties = repo + u"/gradle.properties"_s;
    // Overwrites the tracked file with other content, so only a real checkout brings back the
    // committed line.
    writeFile(properties, "org.gradle.java.home=/somewhere\n");

    auto cache = std::make_shared<TempLogCacheEntity>();
    // Text left in the cache beforehand must be gone afterwards, so the command clears the cache
    // before writing to it.
    cache->append(u"left over from an earlier stage"_s);
    Pieces log;
    const std::optional<ExecuteResult> result =
        runTask(util.gitCheckoutFile(repo, u"gradle.properties"_s, log.callback(), cache), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
    EXPECT_TRUE(result->res.startsWith(u"cmd: git checkout -- gradle.properties\nexitCode : 0"_s));
    EXPECT_EQ(readFile(properties), QByteArray("org.gradle.jvmargs=-Xmx2g\n"));
    EXPECT_FALSE(cache->get().contains(u"left over"_s));
    // The cache holds each callback line followed by a newline, e.g. lines "a" and "b" give
    // "a\nb\n", and stays empty when git printed nothing.
    EXPECT_EQ(cache->get(), log.list->isEmpty() ? QString() : log.list->join(u'\n') + u'\n');
}

TEST_F(GitCommands, UnstartableGitGivesMinusOneForEveryCommand)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString repo = m_work.filePath(u"clone"_s);
    runSetup(u"git"_s, {u"clone"_s, u"-q"_s, m_origin, repo}, m_work.path());
    struct Row
    {
        const char* name;
        QString gitPath;
    };
    for (const Row& setting :
         {Row{"setting absent", QString()}, Row{"path to nothing", m_work.filePath(u"no/git"_s)}}) {
        SCOPED_TRACE(setting.name);
        // The setting changes between rows and the commands are called afterwards, so each row
        // checks the path in effect at call time.
        EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, setting.gitPath);
        // The count before the calls; a command that cannot start must not stay registered,
        // checked at the end of each row.
        const std::size_t registered = util.allProcess().size();
        // Null callbacks and a null cache are passed throughout, so every command must accept
        // running without them.
        const std::vector<std::pair<const char*, std::optional<ExecuteResult>>> results{
            {"clone", runTask(util.gitClone(m_work.filePath(u"other"_s), m_origin, nullptr), kWaitMs)},
            {"checkout", runTask(util.gitCheckout(repo, u"dev"_s, nullptr), kWaitMs)},
            {"fetch", runTask(util.gitFetch(repo, nullptr), kWaitMs)},
            {"pull", runTask(util.gitPull(repo, nullptr), kWaitMs)},
            {"merge", runTask(util.mergeBranch(repo, {u"dev"_s}, nullptr), kWaitMs)},
            {"branch -r", runTask(util.gitBranchRemote(repo, nullptr), kWaitMs)},
            {"log", runTask(util.gitLog(repo), kWaitMs)},
            {"checkout file", runTask(util.gitCheckoutFile(repo, u"README"_s, nullptr, nullptr), kWaitMs)},
        };
        for (const auto& [name, result] : results) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(result->exitCode, -1) << result->res.toStdString();
            EXPECT_FALSE(result->res.isEmpty());
        }
        // With no process run there is no exit code, so the report header reads "exitCode : null"
        // while exitCode is -1.
        EXPECT_TRUE(results[0].second->res.startsWith(u"cmd: git clone\nexitCode : null"_s));
        EXPECT_EQ(util.allProcess().size(), registered);
    }
}

TEST_F(GitCommands, MissingWorkingFolderStartsNothing)
{
    CommandUtil& util = CommandUtil::getInstance();
    // A folder under m_work that is never created; gitClone is left out since cloning into a
    // missing target is its normal case, as the first test shows.
    const QString missing = m_work.filePath(u"not/cloned/yet"_s);
    const std::size_t registered = util.allProcess().size();
    Pieces log;
    const std::vector<std::pair<const char*, std::optional<ExecuteResult>>> results{
        {"checkout", runTask(util.gitCheckout(missing, u"dev"_s, log.callback()), kWaitMs)},
        {"fetch", runTask(util.gitFetch(missing, log.callback()), kWaitMs)},
        {"pull", runTask(util.gitPull(missing, log.callback()), kWaitMs)},
        {"branch -r", runTask(util.gitBranchRemote(missing, log.callback()), kWaitMs)},
        {"log", runTask(util.gitLog(missing), kWaitMs)},
    };
    for (const auto& [name, result] : results) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, -1);
        // Each report names the missing folder, so the user can see which path was wrong.
        EXPECT_TRUE(result->res.contains(missing)) << result->res.toStdString();
    }
    EXPECT_TRUE(results[0].second->res.startsWith(u"cmd: git checkout\nexitCode : null\n"_s));
    EXPECT_EQ(util.allProcess().size(), registered);
    // None of the commands creates the folder it was given.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(GitCommands, OptionLikeValuesAreRefusedBeforeGitRuns)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString repo = m_work.filePath(u"clone"_s);
    runSetup(u"git"_s, {u"clone"_s, u"-q"_s, m_origin, repo}, m_work.path());
    const QString marker = m_work.filePath(u"marker"_s);

    struct Row
    {
        const char* name;
        QString value;
        std::optional<ExecuteResult> result;
    };
    std::vector<Row> rows;
    // Passed on unchecked, git would read "-bevil" as "-b evil" and create a branch named evil;
    // the later branch listing checks that none exists.
    rows.push_back({"checkout branch", u"-bevil"_s, runTask(util.gitCheckout(repo, u"-bevil"_s, nullptr), kWaitMs)});
    // One dash-led name anywhere in the list refuses the whole merge, even though dev comes first.
    rows.push_back(
        {"merge branch", u"--no-ff"_s, runTask(util.mergeBranch(repo, {u"dev"_s, u"--no-ff"_s}, nullptr), kWaitMs)});
    // As a clone address this would make git run the touch command for its upload program; the
    // marker file must never appear.
    const QString uploadPack = u"--upload-pack=touch "_s + marker;
    rows.push_back({"clone address", uploadPack,
                    runTask(util.gitClone(m_work.filePath(u"evil"_s), uploadPack, nullptr), kWaitMs)});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.result.has_value());
        EXPECT_EQ(row.result->exitCode, -1);
        // The refusal report quotes the rejected value.
        EXPECT_TRUE(row.result->res.contains(row.value)) << row.result->res.toStdString();
    }
    // git branch --list prints nothing when no branch matches, so empty output means no evil
    // branch was made.
    EXPECT_TRUE(runSetup(u"git"_s, {u"branch"_s, u"--list"_s, u"evil"_s}, repo).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(marker));
    // Refused before git runs, so not even the clone target folder is created.
    EXPECT_FALSE(QFileInfo::exists(m_work.filePath(u"evil"_s)));
}

// A project folder holding the stand-in Gradle wrapper.
QString makeProject(const TempDir& dir, const QString& name, bool executable = true)
{
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    const QString wrapper = folder + u"/gradlew"_s;
    // The same fixture wrapper is copied into each project folder.
    EXPECT_TRUE(QFile::copy(coreFixture(u"gradlew"_s), wrapper));
    // Read and write for the owner always; the execute bit only when asked, so tests can check a
    // wrapper that lacks it.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        permissions |= QFile::ExeOwner;
    }
    QFile::setPermissions(wrapper, permissions);
    return folder;
}

TEST_F(ToolCommands, AssembleTaskListingKeepsOnlyAssembleLines)
{
    // Only the task lines that begin with "assemble" are kept, each ending in a newline.
    const QString expected = u"assemble - Assemble main outputs for all the variants.\n"
                             "assembleAndroidTest - Assembles all the Test applications.\n"
                             "assembleDebug - Assembles main output for variant debug\n"
                             "assembleDevDebug - Assembles main output for variant devDebug\n"
                             "assembleRelease - Assembles main output for variant release\n"_s;
    // The non-executable wrapper must give the same listing, so the command runs a wrapper whose
    // execute bit is missing.
    for (const bool executable : {true, false}) {
        SCOPED_TRACE(executable ? "executable wrapper" : "wrapper without execute bit");
        const QString project = makeProject(m_work, executable ? u"exec"_s : u"plain"_s, executable);
        auto cache = std::make_shared<TempLogCacheEntity>();
        // Stale text checks that the cache is replaced, not appended to.
        cache->append(u"stale"_s);
        Pieces log;
        const std::optional<ExecuteResult> result =
            runTask(CommandUtil::getInstance().gradleAssembleTasks(project, log.callback(), cache), kWaitMs);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0);
        EXPECT_EQ(result->res, expected);
        EXPECT_EQ(cache->get(), expected);
        // Joining the callback lines with newlines plus a final newline gives the listing, so each
        // callback line is one listing line without its own newline.
        EXPECT_EQ(log.list->join(u'\n') + u'\n', expected);
    }
}

TEST_F(ToolCommands, AssembleBuildsAndReportsWithItsIndentedForm)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString project = makeProject(m_work, u"app"_s);
    auto cache = std::make_shared<TempLogCacheEntity>();
    Pieces log;
    std::optional<ExecuteResult> result =
        runTask(util.gradleAssemble(log.callback(), u"assembleDebug"_s, project, cache), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 0);
    // The assemble report indents every line by four spaces, blank lines included: the header, a
    // blank line, "exitCode : 0", a blank line, then the build output starting with the clean
    // task.
    EXPECT_TRUE(
        result->res.startsWith(u"    cmd: gradle assemble\n    \n    exitCode : 0\n    \n    > Task :app:clean"_s))
        << result->res.toStdString();
    // The indentation also follows the last newlines, so the report ends in "\n\n    ".
    EXPECT_TRUE(result->res.endsWith(u"BUILD SUCCESSFUL in 3s\n\n    "_s)) << result->res.toStdString();
    EXPECT_TRUE(cache->get().contains(u"BUILD SUCCESSFUL"_s));
    // The fixture build leaves a debug apk at the usual Gradle output path, showing the task
    // really ran.
    EXPECT_TRUE(QFileInfo::exists(project + u"/app/build/outputs/apk/debug/app-debug.apk"_s));

    // A task the project does not offer: Gradle's own exit code 1 comes back, and its message
    // reaches the same reused cache.
    result = runTask(util.gradleAssemble(log.callback(), u"lintDebug"_s, project, cache), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, 1);
    EXPECT_TRUE(result->res.contains(u"exitCode : 1\n"_s));
    EXPECT_TRUE(cache->get().contains(u"Task 'lintDebug' not found"_s)) << cache->get().toStdString();

    const QString missing = m_work.filePath(u"no-project"_s);
    // A missing project folder gives -1 and a null exit code header, for both assembling and
    // listing tasks.
    result = runTask(util.gradleAssemble(log.callback(), u"assembleDebug"_s, missing, cache), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, -1);
    EXPECT_TRUE(result->res.startsWith(u"    cmd: gradle assemble\n    \n    exitCode : null"_s));
    result = runTask(util.gradleAssembleTasks(missing, log.callback(), cache), kWaitMs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->exitCode, -1);
}

TEST_F(ToolCommands, UnsafeTaskNamesAreRefusedWithoutRunningGradle)
{
    const QString project = makeProject(m_work, u"app"_s);
    // Refused forms: an option (-D…), a blank, a shell separator, a command substitution and a
    // non-ASCII letter.
    const QStringList tasks{u"-Dorg.gradle.java.home=/tmp"_s, u"assemble Debug"_s, u"assembleDebug;touch x"_s,
                            u"assemble$(id)"_s, u"assembleDébug"_s};
    for (const QString& task : tasks) {
        SCOPED_TRACE(task.toStdString());
        auto cache = std::make_shared<TempLogCacheEntity>();
        Pieces log;
        const std::optional<ExecuteResult> result =
            runTask(CommandUtil::getInstance().gradleAssemble(log.callback(), task, project, cache), kWaitMs);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, -1);
        EXPECT_TRUE(result->res.contains(task));
        // The refusal report goes to the cache with a trailing newline and to the callback as
        // exactly one line.
        EXPECT_EQ(cache->get(), result->res + u'\n');
        EXPECT_EQ(*log.list, QStringList{result->res});
    }
    // No build folder means the wrapper never ran for any of the names.
    EXPECT_FALSE(QFileInfo::exists(project + u"/app/build"_s));
}

TEST_F(ToolCommands, StopAllEndsTwoRunningBuildsWhichThenReportTheirCodes)
{
    CommandUtil& util = CommandUtil::getInstance();
    const QString first = makeProject(m_work, u"one"_s);
    const QString second = makeProject(m_work, u"two"_s);
    Pieces logOne;
    Pieces logTwo;
    struct Outcome
    {
        std::optional<ExecuteResult> result;
    };
    auto one = std::make_shared<Outcome>();
    auto two = std::make_shared<Outcome>();
    // The coroutine stores the awaited result in a shared Outcome, so the test can poll it after
    // stopAllExec without owning the task's frame.
    auto run = [](QCoro::Task<ExecuteResult> task, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
        into->result = co_await std::move(task);
    };
    // assembleSlow keeps running until stopped; a and b hold the coroutine tasks for the whole
    // test.
    auto a = run(util.gradleAssemble(logOne.callback(), u"assembleSlow"_s, first, nullptr), one);
    auto b = run(util.gradleAssemble(logTwo.callback(), u"assembleSlow"_s, second, nullptr), two);
    // Waiting for a first log line from each build shows both processes started and were
    // registered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !logOne.list->isEmpty() && !logTwo.list->isEmpty(); }, kWaitMs));
    EXPECT_EQ(util.allProcess().size(), 2u);

    util.stopAllExec();
    // The registry empties as soon as stopAllExec returns, before either build has reported.
    EXPECT_TRUE(util.allProcess().empty());
    // Line counts taken right after stopping; they must not grow while the results arrive.
    const qsizetype linesOne = logOne.list->size();
    const qsizetype linesTwo = logTwo.list->size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return one->result && two->result; }, kWaitMs));
    for (const auto& outcome : {one, two}) {
        // A build ended by the terminate signal reports that signal's number as its exit code, in
        // exitCode and in the report.
        EXPECT_EQ(outcome->result->exitCode, SIGTERM);
        EXPECT_TRUE(outcome->result->res.contains(u"exitCode : "_s + QString::number(SIGTERM)));
    }
    EXPECT_EQ(logOne.list->size(), linesOne);
    EXPECT_EQ(logTwo.list->size(), linesTwo);
}

// A Gradle wrapper that hangs after starting a child and a grandchild (which ignores the terminate
// signal): four processes in all, whose ids the wrapper writes to tree.pids.
class ProcessTrees : public ToolCommands
{
protected:
    void SetUp() override
    {
        ToolCommands::SetUp();
        // timings() is shared by every test, so the grace is saved here and restored in TearDown;
        // 300 ms keeps the wait before the kill signal short.
        m_savedGrace = timings().processStopGrace;
        timings().processStopGrace = std::chrono::milliseconds(300);
        m_project = makeProject(m_work, u"tree"_s);
    }
    void TearDown() override
    {
        // Ends any build a failed test left hanging before the normal grace comes back.
        CommandUtil::getInstance().stopAllExec();
        timings().processStopGrace = m_savedGrace;
        ToolCommands::TearDown();
    }

    // Starts the hanging build and gives the ids of its four processes once they all run.
    QList<qint64> startHangingBuild(std::optional<ExecuteResult>& result)
    {
        // Trees of earlier tests are released once their grace period has passed.
        EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() == 0; }, kWaitMs));
        // The coroutine writes through a pointer into the caller's optional, so that optional must
        // outlive the build's report.
        auto run = [](QCoro::Task<ExecuteResult> task, std::optional<ExecuteResult>* into) -> QCoro::Task<> {
            *into = co_await std::move(task);
        };
        // Held in a member so the coroutine task stays alive after this function returns.
        m_running = std::make_unique<QCoro::Task<>>(run(
            CommandUtil::getInstance().gradleAssemble(nullptr, u"assembleHangingTree"_s, m_project, nullptr), &result));
        // Reads the four ids once the wrapper has written them all to tree.pids.
        const QList<qint64> pids = test::waitForPids(m_project + u"/tree.pids"_s, 4, kWaitMs);
        EXPECT_EQ(pids.size(), 4);
        // stillRunning returns the ids that are still alive, so equality means all four run.
        EXPECT_EQ(test::stillRunning(pids), pids);
        // The tree is taken in hand once the start is reported on the event loop; the pid file alone
        // can be complete before that.
        EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() > 0; }, kWaitMs));
        return pids;
    }

    QString m_project;
    std::unique_ptr<QCoro::Task<>> m_running;

private:
    // Grace value in effect before this fixture changed it.
    std::chrono::milliseconds m_savedGrace{};
};

TEST_F(ProcessTrees, StopAllEndsTheWholeTreeAndKillsWhatIgnoresTheTerminateSignal)
{
    std::optional<ExecuteResult> result;
    const QList<qint64> pids = startHangingBuild(result);
    ASSERT_EQ(pids.size(), 4);
    CommandUtil::getInstance().stopAllExec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs)) << "the build never reported";
    // The build's own process ends on the terminate signal and reports its number.
    EXPECT_EQ(result->exitCode, SIGTERM);
    // The grandchild ignores the terminate signal; the kill signal follows after the grace period.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::stillRunning(pids).isEmpty(); }, 10000))
        << test::stillRunning(pids).size() << " of 4 still running";
    // A tree is released only after all its processes are gone and its grace has passed.
    EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() == 0; }, 10000));
}

TEST_F(ProcessTrees, StopOfOneCommandEndsItsTreeAndLeavesOthersAlone)
{
    CommandUtil& util = CommandUtil::getInstance();
    // Another command, started before and still wanted.
    const std::optional<ProcessPtr> other = runTask(util.execute(nullptr, u"sleep"_s, {u"30"_s}, u"/"_s), kWaitMs);
    ASSERT_TRUE(other && *other);

    const QString script = m_project + u"/gradlew"_s;
    // The wrapper is run directly through execute with its arguments, not through gradleAssemble.
    const std::optional<ProcessPtr> build = runTask(
        util.execute(nullptr, script, {u"clean"_s, u"assembleHangingTree"_s, u"--stacktrace"_s}, m_project), kWaitMs);
    ASSERT_TRUE(build && *build);
    const QList<qint64> pids = test::waitForPids(m_project + u"/tree.pids"_s, 4, kWaitMs);
    ASSERT_EQ(pids.size(), 4);

    // _stopExec ends the tree of the given process only.
    util._stopExec(*build);
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::stillRunning(pids).isEmpty(); }, 10000))
        << test::stillRunning(pids).size() << " of 4 still running";
    // The unrelated sleep keeps running after the build's tree is gone.
    EXPECT_EQ((*other)->state(), QProcess::Running);
    // Stopped here so it does not outlive the test.
    util._stopExec(*other);
    EXPECT_TRUE(QTest::qWaitFor([&] { return (*other)->state() == QProcess::NotRunning; }, kWaitMs));
}

TEST_F(ProcessTrees, QuittingEndsEveryTreeBeforeItReturns)
{
    std::optional<ExecuteResult> result;
    const QList<qint64> pids = startHangingBuild(result);
    ASSERT_EQ(pids.size(), 4);
    QElapsedTimer took;
    took.start();
    // endAllNow ends every live tree at once without waiting out the grace.
    ProcessTree::endAllNow();
    // Must return well under the wait bound; it does not block for long.
    EXPECT_LT(took.elapsed(), 10000);
    // The kill signal was sent before endAllNow returned; the kernel only has to carry it out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::stillRunning(pids).isEmpty(); }, 2000))
        << test::stillRunning(pids).size() << " of 4 still running";
    // No tree stays live once endAllNow has returned.
    EXPECT_EQ(ProcessTree::liveCount(), 0);
    // The build reports into this test's stack frame: it must have done so before the frame is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, kWaitMs)) << "the build never reported";
}

#ifdef Q_OS_LINUX
// The processes of this user that carry a tree marker of this test program in their environment.
QList<qint64> markedProcesses()
{
    QList<qint64> found;
    // The marker is "VELMORA_TREE=" followed by this test program's id and a dash, so only trees
    // started by this run match.
    const QByteArray prefix = "VELMORA_TREE=" + QByteArray::number(QCoreApplication::applicationPid()) + '-';
    // Every numeric folder under /proc is one process; other entries fail the number parse and are
    // skipped.
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Skips the test program itself and ids whose process has already ended.
        if (!ok || pid == QCoreApplication::applicationPid() || !test::processRunning(pid)) {
            continue;
        }
        QFile environ(u"/proc/"_s + entry + u"/environ"_s);
        // Processes whose environment cannot be read, such as those of other users, are skipped.
        if (!environ.open(QIODevice::ReadOnly)) {
            continue;
        }
        // The environment is a run of NUL-separated NAME=value entries; one matching entry is
        // enough.
        for (const QByteArray& item : environ.readAll().split('\0')) {
            if (item.startsWith(prefix)) {
                found.append(pid);
                break;
            }
        }
    }
    return found;
}

// The session a process belongs to, from /proc/<pid>/stat; -1 when it cannot be read.
qint64 sessionOf(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // "pid (name) state ppid pgrp session ...": the fields after the last ")".
    const QByteArray line = stat.readAll();
    // The name in parentheses may hold blanks or ")", so fields start two bytes after the last
    // ")": "7 (a b) S 1 7 7 …" gives "S 1 7 7 …", where field 3 is the session, 7.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // Fewer than four fields after the name gives -1, like an unreadable file.
    return fields.size() > 3 ? fields.at(3).toLongLong() : -1;
}

// A build whose wrapper starts a stand-in Gradle daemon in a session of its own: stopping the build
// ends the daemon too, unless the user set Gradle to keep it.
TEST_F(ProcessTrees, DetachedGradleDaemonEndsWithItsBuildUnlessTheUserKeepsIt)
{
    enum class Stop
    {
        Command,
        Quit
    };
    struct Case
    {
        const char* name;
        const char* projectProperties; // null: no gradle.properties in the project
        const char* homeProperties;    // null: none in the Gradle user home
        Stop stop;
        bool daemonKept;
    };
    // Each case sets gradle.properties in the project, the Gradle user home or both, with how the
    // build is stopped and whether the daemon must survive.
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, Stop::Command, false},
        {"nothing set, quitting", nullptr, nullptr, Stop::Quit, false},
        {"project keeps it", "org.gradle.jvmargs=-Xmx2g\norg.gradle.daemon=true\n", nullptr, Stop::Command, true},
        {"project keeps it, quitting", "org.gradle.daemon=true\n", nullptr, Stop::Quit, true},
        {"user home keeps it", nullptr, "org.gradle.daemon = true\n", Stop::Command, true},
        {"project turns it off", "org.gradle.daemon=false\n", nullptr, Stop::Command, false},
        {"user home overrides the project", "org.gradle.daemon=true\n", "org.gradle.daemon=false\n", Stop::Command,
         false},
    };
    CommandUtil& util = CommandUtil::getInstance();
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case waits until earlier trees are released, so leftovers cannot be mistaken for
        // this case's processes.
        EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() == 0; }, kWaitMs));
        // A separate project and Gradle home for each case, numbered by index.
        const QString project = makeProject(m_work, u"daemon%1"_s.arg(index));
        const QString home = m_work.filePath(u"gradle-home%1"_s.arg(index));
        ++index;
        QDir().mkpath(home);
        const auto write = [](const QString& path, const char* text) {
            if (text != nullptr) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(text);
            }
        };
        write(project + u"/gradle.properties"_s, c.projectProperties);
        write(home + u"/gradle.properties"_s, c.homeProperties);
        // Set only while execute starts the build, then removed, so it cannot leak into the next
        // case or other tests.
        qputenv("GRADLE_USER_HOME", home.toUtf8());
        const std::optional<ProcessPtr> build =
            runTask(util.execute(nullptr, project + u"/gradlew"_s,
                                 {u"clean"_s, u"assembleWithDaemon"_s, u"--stacktrace"_s}, project),
                    kWaitMs);
        qunsetenv("GRADLE_USER_HOME");
        ASSERT_TRUE(build && *build);
        // The build's tree has two processes; the daemon's id is written to its own file.
        const QList<qint64> tree = test::waitForPids(project + u"/tree.pids"_s, 2, kWaitMs);
        const QList<qint64> daemon = test::waitForPids(project + u"/daemon.pids"_s, 1, kWaitMs);
        ASSERT_EQ(tree.size(), 2);
        ASSERT_EQ(daemon.size(), 1);
        // The stand-in really left the build's group: ending the group alone would miss it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sessionOf(daemon[0]) == daemon[0]; }, kWaitMs));
        EXPECT_NE(sessionOf(tree[0]), daemon[0]);
        // The daemon carries this run's marker, which is how markedProcesses finds it outside the
        // build's group.
        ASSERT_TRUE(QTest::qWaitFor([&] { return markedProcesses().contains(daemon[0]); }, kWaitMs));

        if (c.stop == Stop::Command) {
            util._stopExec(*build);
        } else {
            ProcessTree::endAllNow();
        }
        // In every case the build's own processes end within 2000 ms, whichever way it was
        // stopped.
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::stillRunning(tree).isEmpty(); }, 2000))
            << test::stillRunning(tree).size() << " of the build's processes still running";
        if (c.daemonKept) {
            // Also past the kill signal that follows the grace period.
            EXPECT_TRUE(QTest::qWaitFor([] { return ProcessTree::liveCount() == 0; }, kWaitMs));
            // A further 200 ms after the trees are released, so a late kill would already have
            // ended the daemon.
            QTest::qWait(200);
            EXPECT_TRUE(test::processRunning(daemon[0])) << "the kept daemon was ended";
            EXPECT_EQ(markedProcesses(), daemon);
            ::kill(static_cast<pid_t>(daemon[0]), SIGKILL);
        }
        // In every case no marked process is left, whether the stop or the test ended the daemon.
        EXPECT_TRUE(QTest::qWaitFor([] { return markedProcesses().isEmpty(); }, 2000))
            << markedProcesses().size() << " marked processes still running";
        // Clears anything still registered before the next case.
        util.stopAllExec();
    }
}
#endif

// An SDK folder with the stand-in aapt2 in each named build-tools folder.
QString makeSdk(const TempDir& dir, const QString& name, const QStringList& versions)
{
    const QString sdk = dir.filePath(name);
    for (const QString& version : versions) {
        // One build-tools subfolder per version name, each holding a copy of the fixture aapt2.
        const QString folder = sdk + u"/build-tools/"_s + version;
        QDir().mkpath(folder);
        EXPECT_TRUE(QFile::copy(coreFixture(u"aapt2"_s), folder + u"/aapt2"_s));
    }
    return sdk;
}

TEST_F(ToolCommands, AaptUsesTheNewestBuildToolsAndReadsTheBadging)
{
    const QString apk = m_work.filePath(u"app.apk"_s);
    // The file holds badging text; the expected names show the label's @TOOLS@ marker coming back
    // as the chosen build-tools folder name, so appName reveals which aapt2 ran.
    writeFile(apk, "package: name='com.x' versionCode='3' versionName='1.0 beta' platformBuildVersionName='13'\n"
                   "sdkVersion:'21'\n"
                   "application-label:'App @TOOLS@'\n"
                   "application: label='App' icon='res/icon.png'\n");
    struct Row
    {
        const char* name;
        QStringList versions;
        QStringList acceptable;
    };
    // An rc release ties with its final release, so either name passes; 10.0.0 must beat 9.0.0 by
    // number, where text order would pick 9.0.0.
    const std::vector<Row> rows{
        {"release candidate ties with its release",
         {u"30.0.3"_s, u"33.0.0"_s, u"33.0.0-rc1"_s},
         {u"App 33.0.0"_s, u"App 33.0.0-rc1"_s}},
        {"numeric order", {u"9.0.0"_s, u"10.0.0"_s}, {u"App 10.0.0"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh SDK folder per row, named after the row, becomes the Android setting.
        EnvConfigOperator::insertOrUpdate(EnvKeys::envAndroidKey,
                                          makeSdk(m_work, QString::fromUtf8(row.name), row.versions));
        const std::optional<ExecuteResult> result = runTask(CommandUtil::getInstance().aapt(apk), kWaitMs);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, 0) << result->res.toStdString();
        // On success res stays empty and the parsed fields arrive in data.
        EXPECT_TRUE(result->res.isEmpty());
        ASSERT_TRUE(result->data.has_value());
        EXPECT_TRUE(row.acceptable.contains(result->data->appName.value_or(QString())))
            << result->data->appName.value_or(u"(none)"_s).toStdString();
        EXPECT_EQ(result->data->packageName, u"com.x"_s);
        EXPECT_EQ(result->data->versionCode, u"3"_s);
        // Quoted values keep their inner blanks, as in "1.0 beta".
        EXPECT_EQ(result->data->versionName, u"1.0 beta"_s);
    }

    // aapt2 omits application-label for an APK without a resource table.
    const QString bare = m_work.filePath(u"bare.apk"_s);
    writeFile(bare, "package: name='com.bare' versionCode='1' versionName='1'\napplication: label='Bare' icon=''\n");
    const std::optional<ExecuteResult> result = runTask(CommandUtil::getInstance().aapt(bare), kWaitMs);
    ASSERT_TRUE(result.has_value() && result->data.has_value());
    // With no application-label line, the name comes from the label in the application line.
    EXPECT_EQ(result->data->appName, u"Bare"_s);
}

TEST_F(ToolCommands, AaptFailuresGiveMinusOneWithoutData)
{
    const QString sdk = makeSdk(m_work, u"sdk"_s, {u"34.0.0"_s});
    const QString garbage = m_work.filePath(u"garbage.apk"_s);
    writeFile(garbage, "not badging output\n");
    struct Row
    {
        const char* name;
        QString sdk;
        QString apk;
        // Whether the report text is expected to be empty for the row.
        bool emptyReport;
    };
    const std::vector<Row> rows{
        {"aapt2 fails on a missing file", sdk, m_work.filePath(u"missing.apk"_s), true},
        {"output without a package line", sdk, garbage, false},
        {"no build-tools folder", m_work.filePath(u"no-sdk"_s), garbage, false},
        {"SDK setting empty", QString(), garbage, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EnvConfigOperator::insertOrUpdate(EnvKeys::envAndroidKey, row.sdk);
        const std::optional<ExecuteResult> result = runTask(CommandUtil::getInstance().aapt(row.apk), kWaitMs);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, -1);
        EXPECT_FALSE(result->data.has_value());
        EXPECT_EQ(result->res.isEmpty(), row.emptyReport) << result->res.toStdString();
    }
}

} // namespace
} // namespace velmora
