/*
 * Implements the environment page's model. Each setting getter reads the stored environment
 * configuration; each setter writes it back and emits changed(), and the object-storage setters
 * also reload the credentials before that. init fills the text boxes from the stored values and
 * binds each box, so that typing writes back. A connectivity subscription made by a factory, and
 * dropped again on cancel, updates the network label and colour and runs the reachability probe;
 * the probe's answer sets _lumbraState and emits changed().
 */
#include "models/env/env_param_vm.h"

#include <QPointer>
#include <array>
#include <optional>

#include "models/toast/toast_util.h"
#include "services/net/net_util.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"
#include "store/env_group/env_group_operator.h"

namespace velmora {

namespace {

// The setting names the page and the tool cards use, with their settings keys.
std::optional<QString> keyForName(const QString& name)
{
    // Names outside this table give nullopt: setEnv then does nothing, and judgeEnv and isEnvEmpty
    // return false.
    static const std::array<std::pair<QString, QString>, 6> kNames{{
        {QStringLiteral("git"), EnvKeys::envGitKey},
        {QStringLiteral("flutter"), EnvKeys::envFlutterKey},
        {QStringLiteral("adb"), EnvKeys::envAdbKey},
        {QStringLiteral("android"), EnvKeys::envAndroidKey},
        {QStringLiteral("java"), EnvKeys::envJavaKey},
        {QStringLiteral("workSpaceRoot"), EnvKeys::envWorkspaceRootKey},
    }};
    for (const auto& [known, key] : kNames) {
        if (known == name) {
            return key;
        }
    }
    return std::nullopt;
}

QString read(const QString& key)
{
    return EnvConfigOperator::searchEnvValue(key);
}

} // namespace

// Each kind maps to a label and a colour value; Other, and any value outside the switch, fall
// through to the "其他" look after it.
NetLook netLookFor(NetKind kind)
{
    switch (kind) {
    case NetKind::Bluetooth:
        return {QStringLiteral("蓝牙"), 0xFF0078D4};
    case NetKind::Wifi:
        return {QStringLiteral("Wifi"), 0xFFF7630C};
    case NetKind::Ethernet:
        return {QStringLiteral("以太网"), 0xFF107C10};
    case NetKind::Mobile:
        return {QStringLiteral("手机网络"), 0xFF00B294};
    case NetKind::None:
        return {QStringLiteral("无网络"), 0xFFE81123};
    case NetKind::Vpn:
        return {QStringLiteral("VPN"), 0xFFB4009E};
    case NetKind::Other:
        break;
    }
    return {QStringLiteral("其他"), 0xFFF7630C};
}

EnvParamVm::EnvParamVm(QObject* parent)
    : QObject(parent), _pgyApiKeyController(new TextHolder(this)), _zorbeEndPointController(new TextHolder(this)),
      _zorbeAccessKeyController(new TextHolder(this)), _zorbeSecretKeyController(new TextHolder(this)),
      _zorbeBucketNameController(new TextHolder(this)), _maxPeriodOptions{QStringLiteral("10"), QStringLiteral("20"),
                                                                          QStringLiteral("30"), QStringLiteral("40")},
      _maxRetryOptions{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                       QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")},
      m_pgyApiHostController(new TextHolder(this)), m_pgyWebHostController(new TextHolder(this)),
      m_tremsyHostController(new TextHolder(this)), m_connectivityFactory(&makePlatformConnectivitySource),
      m_probe([](std::function<void(bool)> answer) { NetUtil::getInstance().checkTremsy(std::move(answer)); })
{
    // Only "android" has a guide text here.
    _envGuideMap.insert(
        QStringLiteral("android"),
        QStringLiteral("请在系统环境变量中插入 ANDROID_HOME变量，值为 SDK根路径，形如：D:\\...\\Android\\SDK"));
}

EnvParamVm::~EnvParamVm() = default;

void EnvParamVm::writeSetting(const QString& key, const QString& value)
{
    EnvConfigOperator::insertOrUpdate(key, value);
    Q_EMIT changed();
}

void EnvParamVm::writeZorbeSetting(const QString& key, const QString& value)
{
    EnvConfigOperator::insertOrUpdate(key, value);
    // The credentials are reloaded before changed(), so listeners of changed() run after the
    // reload.
    zorbeInit();
    Q_EMIT changed();
}

// clang-format off
QString EnvParamVm::gitRoot() const { return read(EnvKeys::envGitKey); }
void EnvParamVm::gitRoot(const QString& value) { writeSetting(EnvKeys::envGitKey, value); }
QString EnvParamVm::flutterRoot() const { return read(EnvKeys::envFlutterKey); }
void EnvParamVm::flutterRoot(const QString& value) { writeSetting(EnvKeys::envFlutterKey, value); }
QString EnvParamVm::adbRoot() const { return read(EnvKeys::envAdbKey); }
void EnvParamVm::adbRoot(const QString& value) { writeSetting(EnvKeys::envAdbKey, value); }
QString EnvParamVm::javaRoot() const { return read(EnvKeys::envJavaKey); }
void EnvParamVm::javaRoot(const QString& value) { writeSetting(EnvKeys::envJavaKey, value); }
QString EnvParamVm::androidSdkRoot() const { return read(EnvKeys::envAndroidKey); }
void EnvParamVm::androidSdkRoot(const QString& value) { writeSetting(EnvKeys::envAndroidKey, value); }
QString EnvParamVm::workSpaceRoot() const { return read(EnvKeys::envWorkspaceRootKey); }
void EnvParamVm::workSpaceRoot(const QString& value) { writeSetting(EnvKeys::envWorkspaceRootKey, value); }
QString EnvParamVm::pgyApiKey() const { return read(EnvKeys::pgyApiKey); }
void EnvParamVm::pgyApiKey(const QString& value) { writeSetting(EnvKeys::pgyApiKey, value); }
QString EnvParamVm::zorbeAccessKey() const { return read(EnvKeys::zorbeAccessKey); }
void EnvParamVm::zorbeAccessKey(const QString& value) { writeZorbeSetting(EnvKeys::zorbeAccessKey, value); }
QString EnvParamVm::zorbeSecretKey() const { return read(EnvKeys::zorbeSecretKey); }
void EnvParamVm::zorbeSecretKey(const QString& value) { writeZorbeSetting(EnvKeys::zorbeSecretKey, value); }
QString EnvParamVm::zorbeEndPoint() const { return read(EnvKeys::zorbeEndPoint); }
void EnvParamVm::zorbeEndPoint(const QString& value) { writeZorbeSetting(EnvKeys::zorbeEndPoint, value); }
QString EnvParamVm::zorbeBucketName() const { return read(EnvKeys::zorbeBucketName); }
void EnvParamVm::zorbeBucketName(const QString& value) { writeZorbeSetting(EnvKeys::zorbeBucketName, value); }
QString EnvParamVm::stageTaskExecuteMaxRetryTimes() const { return read(EnvKeys::stageTaskExecuteMaxRetryTimes); }
void EnvParamVm::stageTaskExecuteMaxRetryTimes(const QString& value) { writeSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, value); }
QString EnvParamVm::stageTaskExecuteMaxPeriod() const { return read(EnvKeys::stageTaskExecuteMaxPeriod); }
void EnvParamVm::stageTaskExecuteMaxPeriod(const QString& value) { writeSetting(EnvKeys::stageTaskExecuteMaxPeriod, value); }
QString EnvParamVm::pgyApiHost() const { return read(EnvKeys::pgyApiHost); }
void EnvParamVm::pgyApiHost(const QString& value) { writeSetting(EnvKeys::pgyApiHost, value); }
QString EnvParamVm::pgyWebHost() const { return read(EnvKeys::pgyWebHost); }
void EnvParamVm::pgyWebHost(const QString& value) { writeSetting(EnvKeys::pgyWebHost, value); }
QString EnvParamVm::tremsyHost() const { return read(EnvKeys::tremsyHost); }
// clang-format on

void EnvParamVm::tremsyHost(const QString& value)
{
    writeSetting(EnvKeys::tremsyHost, value);
    // A new host is probed at once, so the reachability state follows the host and does not wait
    // for the next network change.
    runProbe();
}

void EnvParamVm::init()
{
    // Every box follows the same read-then-bind step; calling init again rebinds each box,
    // replacing its earlier connection.
    initTextController(*_pgyApiKeyController, &EnvParamVm::pgyApiKey, &EnvParamVm::pgyApiKey);
    initTextController(*_zorbeEndPointController, &EnvParamVm::zorbeEndPoint, &EnvParamVm::zorbeEndPoint);
    initTextController(*_zorbeAccessKeyController, &EnvParamVm::zorbeAccessKey, &EnvParamVm::zorbeAccessKey);
    initTextController(*_zorbeSecretKeyController, &EnvParamVm::zorbeSecretKey, &EnvParamVm::zorbeSecretKey);
    initTextController(*_zorbeBucketNameController, &EnvParamVm::zorbeBucketName, &EnvParamVm::zorbeBucketName);
    initTextController(*m_pgyApiHostController, &EnvParamVm::pgyApiHost, &EnvParamVm::pgyApiHost);
    initTextController(*m_pgyWebHostController, &EnvParamVm::pgyWebHost, &EnvParamVm::pgyWebHost);
    initTextController(*m_tremsyHostController, &EnvParamVm::tremsyHost, &EnvParamVm::tremsyHost);
    Q_EMIT changed();
}

void EnvParamVm::initTextController(TextHolder& holder, Reader readValue, Writer writeValue)
{
    // Unbind before filling, so that filling never writes back.
    if (const auto it = m_bindings.constFind(&holder); it != m_bindings.cend()) {
        // Dropping the earlier connection also keeps a box from storing twice per edit after a
        // repeated init.
        disconnect(it.value());
    }
    holder.setText((this->*readValue)());
    // Every text change is stored, the emptied box included: otherwise a removed key would come back.
    m_bindings.insert(&holder, connect(&holder, &TextHolder::textChanged, this,
                                       [this, writeValue](const QString& text) { (this->*writeValue)(text); }));
}

void EnvParamVm::zorbeInit()
{
    ZorbeClient::loadCredentials();
}

void EnvParamVm::setEnv(const QString& name, const QString& path)
{
    const std::optional<QString> key = keyForName(name);
    // An unknown name, or a path equal to the stored one, neither writes nor shows the toast.
    if (!key || read(*key) == path) {
        return;
    }
    writeSetting(*key, path);
    ToastUtil::showPrettyToast(QStringLiteral("默认 ") + name + QStringLiteral(" 环境已设置为:") + path);
}

bool EnvParamVm::judgeEnv(const QString& name, const QString& path) const
{
    const std::optional<QString> key = keyForName(name);
    return key && read(*key) == path;
}

bool EnvParamVm::isEnvEmpty(const QString& name) const
{
    const std::optional<QString> key = keyForName(name);
    // An unknown name gives false here, so it is never reported as an empty setting.
    return key && read(*key).isEmpty();
}

QString EnvParamVm::isAndroidEnvOk() const
{
    // The first missing setting wins, checked in the order workspace, SDK, pgy key; the empty text
    // means all three are set.
    if (workSpaceRoot().isEmpty()) {
        return QStringLiteral("工作空间未设置");
    }
    if (androidSdkRoot().isEmpty()) {
        return QStringLiteral("安卓SDK未设置");
    }
    if (pgyApiKey().isEmpty()) {
        return QStringLiteral("pgy未设置");
    }
    return {};
}

void EnvParamVm::clearEnvGroupBox()
{
    // The callback holds a QPointer, so a model destroyed before the clear completes emits
    // nothing; the count the clear passes on is not used.
    EnvGroupOperator::clear().then([self = QPointer<EnvParamVm>(this)](int) {
        if (self != nullptr) {
            Q_EMIT self->changed();
        }
    });
}

void EnvParamVm::startLumbraListen()
{
    // A second start while subscribed keeps the existing source, so notifications are not doubled.
    if (connectivitySubscription != nullptr) {
        return;
    }
    connectivitySubscription = m_connectivityFactory();
    // Deleting the source also ends this connection, because Qt drops the connections of a
    // destroyed sender.
    connect(connectivitySubscription.get(), &ConnectivitySource::networkChanged, this, &EnvParamVm::onNetworkChanged);
}

void EnvParamVm::cancelLumbraListen()
{
    // Resetting destroys the source, which stops its notifications; with no subscription this does
    // nothing.
    connectivitySubscription.reset();
}

void EnvParamVm::setNetState(NetKind kind)
{
    const NetLook look = netLookFor(kind);
    _netName = look.name;
    _netColor = look.color;
}

void EnvParamVm::onNetworkChanged(NetKind kind)
{
    // The label and colour are set before the probe, so they are already current when the probe's
    // answer emits changed().
    setNetState(kind);
    runProbe();
}

void EnvParamVm::runProbe()
{
    // Without a probe, network changes update only the label and colour.
    if (!m_probe) {
        return;
    }
    // The model may go before a slow probe answers; the answer is then dropped.
    m_probe([self = QPointer<EnvParamVm>(this)](bool reached) {
        if (self == nullptr) {
            return;
        }
        self->_lumbraState = reached;
        if (reached) {
            // _lumbraEverReached only ever turns true; a later failed probe clears _lumbraState
            // alone.
            self->_lumbraEverReached = true;
        }
        Q_EMIT self->changed();
    });
}

} // namespace velmora
