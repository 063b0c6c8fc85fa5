#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include "store/box/box.h"
#include "store/project_record/project_record_operator.h"
#include "store/store_startup.h"
#include "support/pgy_peer.h"
#include "support/temp_dir.h"
#include "support/zorbe_peer.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

const QString kCli = QStringLiteral(VELMORA_BINARY_DIR "/src/app/velmora-cli");
const QString kFixtures = QStringLiteral(VELMORA_FIXTURES_DIR);

struct CliRun
{
    int exitCode = -1;
    QStringList out;
    QString err;
};

QString runChecked(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(u' ').toStdString() << "\n"
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

int freePort()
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

    CliRun cli(const QStringList& arguments, const QProcessEnvironment& extra = {})
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELMORA_TIMINGS"_s,
                   u"queuePollInterval=50,failedRetryPause=100,timedOutRetryPause=100,pgyPollInterval=50"_s);
        for (const QString& key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        process.setProcessEnvironment(env);
        process.start(kCli, QStringList{u"--data-dir"_s, m_data} + arguments);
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

qsizetype indexOfContaining(const QStringList& lines, const QString& text, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        if (lines.at(i).contains(text)) {
            return i;
        }
    }
    return -1;
}

TEST_F(CliEndToEnd, ActivatesThenPackagesTowardBothPlatformsAndRecordsHistory)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());

    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"main"_s, u"--name"_s, u"demo"_s}).exitCode, 0);

    const CliRun activated = cli({u"activate"_s, m_url, u"main"_s});
    ASSERT_EQ(activated.exitCode, 0) << activated.out.join(u'\n').toStdString() << activated.err.toStdString();
    // Log lines come on standard output, time-stamped, in stage order.
    const qsizetype clone = indexOfContaining(activated.out, u"工程克隆"_s);
    const qsizetype structure = indexOfContaining(activated.out, u"这是一个正常的安卓工程"_s);
    const qsizetype tasks = indexOfContaining(activated.out, u"可用指令查询"_s, structure);
    ASSERT_GE(clone, 0);
    EXPECT_LT(clone, structure);
    EXPECT_LT(structure, tasks);
    EXPECT_TRUE(
        activated.out.first().contains(QRegularExpression(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d {8}"_s)));
    EXPECT_GE(indexOfContaining(activated.out, u"激活成功"_s), 0) << "the toast is printed";
    EXPECT_TRUE(activated.err.contains(u"工程结构检测"_s)) << "stage changes go to standard error";

    {
        const ProjectRecordEntityPtr record = storedProject(u"main"_s);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->preCheckOk);
        EXPECT_EQ(record->assembleOrdersStr.value_or(QString()), u"assembleDebug\nassembleRelease\n"_s);
        ASSERT_TRUE(record->jobHistoryList);
        ASSERT_EQ(record->jobHistoryList->size(), 1);
        EXPECT_EQ(record->jobHistoryList->at(0)->jobType.value_or(QString()), u"激活"_s);
        EXPECT_TRUE(record->jobHistoryList->at(0)->success.value_or(false));
        BoxStorage::closeAll();
    }

    const CliRun toZorbe =
        cli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s, u"--platform"_s, u"zorbe"_s,
             u"--apk-location"_s, u"app/build/outputs/apk/debug"_s, u"--log"_s, u"first build"_s});
    ASSERT_EQ(toZorbe.exitCode, 0) << toZorbe.out.join(u'\n').toStdString() << toZorbe.err.toStdString();
    const qsizetype build = indexOfContaining(toZorbe.out, u"assembleDebug"_s);
    const qsizetype upload = indexOfContaining(toZorbe.out, u"上传到Tavikzorbe"_s);
    ASSERT_GE(build, 0);
    EXPECT_LT(build, upload);
    const qsizetype address = indexOfContaining(toZorbe.out, u"下载地址: "_s);
    ASSERT_GE(address, 0) << "the build-info card's address is printed";
    EXPECT_TRUE(toZorbe.out.at(address).contains(zorbe.endpoint() + u"/velmora/"_s));

    // The next run takes the stored packaging settings: only the platform changes.
    const CliRun toPgy = cli({u"package"_s, m_url, u"main"_s, u"--platform"_s, u"pgy"_s});
    ASSERT_EQ(toPgy.exitCode, 0) << toPgy.out.join(u'\n').toStdString() << toPgy.err.toStdString();
    EXPECT_EQ(pgy.uploads().size(), 1U);

    {
        const ProjectRecordEntityPtr record = storedProject(u"main"_s);
        ASSERT_TRUE(record && record->jobHistoryList);
        ASSERT_EQ(record->jobHistoryList->size(), 3);
        const JobHistoryEntityPtr zorbeEntry = record->jobHistoryList->at(1);
        const JobHistoryEntityPtr pgyEntry = record->jobHistoryList->at(2);
        EXPECT_EQ(zorbeEntry->jobType.value_or(QString()), u"打包"_s);
        EXPECT_TRUE(zorbeEntry->success.value_or(false));
        EXPECT_EQ(zorbeEntry->jobSetting->appUpdateLog.value_or(QString()), u"first build"_s);
        EXPECT_TRUE(zorbeEntry->jobResult.value_or(QString()).contains(u"\"uploadPlatform\":\"1\""_s));
        EXPECT_TRUE(pgyEntry->success.value_or(false));
        EXPECT_EQ(pgyEntry->jobSetting->selectedOrder.value_or(QString()), u"assembleDebug"_s);
        EXPECT_EQ(pgyEntry->jobSetting->appUpdateLog.value_or(QString()), QString()) << "the log starts empty";
        EXPECT_TRUE(pgyEntry->jobResult.value_or(QString()).contains(u"\"uploadPlatform\":\"0\""_s));
        EXPECT_FALSE(pgyEntry->isRead()) << "running a job marks nothing read";
        BoxStorage::closeAll();
    }

    // History: newest first, and reading it marks nothing unless asked to.
    const CliRun history = cli({u"history"_s, m_url, u"main"_s, u"--limit"_s, u"2"_s});
    ASSERT_EQ(history.exitCode, 0);
    ASSERT_EQ(history.out.size(), 2);
    EXPECT_TRUE(history.out.at(0).contains(u"打包"_s));
    EXPECT_TRUE(history.out.at(1).contains(u"打包"_s));
    EXPECT_EQ(storedProject(u"main"_s)->getUnReadHisCount(), 3);
    BoxStorage::closeAll();
    ASSERT_EQ(cli({u"recent"_s, u"--mark-read"_s}).exitCode, 0);
    EXPECT_EQ(storedProject(u"main"_s)->getUnReadHisCount(), 0);
}

TEST_F(CliEndToEnd, FailedJobsExitOneAndRefusalsExitTwo)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    PgyPeer pgy("pgy-api-key");
    configure(zorbe.endpoint(), pgy.base());
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"dev"_s, u"--name"_s, u"demo"_s}).exitCode, 0);

    // Packaging needs an activated project; a missing JDK fails the activation itself.
    EXPECT_EQ(cli({u"package"_s, m_url, u"dev"_s}).exitCode, 2);
    const CliRun noJdk = cli({u"activate"_s, m_url, u"dev"_s, u"--jdk"_s, m_root.filePath(u"gone/bin/java"_s)});
    EXPECT_EQ(noJdk.exitCode, 1);
    EXPECT_GE(indexOfContaining(noJdk.out, u"文件未找到"_s), 0);
    EXPECT_GE(indexOfContaining(noJdk.out, u"激活失败"_s), 0);

    ASSERT_EQ(cli({u"activate"_s, m_url, u"dev"_s}).exitCode, 0);

    const QList<QPair<QStringList, QString>> refusals{
        {{u"package"_s, m_url, u"dev"_s, u"--platform"_s, u"ftp"_s}, u"ftp"_s},
        {{u"package"_s, m_url, u"dev"_s, u"--task"_s, u"assembleNope"_s}, u"assembleNope"_s},
        {{u"package"_s, m_url, u"dev"_s}, u"打包命令必须选择"_s},
        {{u"upload"_s, m_url, u"dev"_s, u"--apk"_s, u"/tmp/x.apk"_s}, u"上传方式必须选择"_s},
        {{u"activate"_s, m_url, u"nope"_s}, u"nope"_s},
        {{u"project"_s, u"add"_s, u"--git"_s, u"not a url"_s, u"--branch"_s, u"b"_s, u"--name"_s, u"n"_s},
         u"这不是一个正确的git地址"_s},
        {{u"settings"_s, u"set"_s, u"stageTaskExecuteMaxPeriod"_s, u"abc"_s}, u"abc"_s},
        {{u"history"_s, m_url, u"dev"_s, u"--bogus"_s}, u"--bogus"_s},
    };
    for (const auto& [arguments, named] : refusals) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const CliRun run = cli(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(named)) << run.err.toStdString();
        EXPECT_EQ(run.err.count(u'\n'), 1) << "one line";
    }

    // A build that fails on its only attempt fails the job.
    QProcessEnvironment failing;
    failing.insert(u"VELMORA_FIXTURE_GRADLE_FAIL"_s, u"1"_s);
    const CliRun failed =
        cli({u"package"_s, m_url, u"dev"_s, u"--task"_s, u"assembleRelease"_s, u"--platform"_s, u"zorbe"_s}, failing);
    EXPECT_EQ(failed.exitCode, 1);
    const ProjectRecordEntityPtr record = storedProject(u"dev"_s);
    ASSERT_TRUE(record && record->jobHistoryList);
    EXPECT_FALSE(record->jobHistoryList->last()->success.value_or(true));
    EXPECT_EQ(record->jobHistoryList->last()->jobType.value_or(QString()), u"打包"_s);
}

TEST_F(CliEndToEnd, StoresHeldByAnotherProcessAreLeftAlone)
{
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"envGitKey"_s, u"/usr/bin/git"_s}).exitCode, 0);
    const StoreStartupResult held = startStoresBlocking(m_data);
    ASSERT_TRUE(held.ok());
    const QByteArray before = [&] {
        QFile file(BoxStorage::box(u"envConfigDbV2"_s)->filePath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();

    const CliRun run = cli({u"settings"_s, u"set"_s, u"envGitKey"_s, u"/opt/git"_s});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    QFile file(BoxStorage::box(u"envConfigDbV2"_s)->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}

TEST_F(CliEndToEnd, SecretsAreMaskedUnlessRevealed)
{
    ASSERT_EQ(cli({u"settings"_s, u"set"_s, u"pgyApiKey"_s, u"pk-0123456789"_s}).exitCode, 0);
    const CliRun listed = cli({u"settings"_s, u"list"_s});
    ASSERT_EQ(listed.exitCode, 0);
    EXPECT_TRUE(listed.out.contains(u"pgyApiKey=pk***"_s));
    EXPECT_FALSE(listed.out.join(u'\n').contains(u"0123456789"_s));
    const CliRun revealed = cli({u"settings"_s, u"get"_s, u"pgyApiKey"_s, u"--reveal"_s});
    EXPECT_EQ(revealed.out, QStringList{u"pk-0123456789"_s});
}

} // namespace
} // namespace velmora::test
