/*
 * Checks the requests velmora-cli refuses before doing any work, and how it reports them. A
 * refusal is one line on standard error, nothing on standard output, and exit code 2; a job that
 * runs and fails exits with 1. The tests cover numeric setting ranges, missing JDK or workspace,
 * missing APKs and projects, where help is recognised, and secrets read from standard input. A
 * pseudo-terminal confirms that a typed secret is not echoed and that echo is back on afterwards.
 * Other tests push a branch with a chosen task listing, or package into a loopback object store,
 * and read the results back from the stores.
 */
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include "cli_fixture.h"
#include "support/zorbe_peer.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// What velmora-cli refuses before any work, how it reports it, and the exit codes.
class CliChecks : public CliEndToEnd
{
protected:
    // Adds the served repository on the given branch under the name "demo". Nothing is configured
    // first, because adding a project needs no settings.
    void addProject(const QString& branch)
    {
        const CliRun added =
            cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, branch, u"--name"_s, u"demo"_s});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }

    // Refused in one line on standard error, exit code 2, nothing on standard output.
    static void expectRefused(const CliRun& run, const QString& named)
    {
        // Exit code 2 separates refusals from jobs that ran and failed, which exit with 1.
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
        // Exactly one newline means a single line that ends in a newline.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.join(u'\n').toStdString();
    }

    // A branch of the served repository whose Gradle task listing is the given text.
    void pushBranchWithTasks(const QString& branch, const QString& listing)
    {
        // Each branch gets its own clone under the test root. Pushing it back to the bare
        // repository lets the git daemon serve it, and so a later "project add" can clone it.
        const QString work = m_root.filePath(u"branch-"_s + branch);
        runChecked(u"git"_s, {u"clone"_s, u"-q"_s, m_root.filePath(u"served/demo.git"_s), work}, m_root.path());
        runChecked(u"git"_s, {u"checkout"_s, u"-q"_s, u"-b"_s, branch}, work);
        QFile tasks(work + u"/fixture-tasks.txt"_s);
        ASSERT_TRUE(tasks.open(QIODevice::WriteOnly));
        tasks.write(listing.toUtf8());
        tasks.close();
        runChecked(u"git"_s, {u"add"_s, u"."_s}, work);
        runChecked(u"git"_s, {u"commit"_s, u"-q"_s, u"-m"_s, u"tasks"_s}, work);
        runChecked(u"git"_s, {u"push"_s, u"-q"_s, u"origin"_s, branch}, work);
    }
};

TEST_F(CliChecks, StageLimitsOutsideTheirRangesAreRefused)
{
    const QString retries = u"stageTaskExecuteMaxRetryTimes"_s;
    const QString period = u"stageTaskExecuteMaxPeriod"_s;
    struct Row
    {
        QString key;
        QString value;
        // Where a row is accepted, this is the value that "settings get" must print afterwards.
        QString stored; // empty: refused
    };
    // For example, retries 11 is just above the range 0 to 10 and refused. Period 1.5 is not a
    // whole number and refused. " 10 " is stored trimmed as "10". 0 and 240 are the accepted ends
    // of their ranges.
    const Row rows[] = {
        {retries, u"2147483647"_s, {}}, {retries, u"11"_s, {}},       {retries, u"-1"_s, {}},
        {retries, u"abc"_s, {}},        {retries, u"0"_s, u"0"_s},    {retries, u" 10 "_s, u"10"_s},
        {period, u"0"_s, {}},           {period, u"241"_s, {}},       {period, u"1.5"_s, {}},
        {period, u"1"_s, u"1"_s},       {period, u"240"_s, u"240"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE((row.key + u'=' + row.value).toStdString());
        // The "--" makes values such as "-1" be read as the value rather than as an option.
        const CliRun run = cli({u"settings"_s, u"set"_s, row.key, u"--"_s, row.value});
        if (row.stored.isEmpty()) {
            expectRefused(run, row.value);
            // Besides the value, the refusal names the allowed range of the key that was given.
            EXPECT_TRUE(run.err.contains(row.key == retries ? u"0 到 10"_s : u"1 到 240"_s));
        } else {
            EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
            EXPECT_EQ(cli({u"settings"_s, u"get"_s, row.key}).out, QStringList{row.stored});
        }
    }
}

TEST_F(CliChecks, JobsThatCannotWorkAreRefusedAtOnce)
{
    addProject(u"main"_s);
    // Nothing set: no JDK from the settings and none given.
    expectRefused(cli({u"activate"_s, m_url, u"main"_s}), u"JDK"_s);
    expectRefused(cli({u"activate"_s, m_url, u"main"_s, u"--jdk"_s, QString()}), u"JDK"_s);
    // A JDK, but no workspace to clone into.
    expectRefused(cli({u"activate"_s, m_url, u"main"_s, u"--jdk"_s, m_java}), u"envWorkspaceRootKey"_s);

    // An APK that does not exist is named by its absolute path (relative to where the command ran).
    expectRefused(cli({u"upload"_s, m_url, u"main"_s, u"--apk"_s, u"out/missing.apk"_s, u"--platform"_s, u"pgy"_s}),
                  m_root.filePath(u"out/missing.apk"_s));

    // An existing APK given relative to another folder is stored absolute; the object storage upload
    // still needs the workspace.
    const QString folder = m_root.filePath(u"builds"_s);
    QDir().mkpath(folder + u"/out"_s);
    QFile apk(folder + u"/out/app.apk"_s);
    ASSERT_TRUE(apk.open(QIODevice::WriteOnly));
    apk.write("apk");
    apk.close();
    // The fourth argument runs the command from the builds folder, so "out/app.apk" exists there
    // and passes the APK check. The request is then refused for the missing workspace.
    expectRefused(
        cli({u"upload"_s, m_url, u"main"_s, u"--apk"_s, u"out/app.apk"_s, u"--platform"_s, u"zorbe"_s}, {}, {}, folder),
        u"envWorkspaceRootKey"_s);
    // The refused upload still left the absolute APK path in the project's fast-upload settings.
    const ProjectRecordEntityPtr record = storedProject(u"main"_s);
    ASSERT_TRUE(record && record->fastUploadSetting);
    EXPECT_EQ(record->fastUploadSetting->apkLocation.value_or(QString()), folder + u"/out/app.apk"_s);
    EXPECT_FALSE(record->jobHistoryList.has_value()) << "no job ran";
}

TEST_F(CliChecks, AMissingProjectIsExitCodeTwoForEveryCommand)
{
    // Each command is run with the served URL and a branch "nope" that was never added.
    const QList<QStringList> commands{
        {u"project"_s, u"show"_s},
        {u"project"_s, u"reset"_s},
        {u"project"_s, u"remove"_s},
        {u"project"_s, u"edit"_s},
        {u"history"_s},
        {u"activate"_s},
        {u"package"_s},
        {u"upload"_s},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(u' ').toStdString());
        QStringList arguments = command + QStringList{m_url, u"nope"_s};
        // edit and upload are given the option each also requires, so the missing project is the
        // only thing wrong.
        if (command.contains(u"edit"_s)) {
            arguments += {u"--name"_s, u"x"_s};
        }
        if (command.contains(u"upload"_s)) {
            arguments += {u"--apk"_s, u"/tmp/x.apk"_s};
        }
        expectRefused(cli(arguments), u"找不到项目: "_s + m_url + u" nope"_s);
    }
}

// A "-h" or "--help" taken as an option's value, or after "--", is stored like any text. Only in
// option position does it print usage, with exit code 0, even after other arguments.
TEST_F(CliChecks, HelpIsAskedOnlyInOptionPosition)
{
    // As an option's value, or after "--", "-h" is a value like any other.
    const CliRun added = cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s,
                              u"demo"_s, u"--desc"_s, u"-h"_s});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"zorbeBucketName"_s, u"--"_s, u"--help"_s}).exitCode, 0);
    EXPECT_EQ(cli({u"settings"_s, u"get"_s, u"zorbeBucketName"_s}).out, QStringList{u"--help"_s});
    {
        const ProjectRecordEntityPtr record = storedProject(u"main"_s);
        ASSERT_TRUE(record);
        // The record is opened here and its stores are not closed before the help runs below, so
        // each help request runs while this process holds them.
        EXPECT_EQ(record->projectDesc.value_or(QString()), u"-h"_s);
        // Held by this process from here on: help must not need the stores.
    }
    // Each request puts the help flag after other arguments: after the project and branch, before
    // or after --json, or after "--log x". Each must still print the usage of its own subcommand.
    const QList<QPair<QStringList, QString>> asks{
        {{u"project"_s, u"edit"_s, m_url, u"main"_s, u"--help"_s}, u"velmora-cli project"_s},
        {{u"history"_s, m_url, u"main"_s, u"-h"_s, u"--json"_s}, u"velmora-cli history"_s},
        {{u"settings"_s, u"-h"_s}, u"velmora-cli settings"_s},
        {{u"package"_s, u"--log"_s, u"x"_s, u"--help"_s}, u"velmora-cli package"_s},
    };
    for (const auto& [arguments, usage] : asks) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.join(u'\n').contains(u"用法: "_s + usage));
    }
    // The top-level help lists the exit codes and the missing-project message.
    const QString help = cli({u"--help"_s}).out.join(u'\n');
    EXPECT_TRUE(help.contains(u"退出码"_s) && help.contains(u"找不到项目"_s)) << help.toStdString();
}

TEST_F(CliChecks, SecretsAreReadFromStandardInput)
{
    // A value of "-" reads the secret from standard input. The trailing "\r\n" is dropped, so
    // "pk-from-stdin-123" is what is stored.
    const CliRun piped = cli({u"settings"_s, u"set"_s, u"pgyApiKey"_s, u"-"_s}, {}, "pk-from-stdin-123\r\n");
    ASSERT_EQ(piped.exitCode, 0) << piped.err.toStdString();
    EXPECT_FALSE((piped.out.join(u'\n') + piped.err).contains(u"from-stdin"_s)) << "only the masked value is shown";
    EXPECT_EQ(cli({u"settings"_s, u"get"_s, u"pgyApiKey"_s, u"--reveal"_s}).out, QStringList{u"pk-from-stdin-123"_s});

    // Here nothing is written, and standard input is closed at once. The empty input is refused
    // naming standard input, and the setting stays unset.
    expectRefused(cli({u"settings"_s, u"set"_s, u"zorbeSecretKey"_s, u"-"_s}), u"标准输入"_s);
    EXPECT_TRUE(cli({u"settings"_s, u"get"_s, u"zorbeSecretKey"_s}).out.isEmpty()) << "nothing stored";
}

// A pseudo-terminal for the child's standard input: what it echoes is read from the master side.
class PseudoTerminal final
{
public:
    // Opens the master side, then grants and unlocks the slave. If either step fails, the master
    // is closed and ok() reports false. The master is made non-blocking so that shown() returns
    // once nothing is left to read.
    PseudoTerminal()
    {
        m_master = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master >= 0 && (grantpt(m_master) != 0 || unlockpt(m_master) != 0)) {
            ::close(m_master);
            m_master = -1;
        }
        if (m_master >= 0) {
            m_slaveName = QString::fromLocal8Bit(ptsname(m_master));
            fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PseudoTerminal()
    {
        if (m_master >= 0) {
            ::close(m_master);
        }
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool ok() const { return m_master >= 0; }
    QString slaveName() const { return m_slaveName; }
    // Bytes written to the master arrive as typed input at whatever has the slave open, here the
    // child's standard input.
    void type(const QByteArray& text) { ASSERT_EQ(::write(m_master, text.constData(), text.size()), text.size()); }
    // Reads at most 100 chunks of 512 bytes and stops at the first read that returns 0 or fails.
    // With non-blocking reads, an empty master ends the loop right away instead of waiting.
    QByteArray shown()
    {
        QByteArray all;
        char buffer[512];
        for (int i = 0; i < 100; ++i) {
            const ssize_t got = ::read(m_master, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            all.append(buffer, got);
        }
        return all;
    }

private:
    int m_master = -1;
    QString m_slaveName;
};

TEST_F(CliChecks, ASecretTypedAtATerminalIsNotEchoed)
{
    PseudoTerminal terminal;
    if (!terminal.ok()) {
        GTEST_SKIP() << "no pseudo-terminals on this machine";
    }
    QProcess process;
    // The child's standard input is the slave, so it sees a terminal and can switch echo off
    // there.
    process.setStandardInputFile(terminal.slaveName());
    process.start(kCli, {u"--data-dir"_s, m_data, u"settings"_s, u"set"_s, u"zorbeSecretKey"_s, u"-"_s});
    ASSERT_TRUE(process.waitForStarted(30000));
    // Typing starts after the prompt, when echo is already off.
    QByteArray err;
    // The prompt on standard error names the key. Waiting for it keeps the typing from arriving
    // before echo is turned off.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += process.readAllStandardError();
            return err.contains("zorbeSecretKey");
        },
        30000))
        << err.toStdString();
    terminal.type("SK-typed-secret\n");
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // With echo on, the line discipline would have copied the typed text back to the master, where
    // shown() reads it.
    EXPECT_FALSE(terminal.shown().contains("typed-secret")) << "the terminal showed the secret";
    EXPECT_EQ(cli({u"settings"_s, u"get"_s, u"zorbeSecretKey"_s, u"--reveal"_s}).out,
              QStringList{u"SK-typed-secret"_s});

    // The terminal echoes again once the command ended.
    const int slave = ::open(terminal.slaveName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios mode{};
    ASSERT_EQ(tcgetattr(slave, &mode), 0);
    EXPECT_TRUE(mode.c_lflag & ECHO);
    ::close(slave);
}

TEST_F(CliChecks, ActivationWithoutAssembleTasksExitsOneWithTheReason)
{
    configure(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s);
    // The listing has "assemble" and "assembleAndroidTest", but no variant task such as
    // assembleDebug or assembleRelease.
    pushBranchWithTasks(u"bare"_s, u"assemble - Assembles all variants.\n"
                                   u"assembleAndroidTest - Assembles all the Test applications.\n"_s);
    addProject(u"bare"_s);
    const CliRun run = cli({u"activate"_s, m_url, u"bare"_s});
    // Here the activation job runs and ends without a usable packaging task, so the exit code is
    // 1, not the refusal code 2.
    EXPECT_EQ(run.exitCode, 1) << run.out.join(u'\n').toStdString();
    EXPECT_TRUE(run.err.contains(u"没有找到可用的打包命令"_s)) << run.err.toStdString();
    const ProjectRecordEntityPtr record = storedProject(u"bare"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    // The project's pre-check fails, yet the history entry keeps success true, since the job
    // itself finished.
    EXPECT_FALSE(record->preCheckOk);
    EXPECT_TRUE(record->jobHistoryList->last()->success.value_or(false)) << "the history keeps the job's own verdict";
}

TEST_F(CliChecks, PackagingTaskChoosesTheVariantFolderInNativeForm)
{
    // The loopback object store takes the same access key, secret and bucket that configure()
    // stores.
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    configure(zorbe.endpoint(), u"http://127.0.0.1:9"_s);
    addProject(u"main"_s);
    ASSERT_EQ(cli({u"activate"_s, m_url, u"main"_s}).exitCode, 0);

    // No --apk-location is given, so the folder must come from the chosen task: assembleRelease
    // gives the release variant folder.
    const CliRun run =
        cli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleRelease"_s, u"--platform"_s, u"zorbe"_s});
    ASSERT_EQ(run.exitCode, 0) << run.out.join(u'\n').toStdString() << run.err.toStdString();
    // The message about trying the default folder appears only when the variant folder was not
    // used.
    EXPECT_LT(indexOfContaining(run.out, u"那就尝试在 默认目录"_s), 0) << "found in the variant folder itself";
    const ProjectRecordEntityPtr record = storedProject(u"main"_s);
    ASSERT_TRUE(record && record->packageSetting);
    EXPECT_EQ(record->packageSetting->apkLocation.value_or(QString()),
              QDir::toNativeSeparators(u"app/build/outputs/apk/release"_s));
}

} // namespace
} // namespace velmora::test
