#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

namespace velmora {

// The installs of one command-line tool ("java", "git", "adb", "flutter"): what the tool card of the
// environment page shows, without the widgets. It finds the installs once, keeps them in the tool's
// group record of the tool group store (each save moves a path to the end and forgets its version),
// checks the version of every install it shows, and adds installs the user picks by hand. Making an
// install the default is EnvParamVm::setEnv with toolName(). Main thread only.
//
// Signals: candidatesChanged after the list was rebuilt from the store; searchingChanged when the
// search starts and when its first output arrives; checkChanged(path) when that install's version
// text changed.
class EnvToolGroup final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvToolGroup)

public:
    // Gives more installs after the search of the search path; for java, the JDKs outside PATH.
    using ExtraInstalls = std::function<QStringList(const QStringList& found)>;

    EnvToolGroup(QString toolName, QString toolDesc, QString downloadUrl = {}, QObject* parent = nullptr);

    const QString& toolName() const { return m_toolName; }
    const QString& toolDesc() const { return m_toolDesc; }
    const QString& downloadUrl() const { return m_downloadUrl; }
    // The install paths shown, in the order of the group record.
    const QStringList& candidates() const { return m_candidates; }
    bool searching() const { return m_searching; }
    bool searchStarted() const { return m_searchStarted; }
    // The version text of a shown install: empty while its check runs (or its program printed
    // nothing), the output once answered, "无响应" when it did not answer in time.
    QString checkText(const QString& path) const { return m_checks.value(path).text; }
    bool checkRunning(const QString& path) const { return m_checks.value(path).running; }

    // Searches the installs, the first time only: the system's search of PATH, then the extra
    // installs. Returns at once; the list fills as output arrives.
    void startSearch();
    // Adds the path to the group record, or moves it to the end with its version forgotten, then
    // rebuilds the list and checks the versions it does not know. Paths that are no install are
    // dropped without a word.
    void saveEnvPath(const QString& path);

    enum class ManualAdd
    {
        Added,
        WrongName,    // the path does not contain toolName(): "只能选择 …" toast
        NotAnInstall, // a folder, a dangling link, a file that cannot run: toast naming the path
    };
    // A path the user picked by hand; adds it (not as the default) or refuses it with a toast.
    ManualAdd manualAdd(const QString& path);
    // The refusal of a picked path that does not contain the tool's name.
    QString wrongNameText() const;

    void setExtraInstalls(ExtraInstalls extra) { m_extraInstalls = std::move(extra); }

Q_SIGNALS:
    void candidatesChanged();
    void searchingChanged();
    void checkChanged(const QString& path);

private:
    struct Check
    {
        QString text;
        bool running = false;
        bool started = false;
        int generation = 0;
    };

    QCoro::Task<> _doWhereAction();
    void onWherePiece(const QString& piece);
    void reloadCandidates();
    void _envTestCheck(const QString& path);
    void storeCheck(const QString& path, const QString& text);

    QString m_toolName;
    QString m_toolDesc;
    QString m_downloadUrl;
    QStringList m_candidates;
    bool m_searching = false;
    bool m_searchStarted = false;
    QHash<QString, Check> m_checks;
    ExtraInstalls m_extraInstalls;
};

} // namespace velmora
