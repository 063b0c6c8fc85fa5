#include <QDir>
#include <QJsonArray>
#include <QLocalSocket>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

#include "app/cli/cli_remote.h"
#include "cli_fixture.h"
#include "models/ipc/control_channel.h"
#include "models/ipc/control_server.h"
#include "models/workshop/work_shop_vm.h"
#include "store/box/box.h"
#include "support/process_probe.h"
#include "support/temp_dir.h"
#include "support/zorbe_peer.h"

#ifdef Q_OS_LINUX
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

class CliHolder : public CliEndToEnd
{
protected:
    RunningCli start(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra)
    {
        RunningCli running;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELMORA_TIMINGS"_s, u"queuePollInterval=50,failedRetryPause=100"_s);
        for (const QString& key : extra.keys()) {
            env.insert(key, extra.value(key));
        }
        running.process->setProcessEnvironment(env);
        running.process->setWorkingDirectory(m_root.path());
        running.process->start(program, arguments);
        EXPECT_TRUE(running.process->waitForStarted(30000)) << program.toStdString();
        return running;
    }

    RunningCli startCli(const QStringList& arguments, const QProcessEnvironment& extra = {})
    {
        return start(kCli, QStringList{u"--data-dir"_s, m_data} + arguments, extra);
    }

    void addAndActivate(const QString& branch)
    {
        ASSERT_EQ(
            cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, branch, u"--name"_s, u"demo"_s}).exitCode,
            0);
        const CliRun activated = cli({u"activate"_s, m_url, branch});
        ASSERT_EQ(activated.exitCode, 0) << activated.err.toStdString();
    }

    static QProcessEnvironment slowGradle(const QString& seconds)
    {
        QProcessEnvironment env;
        env.insert(u"VELMORA_FIXTURE_GRADLE_SLEEP"_s, seconds);
        return env;
    }
};

TEST_F(CliHolder, AnotherCommandLineReadsAndQueuesThroughTheOneRunningAJob)
{
    ZorbePeer zorbe("AKTEST", "SKTEST-secret", "builds", m_root.filePath(u"objects"_s));
    configure(zorbe.endpoint(), u"http://127.0.0.1:9"_s);
    addAndActivate(u"main"_s);
    ASSERT_EQ(
        cli({u"project"_s, u"add"_s, u"--git"_s, m_url, u"--branch"_s, u"dev"_s, u"--name"_s, u"demo"_s}).exitCode, 0);

    // The build waits a few seconds: long enough for the other commands to arrive meanwhile.
    RunningCli packaging = startCli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s, u"--platform"_s,
                                     u"zorbe"_s, u"--apk-location"_s, u"app/build/outputs/apk/debug"_s},
                                    slowGradle(u"4"_s));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return ControlChannel::request(m_data, QJsonObject{{u"op"_s, u"ping"_s}}).ok();
        },
        30000));

    // Read through it: the same output as on open stores, the activation already in the history.
    const CliRun history = cli({u"history"_s, m_url, u"main"_s});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_GE(indexOfContaining(history.out, u"激活"_s), 0) << history.out.join(u'\n').toStdString();
    const CliRun missing = cli({u"history"_s, m_url, u"nope"_s});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains(u"找不到项目"_s)) << missing.err.toStdString();

    // Queued through it: the activation of the other branch runs after the build, its log comes here.
    ASSERT_EQ(packaging.process->state(), QProcess::Running);
    RunningCli activation = startCli({u"activate"_s, m_url, u"dev"_s});
    EXPECT_EQ(activation.finish(120000), 0) << activation.err.toStdString() << activation.out.toStdString();
    EXPECT_TRUE(activation.out.contains(u"工程克隆"_s)) << activation.out.toStdString();
    EXPECT_TRUE(activation.err.contains(u"[阶段 "_s)) << activation.err.toStdString();
    // Its Gradle ran with the holder's environment, where the stand-in waits 4 s: the holder ran it.
    EXPECT_TRUE(activation.err.contains(QRegularExpression(u"可用指令查询: 完成  执行耗时: [3-9]秒"_s)))
        << activation.err.toStdString();
    EXPECT_FALSE(activation.out.contains(u"> Task :app:assembleDebug"_s)) << "the build's log is not the activation's";

    EXPECT_EQ(packaging.finish(120000), 0) << packaging.err.toStdString();
    EXPECT_TRUE(packaging.out.contains(u"> Task :app:assembleDebug"_s)) << packaging.out.toStdString();
    EXPECT_TRUE(packaging.out.contains(u"下载地址: "_s)) << packaging.out.toStdString();
    EXPECT_FALSE(packaging.out.contains(u"工程克隆"_s)) << "the activation's log is not the build's";

    const ProjectRecordEntityPtr dev = storedProject(u"dev"_s);
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->preCheckOk);
}

TEST_F(CliHolder, AWindowCarriesOutCommandsAndItsEndMidJobIsReported)
{
    // The window keeps its stores in the cache folder; the command line is pointed at the same one.
    m_data = m_root.filePath(u"cache/velmora"_s);
    configure(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s);
    addAndActivate(u"main"_s);

    // The build the window starts hangs (with a child and a grandchild) until the test ends it.
    QProcessEnvironment windowEnv;
    windowEnv.insert(u"VELMORA_FIXTURE_GRADLE_TREE"_s, u"1"_s);
    windowEnv.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    windowEnv.insert(u"XDG_CACHE_HOME"_s, m_root.filePath(u"cache"_s));
    RunningCli window = start(QStringLiteral(VELMORA_BINARY_DIR "/src/app/velmora"), {}, windowEnv);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const Result<QJsonObject> ping = ControlChannel::request(m_data, QJsonObject{{u"op"_s, u"ping"_s}});
            return ping.ok() && ping->value(u"holder"_s).toString() == u"window"_s;
        },
        30000));

    RunningCli packaging = startCli({u"package"_s, m_url, u"main"_s, u"--task"_s, u"assembleDebug"_s, u"--platform"_s,
                                     u"zorbe"_s, u"--apk-location"_s, u"app/build/outputs/apk/debug"_s});
    // The window runs it: the stages come from there while the stand-in build waits.
    ASSERT_TRUE(packaging.saw(u"生成apk: 执行中"_s, 60000)) << packaging.err.toStdString();
    EXPECT_TRUE(packaging.out.contains(u"工程同步"_s)) << packaging.out.toStdString();

    // Reads are answered meanwhile, with the same output and exit codes.
    const CliRun history = cli({u"history"_s, m_url, u"main"_s});
    EXPECT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_GE(indexOfContaining(history.out, u"激活"_s), 0) << history.out.join(u'\n').toStdString();
    const CliRun list = cli({u"project"_s, u"list"_s});
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_GE(indexOfContaining(list.out, m_url), 0) << list.out.join(u'\n').toStdString();
    EXPECT_EQ(cli({u"history"_s, m_url, u"nope"_s}).exitCode, 2);
    // A value typed here is read here and stored there.
    const CliRun typed = cli({u"settings"_s, u"set"_s, u"pgyApiKey"_s, u"-"_s}, {}, "typed-key\n");
    EXPECT_EQ(typed.exitCode, 0) << typed.err.toStdString();
    const CliRun revealed = cli({u"settings"_s, u"get"_s, u"pgyApiKey"_s, u"--reveal"_s});
    EXPECT_EQ(revealed.exitCode, 0) << revealed.err.toStdString();
    EXPECT_EQ(revealed.out.join(u'\n'), u"typed-key"_s) << revealed.out.join(u'\n').toStdString();

    const QList<qint64> tree = waitForPids(m_workspace + u"/demo/main/demo/tree.pids"_s, 4, 30000);
    window.process->kill();
    EXPECT_EQ(packaging.finish(30000), 1) << packaging.err.toStdString();
    EXPECT_TRUE(packaging.err.contains(cli::kHolderGoneText)) << packaging.err.toStdString();
    window.finish(10000);
    // The killed window could not end its build; the test does.
    for (const qint64 pid : tree) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    }

    // Nobody holds the stores now: the command line opens them itself and finds them as they were.
    const CliRun after = cli({u"history"_s, m_url, u"main"_s});
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, history.out);
    const ProjectRecordEntityPtr record = storedProject(u"main"_s);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->preCheckOk);
}

TEST(CliPaths, ValuesOfPathOptionsBecomeAbsoluteAgainstTheCallersFolder)
{
    const QString folder = u"/home/dev/app"_s;
    const QList<QPair<QStringList, QStringList>> cases{
        {{u"m"_s, u"--apk"_s, u"out/a.apk"_s}, {u"m"_s, u"--apk"_s, u"/home/dev/app/out/a.apk"_s}},
        {{u"--apk=../a.apk"_s}, {u"--apk=/home/dev/a.apk"_s}},
        {{u"--apk"_s, u"/abs/a.apk"_s}, {u"--apk"_s, u"/abs/a.apk"_s}},
        {{u"--jdk"_s, u"jdk/bin/java"_s}, {u"--jdk"_s, u"/home/dev/app/jdk/bin/java"_s}},
        // A bare program is found on the PATH; an empty value keeps its meaning.
        {{u"--jdk"_s, u"java"_s}, {u"--jdk"_s, u"java"_s}},
        {{u"--jdk="_s}, {u"--jdk="_s}},
        // Other options and words after "--" are not paths of ours.
        {{u"--apk-location"_s, u"app/build"_s}, {u"--apk-location"_s, u"app/build"_s}},
        {{u"--"_s, u"--apk"_s, u"x.apk"_s}, {u"--"_s, u"--apk"_s, u"x.apk"_s}},
        // A value that looks like an option is still the value.
        {{u"--apk"_s, u"--x"_s, u"--apk"_s, u"b.apk"_s},
         {u"--apk"_s, u"/home/dev/app/--x"_s, u"--apk"_s, u"/home/dev/app/b.apk"_s}},
    };
    for (const auto& [words, expected] : cases) {
        EXPECT_EQ(cli::withAbsolutePaths(words, folder), expected) << words.join(u' ').toStdString();
    }
}

// The first answer to a request from this process; the server runs on this thread, so the answer is
// awaited on its loop.
QJsonObject firstAnswer(const QString& name, const QJsonObject& request)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    socket.write(ControlChannel::encode(request));
    QByteArray buffer;
    std::optional<Result<QJsonObject>> answer;
    const bool answered = QTest::qWaitFor(
        [&] {
            buffer += socket.readAll();
            answer = ControlChannel::takeMessage(buffer);
            return answer.has_value();
        },
        5000);
    return answered && answer->ok() ? answer->value() : QJsonObject{};
}

bool ownerIsAnswered(const QString& name)
{
    return firstAnswer(name, QJsonObject{{u"op"_s, u"ping"_s}}).value(u"ok"_s).toBool();
}

// Commands of another protocol version, or sent to a process that carries none out, are refused in
// one answer instead of being half understood.
TEST(ControlSocket, CommandsItCannotCarryOutAreRefusedWithAReason)
{
    TempDir data;
    WorkShopVm workshop;
    ControlServer server(workshop, data.path(), ControlServer::Holder::commandLine);
    ASSERT_TRUE(server.listen().ok());
    const QJsonObject history{
        {u"op"_s, u"run"_s}, {u"version"_s, ControlChannel::kProtocolVersion}, {u"argv"_s, QJsonArray{u"history"_s}}};

    const QJsonObject withoutRunner = firstAnswer(server.fullServerName(), history);
    EXPECT_FALSE(withoutRunner.value(u"ok"_s).toBool(true));
    EXPECT_EQ(withoutRunner.value(u"error"_s).toString(), u"这个进程不执行命令"_s);

    cli::serveCommands(server, workshop);
    QJsonObject newer = history;
    newer.insert(u"version"_s, ControlChannel::kProtocolVersion + 1);
    const QJsonObject refused = firstAnswer(server.fullServerName(), newer);
    EXPECT_FALSE(refused.value(u"ok"_s).toBool(true));
    EXPECT_TRUE(refused.value(u"error"_s).toString().contains(u"版本不一致"_s))
        << refused.value(u"error"_s).toString().toStdString();
    EXPECT_EQ(server.activeCommands(), 0);
}

#ifdef Q_OS_LINUX
// In a child running as another user: connects to the socket and asks for a ping. 0: refused at the
// connect; 1: connected, nothing answered; 2: answered; 3: could not become that user.
int connectAsOtherUser(const QByteArray& path)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(3);
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(0);
        }
        const char ping[] = "{\"op\":\"ping\"}\n";
        [[maybe_unused]] const ssize_t written = ::write(fd, ping, sizeof ping - 1);
        pollfd wait{fd, POLLIN, 0};
        char byte = 0;
        const bool answered = ::poll(&wait, 1, 3000) == 1 && ::read(fd, &byte, 1) == 1;
        ::_exit(answered ? 2 : 1);
    }
    // The server answers on this thread's event loop while the child waits.
    int status = 0;
    const bool ended = QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 15000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ControlSocket, AnotherUsersProcessCannotConnectNorBeAnswered)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run a process as another user";
    }
    TempDir data;
    WorkShopVm workshop;
    ControlServer server(workshop, data.path(), ControlServer::Holder::commandLine);
    ASSERT_TRUE(server.listen().ok());
    // The owner is answered.
    ASSERT_TRUE(ownerIsAnswered(server.fullServerName()));

    const QByteArray path = QFile::encodeName(server.fullServerName());
    EXPECT_EQ(connectAsOtherUser(path), 0) << "the socket admits its user only";

    // Even with its permissions opened wide the server does not answer another user.
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);
    EXPECT_EQ(connectAsOtherUser(path), 1);
    EXPECT_TRUE(ownerIsAnswered(server.fullServerName()));
}
#endif

} // namespace
} // namespace velmora::test
