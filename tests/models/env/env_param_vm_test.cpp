/*
 * Tests EnvParamVm over a sandboxed settings store. It covers text boxes bound to settings keys,
 * setEnv and the judge and emptiness queries for tool names, the Android prerequisite check, the
 * refresh of Zorbe credentials, and lumbra reachability listening. Each write through the model
 * emits changed, while init filling the boxes from the store writes nothing. setProbe and
 * setConnectivityFactory inject probing and network reports so answers can be held and delivered
 * in any order. Two tests instead use the default probe against a loopback HTTP server and the
 * platform source. Toasts are collected from ToastNotifier's signal.
 */
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "models/env/env_param_vm.h"
#include "models/toast/toast_util.h"
#include "services/settings_sandbox.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_group/env_group_operator.h"
#include "support/server_thread.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// Connectivity notifications on demand.
class ScriptedConnectivity final : public ConnectivitySource
{
public:
    // Emits networkChanged directly, so the test decides when the model sees a change and of which
    // kind.
    void report(NetKind kind) { Q_EMIT networkChanged(kind); }
};

// The model over a real settings store in a temporary folder, with the toasts it requests.
class EnvParamVmTest : public ::testing::Test
{
protected:
    EnvParamVmTest()
    {
        // The connection is tied to m_context, so it ends with the fixture instead of staying on
        // the singleton notifier.
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &m_context,
                         [this](const QString& text, bool) { m_toasts.append(text); });
    }

    // Reads the store directly, not through the model.
    QString stored(const QString& key) const { return EnvConfigOperator::searchEnvValue(key); }

    test::SettingsSandbox m_settings;
    EnvParamVm m_vm;
    QObject m_context;
    QStringList m_toasts;
};

TEST_F(EnvParamVmTest, BoundBoxStoresEveryTextItShowsAndFillingWritesNothing)
{
    m_settings.set(EnvKeys::zorbeEndPoint, u"https://end.point"_s);
    QSignalSpy changed(&m_vm, &EnvParamVm::changed);
    m_vm.init();
    // One notification for init itself: filling the boxes stored nothing (every write notifies).
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_vm.zorbeEndPointController().text(), u"https://end.point"_s);
    EXPECT_EQ(m_vm.pgyApiKeyController().text(), u""_s);

    TextHolder& box = m_vm.pgyApiKeyController();
    QStringList seen;
    // Every edit, shrinking ones included, is stored at once, so the store follows the box
    // keystroke by keystroke.
    for (const QString& typed : {u"a"_s, u"ab"_s, u"abc"_s, u"ab"_s, u"a"_s}) {
        box.setText(typed);
        seen.append(stored(EnvKeys::pgyApiKey));
    }
    EXPECT_EQ(seen, (QStringList{u"a"_s, u"ab"_s, u"abc"_s, u"ab"_s, u"a"_s}));
    // Emptying the box removes the key's value; it must not come back with the next init.
    box.setText(u""_s);
    EXPECT_EQ(stored(EnvKeys::pgyApiKey), u""_s);
    m_vm.init();
    EXPECT_EQ(box.text(), u""_s);

    // A second init keeps one binding: one keystroke, one write, one notification.
    changed.clear();
    // Had the second init bound the box again, this one setText would write twice and changed
    // would count 2.
    box.setText(u"k"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored(EnvKeys::pgyApiKey), u"k"_s);
}

// setEnv maps each known name to its key. It stores, emits changed and toasts only when the path
// differs from the stored value, and an unknown name touches nothing.
TEST_F(EnvParamVmTest, SetEnvStoresAndAnnouncesOnlyRealChangesOfKnownNames)
{
    m_settings.set(EnvKeys::envGitKey, u"/usr/bin/git"_s);
    struct Row
    {
        const char* name;
        QString settingName;
        QString path;
        QString key; // empty for an unknown name
        bool writes;
    };
    const Row rows[] = {
        {"same git path", u"git"_s, u"/usr/bin/git"_s, EnvKeys::envGitKey, false},
        {"new git path", u"git"_s, u"/opt/git/bin/git"_s, EnvKeys::envGitKey, true},
        {"flutter", u"flutter"_s, u"/sdk/flutter/bin/flutter"_s, EnvKeys::envFlutterKey, true},
        {"adb", u"adb"_s, u"/sdk/platform-tools/adb"_s, EnvKeys::envAdbKey, true},
        {"java", u"java"_s, u"/jdk/bin/java"_s, EnvKeys::envJavaKey, true},
        {"android", u"android"_s, u"/sdk"_s, EnvKeys::envAndroidKey, true},
        {"workspace", u"workSpaceRoot"_s, u"/work/space"_s, EnvKeys::envWorkspaceRootKey, true},
        {"workspace again", u"workSpaceRoot"_s, u"/work/space"_s, EnvKeys::envWorkspaceRootKey, false},
        {"unknown name", u"maven"_s, u"/usr/bin/mvn"_s, QString(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_toasts.clear();
        QSignalSpy changed(&m_vm, &EnvParamVm::changed);
        // before is read only for known names; an unknown name has no key to compare.
        const QString before = row.key.isEmpty() ? QString() : stored(row.key);
        m_vm.setEnv(row.settingName, row.path);
        if (row.writes) {
            EXPECT_EQ(stored(row.key), row.path);
            EXPECT_EQ(changed.count(), 1);
            // The toast places the name and the new path into one fixed sentence.
            EXPECT_EQ(m_toasts, QStringList{u"默认 "_s + row.settingName + u" 环境已设置为:"_s + row.path});
        } else {
            EXPECT_EQ(changed.count(), 0);
            EXPECT_TRUE(m_toasts.isEmpty());
            if (!row.key.isEmpty()) {
                EXPECT_EQ(stored(row.key), before);
            }
        }
    }
    // The unknown name is not used as a key either.
    EXPECT_EQ(stored(u"maven"_s), u""_s);
}

// judgeEnv is true only when the stored value equals the path exactly; a trailing slash is enough
// to differ. isEnvEmpty is true for a value stored as empty text and for one never stored. Both
// answer false for unknown names, and key strings are not accepted as names.
TEST_F(EnvParamVmTest, JudgeAndEmptinessAnswerOnlyForKnownNames)
{
    m_settings.set(EnvKeys::envAdbKey, u"/sdk/adb"_s);
    m_settings.set(EnvKeys::envJavaKey, u""_s);
    struct Row
    {
        QString name;
        QString path;
        bool judged;
        bool empty;
    };
    const Row rows[] = {
        {u"adb"_s, u"/sdk/adb"_s, true, false},
        {u"adb"_s, u"/sdk/adb/"_s, false, false},
        {u"java"_s, u""_s, true, true},                // stored as the empty text
        {u"android"_s, u""_s, true, true},             // never stored
        {u"maven"_s, u""_s, false, false},             // unknown: no to both
        {u"envAdbKey"_s, u"/sdk/adb"_s, false, false}, // keys are not names
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString() + " " + row.path.toStdString());
        EXPECT_EQ(m_vm.judgeEnv(row.name, row.path), row.judged);
        EXPECT_EQ(m_vm.isEnvEmpty(row.name), row.empty);
    }
}

// The check order is workspace, then SDK root, then pgy key. With the workspace set and the SDK
// emptied, the SDK message wins even though pgy is unset too. Empty text means all three are set.
TEST_F(EnvParamVmTest, AndroidEnvReportsTheFirstMissingPrerequisite)
{
    EXPECT_EQ(m_vm.isAndroidEnvOk(), u"工作空间未设置"_s);
    m_vm.androidSdkRoot(u"/sdk"_s);
    EXPECT_EQ(m_vm.isAndroidEnvOk(), u"工作空间未设置"_s);
    m_vm.workSpaceRoot(u"/ws"_s);
    EXPECT_EQ(m_vm.isAndroidEnvOk(), u"pgy未设置"_s);
    m_vm.androidSdkRoot(u""_s);
    EXPECT_EQ(m_vm.isAndroidEnvOk(), u"安卓SDK未设置"_s);
    m_vm.androidSdkRoot(u"/sdk"_s);
    m_vm.pgyApiKey(u"key"_s);
    EXPECT_EQ(m_vm.isAndroidEnvOk(), u""_s);
}

// Setters write through to the store, and getters read it on every call. A value set by another
// writer shows at once, and a key never set reads as empty.
TEST_F(EnvParamVmTest, AccessorsGoToTheStoreEveryTime)
{
    m_vm.stageTaskExecuteMaxPeriod(u"20"_s);
    EXPECT_EQ(stored(EnvKeys::stageTaskExecuteMaxPeriod), u"20"_s);
    // Another writer changes the store: the model shows it without being told.
    m_settings.set(EnvKeys::stageTaskExecuteMaxPeriod, u"40"_s);
    EXPECT_EQ(m_vm.stageTaskExecuteMaxPeriod(), u"40"_s);
    EXPECT_EQ(m_vm.stageTaskExecuteMaxRetryTimes(), u""_s);
    // The option lists are fixed and do not come from the store.
    EXPECT_EQ(m_vm.maxPeriodOptions(), (QStringList{u"10"_s, u"20"_s, u"30"_s, u"40"_s}));
    EXPECT_EQ(m_vm.maxRetryOptions(), (QStringList{u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
    EXPECT_TRUE(m_vm.envGuideMap().value(u"android"_s).startsWith(u"请在系统环境变量中插入 ANDROID_HOME变量"_s));
}

// Setting the bucket name pushes all four stored credentials to ZorbeClient, not just the bucket.
TEST_F(EnvParamVmTest, ChangingTheBucketNameRefreshesAllFourCredentials)
{
    // Clears the client's credentials, so every value checked below comes from this test's steps.
    ZorbeClient::setCredentials({});
    // Written behind the model's back, so only a full refresh can pick them up.
    m_settings.set(EnvKeys::zorbeAccessKey, u"access"_s);
    m_settings.set(EnvKeys::zorbeSecretKey, u"secret"_s);
    m_settings.set(EnvKeys::zorbeEndPoint, u"https://storage.example"_s);
    m_vm.init();
    m_vm.zorbeBucketNameController().setText(u"bucket"_s);

    const ZorbeCredentials credentials = ZorbeClient::credentials();
    // value_or turns an unset field into a visible marker instead of an empty match.
    EXPECT_EQ(credentials.accessKey.value_or(u"<none>"_s), u"access"_s);
    EXPECT_EQ(credentials.secretKey.value_or(u"<none>"_s), u"secret"_s);
    EXPECT_EQ(credentials.endPoint.value_or(u"<none>"_s), u"https://storage.example"_s);
    EXPECT_EQ(credentials.bucketName.value_or(u"<none>"_s), u"bucket"_s);
}

// The host boxes are bound like the key boxes. Only a change to the tremsy host starts a probe at
// once; the pgy web host does not.
TEST_F(EnvParamVmTest, ServiceAddressBoxesAreBoundAndANewIntranetHostIsProbedAtOnce)
{
    m_settings.set(EnvKeys::pgyApiHost, u"http://127.0.0.1:9000"_s);
    QList<std::function<void(bool)>> pending;
    // The probe keeps each answer callback instead of calling it, so the test decides when and how
    // each probe finishes.
    m_vm.setProbe([&pending](std::function<void(bool)> answer) { pending.append(std::move(answer)); });
    m_vm.init();
    EXPECT_EQ(m_vm.pgyApiHostController().text(), u"http://127.0.0.1:9000"_s);
    EXPECT_TRUE(pending.isEmpty()) << "filling the boxes probes nothing";

    m_vm.pgyWebHostController().setText(u"web.example.com"_s);
    EXPECT_EQ(stored(EnvKeys::pgyWebHost), u"web.example.com"_s);
    EXPECT_TRUE(pending.isEmpty());

    QSignalSpy changed(&m_vm, &EnvParamVm::changed);
    m_vm.tremsyHostController().setText(u"tremsy.corp.example"_s);
    EXPECT_EQ(stored(EnvKeys::tremsyHost), u"tremsy.corp.example"_s);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(changed.count(), 1);
    // Answering true sets both the current state and the ever-reached flag, and emits one more
    // changed.
    pending.takeFirst()(true);
    EXPECT_TRUE(m_vm.lumbraState());
    EXPECT_TRUE(m_vm.lumbraEverReached());
    EXPECT_EQ(changed.count(), 2);
}

// clearEnvGroupBox finishes asynchronously. The slot looks at the store at the moment changed
// arrives, which shows the notification comes after the deletion.
TEST_F(EnvParamVmTest, ClearingTheToolGroupsNotifiesAfterTheStoreIsEmpty)
{
    EnvGroupOperator::insertOrUpdate(std::make_shared<EnvGroupEntity>(u"git"_s));
    ASSERT_NE(EnvGroupOperator::find(u"git"_s), nullptr);
    bool emptyWhenNotified = false;
    QObject::connect(&m_vm, &EnvParamVm::changed, &m_context,
                     [&emptyWhenNotified] { emptyWhenNotified = EnvGroupOperator::find(u"git"_s) == nullptr; });
    QSignalSpy changed(&m_vm, &EnvParamVm::changed);
    m_vm.clearEnvGroupBox();
    ASSERT_TRUE(QTest::qWaitFor([&changed] { return changed.count() == 1; }, 5000));
    EXPECT_TRUE(emptyWhenNotified);
}

TEST(EnvParamVmNetState, EachKindHasItsNameAndColour)
{
    struct Row
    {
        NetKind kind;
        QString name;
        Argb color;
    };
    const Row rows[] = {
        {NetKind::Bluetooth, u"蓝牙"_s, 0xFF0078D4},  {NetKind::Wifi, u"Wifi"_s, 0xFFF7630C},
        {NetKind::Ethernet, u"以太网"_s, 0xFF107C10}, {NetKind::Mobile, u"手机网络"_s, 0xFF00B294},
        {NetKind::None, u"无网络"_s, 0xFFE81123},     {NetKind::Vpn, u"VPN"_s, 0xFFB4009E},
        {NetKind::Other, u"其他"_s, 0xFFF7630C},
    };
    // Before any call the name is empty and the colour matches the Mobile row. Wifi and Other
    // share one colour.
    EnvParamVm vm;
    EXPECT_EQ(vm.netName(), u""_s);
    EXPECT_EQ(vm.netColor(), 0xFF00B294u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name.toStdString());
        QSignalSpy changed(&vm, &EnvParamVm::changed);
        // setNetState only sets the name and colour; it never emits changed.
        vm.setNetState(row.kind);
        EXPECT_EQ(vm.netName(), row.name);
        EXPECT_EQ(vm.netColor(), row.color);
        EXPECT_EQ(changed.count(), 0);
    }
}

TEST(EnvParamVmListening, EveryNotificationProbesAndTheAnswerNotifies)
{
    EnvParamVm vm;
    ScriptedConnectivity* source = nullptr;
    // The model owns the source through the unique_ptr, while the test keeps a plain pointer so it
    // can report on it.
    vm.setConnectivityFactory([&source] {
        auto made = std::make_unique<ScriptedConnectivity>();
        source = made.get();
        return made;
    });
    QList<std::function<void(bool)>> pending;
    vm.setProbe([&pending](std::function<void(bool)> answer) { pending.append(std::move(answer)); });
    QSignalSpy changed(&vm, &EnvParamVm::changed);

    vm.startLumbraListen();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(vm.netName(), u""_s);
    EXPECT_FALSE(vm.lumbraState());

    // A report sets the kind at once and starts a probe; changed waits for the probe's answer.
    source->report(NetKind::Wifi);
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(changed.count(), 0) << "the kind alone does not notify";
    EXPECT_EQ(vm.netName(), u"Wifi"_s);
    pending.takeFirst()(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(vm.lumbraState());
    EXPECT_TRUE(vm.lumbraEverReached());

    // Two quick changes: the answer that arrives last wins, and the gateway stays "ever reached".
    source->report(NetKind::Ethernet);
    source->report(NetKind::Vpn);
    ASSERT_EQ(pending.size(), 2);
    // The Vpn probe answers true first, then the Ethernet probe answers false. The state ends
    // false, while the name follows the last report.
    pending.takeLast()(true);
    pending.takeFirst()(false);
    EXPECT_EQ(vm.netName(), u"VPN"_s);
    EXPECT_FALSE(vm.lumbraState());
    EXPECT_TRUE(vm.lumbraEverReached());

    // After cancelling, no more probes start; one already under way still answers.
    source->report(NetKind::Mobile);
    // One probe is still pending when listening stops.
    ASSERT_EQ(pending.size(), 1);
    vm.cancelLumbraListen();
    EXPECT_FALSE(vm.isListening());
    changed.clear();
    pending.takeFirst()(true);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(vm.lumbraState());
}

// The intranet server's root on loopback, answering a settable status.
class IntranetRoot final
{
public:
    // The port is bound before the server thread starts, so base() is known once construction
    // ends. m_status is atomic because the handler reads it on the server thread while the test
    // sets it.
    IntranetRoot()
    {
        m_server.Get("/", [this](const httplib::Request&, httplib::Response& response) { response.status = m_status; });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // Starts serving only after the route and the bind. m_serving is declared after m_server,
        // so it is destroyed first.
        m_serving.emplace(m_server);
    }
    IntranetRoot(const IntranetRoot&) = delete;
    IntranetRoot& operator=(const IntranetRoot&) = delete;
    void setStatus(int status) { m_status = status; }
    QString base() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }

private:
    httplib::Server m_server;
    std::optional<test::ServerThread> m_serving;
    int m_port = 0;
    std::atomic<int> m_status{200};
};

// The default probe asks the tremsy host's root: status 200 counts as reached, while 204 does not.
TEST(EnvParamVmListening, TheDefaultProbeAsksTheIntranetServer)
{
    test::SettingsSandbox settings;
    IntranetRoot root;
    settings.set(EnvKeys::tremsyHost, root.base());
    EnvParamVm vm;
    ScriptedConnectivity* source = nullptr;
    vm.setConnectivityFactory([&source] {
        auto made = std::make_unique<ScriptedConnectivity>();
        source = made.get();
        return made;
    });
    QSignalSpy changed(&vm, &EnvParamVm::changed);
    vm.startLumbraListen();

    source->report(NetKind::Ethernet);
    // The wait is up to 10 s because the probe goes over real HTTP.
    ASSERT_TRUE(QTest::qWaitFor([&changed] { return changed.count() == 1; }, 10000));
    EXPECT_TRUE(vm.lumbraState());

    root.setStatus(204);
    source->report(NetKind::Wifi);
    ASSERT_TRUE(QTest::qWaitFor([&changed] { return changed.count() == 2; }, 10000));
    EXPECT_FALSE(vm.lumbraState());
    EXPECT_TRUE(vm.lumbraEverReached());
}

TEST(EnvParamVmListening, ThePlatformSourceReportsOnceAtStart)
{
    // Whatever backend the machine has (none in a container): one report arrives, so one probe runs.
    EnvParamVm vm;
    int probes = 0;
    // The probe counts calls and answers false at once. Waiting for at least one call shows that
    // the start-up report arrived and set a network name.
    vm.setProbe([&probes](std::function<void(bool)> answer) {
        ++probes;
        answer(false);
    });
    vm.startLumbraListen();
    ASSERT_TRUE(QTest::qWaitFor([&probes] { return probes >= 1; }, 5000));
    EXPECT_FALSE(vm.netName().isEmpty());
    // Listening is stopped before the model goes away.
    vm.cancelLumbraListen();
}

} // namespace
} // namespace velmora
