#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/project_record/project_record_operator.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

#ifdef Q_OS_LINUX
#include <csignal>

#include <sys/prctl.h>
#endif

namespace velmora::test {

using namespace Qt::StringLiterals;

inline const QString kCli = QStringLiteral(VELMORA_BINARY_DIR "/src/app/velmora-cli");
inline const QString kFixtures = QStringLiteral(VELMORA_FIXTURES_DIR);

// A program left running while the test goes on; its output is gathered as the event loop turns,
// since the process it talks to may be this one.
struct RunningCli
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString out;
    QString err;

    void collect()
    {
        out += QString::fromUtf8(process->readAllStandardOutput());
        err += QString::fromUtf8(process->readAllStandardError());
    }
    // Whether text appeared in either stream before the program ended or the time ran out.
    bool saw(const QString& text, int timeoutMs)
    {
        const auto seen = [&] {
            collect();
            return out.contains(text) || err.contains(text);
        };
        return QTest::qWaitFor([&] { return seen() || process->state() == QProcess::NotRunning; }, timeoutMs) && seen();
    }
    // The exit code, or -1 when it did not end normally in time.
    int finish(int timeoutMs)
    {
        (void)QTest::qWaitFor([&] { return process->state() == QProcess::NotRunning; }, timeoutMs);
        collect();
        return process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                   ? process->exitCode()
                   : -1;
    }
};

struct CliRun
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

inline QString runChecked(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << "\n"
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline int freePort()
{
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// Drives velmora-cli as a separate process against a git daemon, the stand-in Gradle wrapper and
// aapt2, and the loopback upload peers; the stores are read back in this process between runs.
class CliEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_data = m_root.filePath(u"data"_s);
        m_workspace = m_root.filePath(u"workspace"_s);
        QDir().mkpath(m_workspace);
        makeRemote();
        makeJdk();
        startDaemon();
        m_url = u"git://127.0.0.1:%1/demo.git"_s.arg(m_daemonPort);
    }

    void TearDown() override
    {
        BoxStorage::closeAll();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(5000);
        }
    }

    void makeRemote()
    {
        const QString work = m_root.filePath(u"src"_s);
        QDir().mkpath(work + u"/app"_s);
        QFile::copy(kFixtures + u"/workshop/gradlew"_s, work + u"/gradlew"_s);
        QFile(work + u"/gradlew"_s)
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile properties(work + u"/gradle.properties"_s);
        ASSERT_TRUE(properties.open(QIODevice::WriteOnly));
        properties.write("org.gradle.jvmargs=-Xmx2048m\norg.gradle.java.home=/old\n");
        properties.close();
        QFile readme(work + u"/app/README"_s);
        ASSERT_TRUE(readme.open(QIODevice::WriteOnly));
        readme.write("demo\n");
        readme.close();
        runChecked(u"git"_s, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s}, work);
        runChecked(u"git"_s, {u"add"_s, u"."_s}, work);
        runChecked(u"git"_s, {u"commit"_s, u"-q"_s, u"-m"_s, u"demo project"_s}, work);
        runChecked(u"git"_s, {u"checkout"_s, u"-q"_s, u"-b"_s, u"dev"_s}, work);
        QFile dev(work + u"/dev.txt"_s);
        ASSERT_TRUE(dev.open(QIODevice::WriteOnly));
        dev.write("dev\n");
        dev.close();
        runChecked(u"git"_s, {u"add"_s, u"."_s}, work);
        runChecked(u"git"_s, {u"commit"_s, u"-q"_s, u"-m"_s, u"dev work"_s}, work);
        runChecked(u"git"_s, {u"checkout"_s, u"-q"_s, u"main"_s}, work);
        const QString served = m_root.filePath(u"served"_s);
        QDir().mkpath(served);
        runChecked(u"git"_s, {u"clone"_s, u"-q"_s, u"--bare"_s, work, served + u"/demo.git"_s}, m_root.path());
    }

    void makeJdk()
    {
        m_java = m_root.filePath(u"jdk-17/bin/java"_s);
        QDir().mkpath(QFileInfo(m_java).path());
        QFile java(m_java);
        ASSERT_TRUE(java.open(QIODevice::WriteOnly));
        java.write("#!/bin/sh\necho 'openjdk version \"17\"'\n");
        java.close();
        java.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void startDaemon()
    {
        m_daemonPort = freePort();
        // The daemon program itself, not the "git daemon" wrapper: killing the wrapper would leave the
        // daemon running, and it would hold the test runner's output open.
        const QString daemon = runChecked(u"git"_s, {u"--exec-path"_s}, m_root.path()).trimmed() + u"/git-daemon"_s;
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
#ifdef Q_OS_LINUX
        // A test that crashes skips its tear-down; the daemon must not outlive it holding a port and
        // whatever descriptors the test runner was started with.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
        m_daemon.start(daemon,
                       {u"--reuseaddr"_s, u"--export-all"_s, u"--listen=127.0.0.1"_s, u"--port=%1"_s.arg(m_daemonPort),
                        u"--base-path=%1"_s.arg(m_root.filePath(u"served"_s)), m_root.filePath(u"served"_s)});
        ASSERT_TRUE(m_daemon.waitForStarted(10000));
        // Ready once it answers on its port.
        const bool ready = QTest::qWaitFor(
            [&] {
                QProcess probe;
                probe.start(u"git"_s, {u"ls-remote"_s, u"git://127.0.0.1:%1/demo.git"_s.arg(m_daemonPort)});
                return probe.waitForFinished(5000) && probe.exitCode() == 0;
            },
            20000);
        ASSERT_TRUE(ready) << "git daemon did not answer";
    }

    // Runs velmora-cli on the test's stores; input, when given, is written to its standard input,
    // which is then closed. Relative paths are taken from folder (the test's root by default).
    CliRun cli(const QStringList& arguments, const QProcessEnvironment& extra = {}, const QByteArray& input = {},
               const QString& folder = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELMORA_TIMINGS"_s,
                   u"queuePollInterval=50,failedRetryPause=100,timedOutRetryPause=100,pgyPollInterval=50"_s);
        for (const QString& key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder.isEmpty() ? m_root.path() : folder);
        process.start(kCli, QStringList{u"--data-dir"_s, m_data} + arguments);
        if (process.waitForStarted(30000)) {
            process.write(input);
            process.closeWriteChannel();
        }
        EXPECT_TRUE(process.waitForFinished(180000)) << arguments.join(u' ').toStdString();
        CliRun run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    void configure(const QString& zorbeEndpoint, const QString& pgyBase)
    {
        const QList<QPair<QString, QString>> settings{
            {u"envGitKey"_s, u"/usr/bin/git"_s},
            {u"envWorkspaceRootKey"_s, m_workspace},
            {u"envAndroidKey"_s, kFixtures + u"/workshop/sdk"_s},
            {u"envJavaKey"_s, m_java},
            {u"zorbeAccessKey"_s, u"AKTEST"_s},
            {u"zorbeSecretKey"_s, u"SKTEST-secret"_s},
            {u"zorbeEndPoint"_s, zorbeEndpoint},
            {u"zorbeBucketName"_s, u"builds"_s},
            {u"pgyApiKey"_s, u"pgy-api-key"_s},
            {u"pgyApiHost"_s, pgyBase},
            {u"stageTaskExecuteMaxRetryTimes"_s, u"0"_s},
        };
        for (const auto& [key, value] : settings) {
            const CliRun run = cli({u"settings"_s, u"set"_s, key, value});
            ASSERT_EQ(run.exitCode, 0) << key.toStdString() << ": " << run.err.toStdString();
        }
    }

    // Opens the stores in this process to read what the command line wrote, then closes them again.
    ProjectRecordEntityPtr storedProject(const QString& branch)
    {
        const StoreStartupResult started = startStoresBlocking(m_data);
        EXPECT_TRUE(started.ok()) << started.reason.toStdString();
        ProjectRecordEntityPtr record = ProjectRecordOperator::find(m_url, branch);
        return record;
    }

    TempDir m_root;
    QString m_data;
    QString m_workspace;
    QString m_java;
    QString m_url;
    QProcess m_daemon;
    int m_daemonPort = 0;
};

inline qsizetype indexOfContaining(const QStringList& lines, const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text)) {
            return i;
        }
    }
    return -1;
}

} // namespace velmora::test
