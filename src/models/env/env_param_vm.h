#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "models/env/connectivity_source.h"
#include "models/env/text_holder.h"

namespace velmora {

// A colour as 0xAARRGGBB; the widgets turn it into their own colour type.
using Argb = std::uint32_t;

// What the title bar shows for a network kind.
struct NetLook
{
    QString name;
    Argb color = 0;
};
NetLook netLookFor(NetKind kind);

// The application-wide environment settings model. It is the only writer of the environment settings
// (tool defaults, workspace, Android SDK root, upload credentials, stage limits); the accessors go to
// the settings store every time, so the model keeps no copy of them. It also holds the network state
// of the title bar. Emits changed() after every change it makes. Main thread only; lives until the
// process ends.
class EnvParamVm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvParamVm)

public:
    // Probes the intranet once and calls back with the answer (later, on the main thread).
    using Probe = std::function<void(std::function<void(bool)>)>;
    using ConnectivityFactory = std::function<std::unique_ptr<ConnectivitySource>()>;
    using Reader = QString (EnvParamVm::*)() const;
    using Writer = void (EnvParamVm::*)(const QString&);

    // No store access here: everything is read when asked for.
    explicit EnvParamVm(QObject* parent = nullptr);
    ~EnvParamVm() override;

    // Guide texts for unset settings, by setting name.
    const QMap<QString, QString>& envGuideMap() const { return _envGuideMap; }
    TextHolder& pgyApiKeyController() { return *_pgyApiKeyController; }
    TextHolder& zorbeEndPointController() { return *_zorbeEndPointController; }
    TextHolder& zorbeAccessKeyController() { return *_zorbeAccessKeyController; }
    TextHolder& zorbeSecretKeyController() { return *_zorbeSecretKeyController; }
    TextHolder& zorbeBucketNameController() { return *_zorbeBucketNameController; }
    // The boxes of the service addresses ("pgyApiHost", "pgyWebHost", "tremsyHost").
    TextHolder& pgyApiHostController() { return *m_pgyApiHostController; }
    TextHolder& pgyWebHostController() { return *m_pgyWebHostController; }
    TextHolder& tremsyHostController() { return *m_tremsyHostController; }
    const QStringList& maxPeriodOptions() const { return _maxPeriodOptions; }
    const QStringList& maxRetryOptions() const { return _maxRetryOptions; }

    // Network state: the latest probe answer, the current kind's name and badge colour, and whether
    // any probe has ever succeeded (never reset).
    bool lumbraState() const { return _lumbraState; }
    QString netName() const { return _netName; }
    Argb netColor() const { return _netColor; }
    bool lumbraEverReached() const { return _lumbraEverReached; }

    // Setting accessors: reading gives the stored value or the empty text; writing stores the value as
    // given and notifies (the four object storage ones refresh the upload credentials first).
    QString gitRoot() const;
    void gitRoot(const QString& value);
    QString flutterRoot() const;
    void flutterRoot(const QString& value);
    QString adbRoot() const;
    void adbRoot(const QString& value);
    QString javaRoot() const;
    void javaRoot(const QString& value);
    QString androidSdkRoot() const;
    void androidSdkRoot(const QString& value);
    QString workSpaceRoot() const;
    void workSpaceRoot(const QString& value);
    QString pgyApiKey() const;
    void pgyApiKey(const QString& value);
    QString zorbeAccessKey() const;
    void zorbeAccessKey(const QString& value);
    QString zorbeSecretKey() const;
    void zorbeSecretKey(const QString& value);
    QString zorbeEndPoint() const;
    void zorbeEndPoint(const QString& value);
    QString zorbeBucketName() const;
    void zorbeBucketName(const QString& value);
    QString stageTaskExecuteMaxRetryTimes() const;
    void stageTaskExecuteMaxRetryTimes(const QString& value);
    QString stageTaskExecuteMaxPeriod() const;
    void stageTaskExecuteMaxPeriod(const QString& value);
    // Service addresses; an empty value means the default server (no probe for the intranet host).
    QString pgyApiHost() const;
    void pgyApiHost(const QString& value);
    QString pgyWebHost() const;
    void pgyWebHost(const QString& value);
    QString tremsyHost() const;
    // Also probes the new host at once, so the gateway badge follows the change.
    void tremsyHost(const QString& value);

    // Fills the five credential boxes and the three service address boxes from the store and binds
    // them to it, then notifies once.
    // Filling writes nothing; afterwards every change of a box's text is stored, the empty text too,
    // so a user can remove a stored key. Calling it again refills the boxes and keeps one binding.
    void init();
    // Fills `holder` from `read`, then stores each later change of its text through `write`.
    void initTextController(TextHolder& holder, Reader read, Writer write);
    // Copies the four object storage settings into the process-wide upload credentials.
    void zorbeInit();

    // Makes `path` the stored default of the named tool or folder ("git", "flutter", "adb", "java",
    // "android", "workSpaceRoot") and announces it with a toast; nothing happens when it already is,
    // or for any other name.
    void setEnv(const QString& name, const QString& path);
    // Whether the named setting's stored value is exactly `path`; false for an unknown name.
    bool judgeEnv(const QString& name, const QString& path) const;
    // Whether the named setting is unset or empty; false for an unknown name.
    bool isEnvEmpty(const QString& name) const;
    // The first missing prerequisite of packaging, or the empty text when nothing is missing.
    QString isAndroidEnvOk() const;
    // Removes every record of the tool group store, then notifies.
    void clearEnvGroupBox();

    // Subscribes to connectivity notifications; each one sets the network kind and starts one probe
    // whose answer sets the reachability state and notifies. A second call keeps the one subscription.
    void startLumbraListen();
    // Ends the subscription; probes under way still answer.
    void cancelLumbraListen();
    bool isListening() const { return connectivitySubscription != nullptr; }
    // Sets the network name and colour from `kind`; does not notify.
    void setNetState(NetKind kind);

    // Where notifications and probe answers come from. The defaults watch the platform and probe the
    // intranet host of the settings; tests and other front ends replace them before listening starts.
    void setConnectivityFactory(ConnectivityFactory factory) { m_connectivityFactory = std::move(factory); }
    void setProbe(Probe probe) { m_probe = std::move(probe); }

Q_SIGNALS:
    void changed();

private:
    void writeSetting(const QString& key, const QString& value);
    void writeZorbeSetting(const QString& key, const QString& value);
    void onNetworkChanged(NetKind kind);
    void runProbe();

    QMap<QString, QString> _envGuideMap;
    TextHolder* _pgyApiKeyController;
    TextHolder* _zorbeEndPointController;
    TextHolder* _zorbeAccessKeyController;
    TextHolder* _zorbeSecretKeyController;
    TextHolder* _zorbeBucketNameController;
    QStringList _maxPeriodOptions;
    QStringList _maxRetryOptions;
    bool _lumbraState = false;
    QString _netName;
    Argb _netColor = 0xFF00B294;
    bool _lumbraEverReached = false;
    std::unique_ptr<ConnectivitySource> connectivitySubscription;

    TextHolder* m_pgyApiHostController;
    TextHolder* m_pgyWebHostController;
    TextHolder* m_tremsyHostController;
    QMap<const TextHolder*, QMetaObject::Connection> m_bindings;
    ConnectivityFactory m_connectivityFactory;
    Probe m_probe;
};

} // namespace velmora
