/*
 * Finds and tracks the installs of one tool. startSearch launches the system search as a detached
 * coroutine, and each piece of its output is split into install lines. Each install line goes
 * through saveEnvPath, which rewrites the tool's group record in the store, resets that path's
 * Check and rebuilds m_candidates from the record. Rebuilding starts a version check for every
 * shown path whose check has not started. m_checks, keyed by path, is the state shared by saves
 * and version answers; its generation counter lets a save discard an answer that is still on its
 * way.
 */
#include "models/env/env_tool_group.h"

#include <QPointer>
#include <algorithm>

#include "core/command_util.h"
#include "core/text_util.h"
#include "models/env/install_search.h"
#include "models/env/version_check.h"
#include "models/toast/toast_util.h"
#include "store/env_group/env_group_operator.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Gives the first non-null entry whose envPath equals path, or null when the group, its list or a
// match is missing.
EnvCheckResultEntityPtr entryFor(const EnvGroupEntityPtr& group, const QString& path)
{
    if (!group || !group->envCheckResultList) {
        return nullptr;
    }
    for (const EnvCheckResultEntityPtr& entry : *group->envCheckResultList) {
        if (entry && entry->envPath == path) {
            return entry;
        }
    }
    return nullptr;
}

} // namespace

EnvToolGroup::EnvToolGroup(QString toolName, QString toolDesc, QString downloadUrl, QObject* parent)
    : QObject(parent), m_toolName(std::move(toolName)), m_toolDesc(std::move(toolDesc)),
      m_downloadUrl(std::move(downloadUrl))
{}

void EnvToolGroup::startSearch()
{
    // The search runs once per object; a later call returns at once, even after the search has
    // ended.
    if (m_searchStarted) {
        return;
    }
    m_searchStarted = true;
    m_searching = true;
    Q_EMIT searchingChanged();
    // Detached: it ends on the event loop; the pieces arrive through the callback.
    _doWhereAction();
}

QCoro::Task<> EnvToolGroup::_doWhereAction()
{
    // The callback and the code after co_await check this pointer, so a group destroyed while the
    // command runs is never touched.
    const QPointer<EnvToolGroup> self(this);
    const OutputCallback onPiece = [self](const QString& piece) {
        if (self != nullptr) {
            self->onWherePiece(piece);
        }
    };
    const QString name = m_toolName;
    co_await CommandUtil::getInstance().whereCmd(onPiece, name);
    if (self == nullptr) {
        co_return;
    }
    // The extra search is given the paths listed so far, so it can skip installs already found.
    if (m_extraInstalls) {
        for (const QString& path : m_extraInstalls(m_candidates)) {
            saveEnvPath(path);
        }
    }
    // Still true here only when onWherePiece never ran.
    if (m_searching) {
        // A search that printed nothing at all.
        m_searching = false;
        Q_EMIT searchingChanged();
    }
}

void EnvToolGroup::onWherePiece(const QString& piece)
{
    // The first piece of output ends the searching state, though the command may still be running.
    if (m_searching) {
        m_searching = false;
        Q_EMIT searchingChanged();
    }
    for (const QString& line : InstallSearch::installLines(piece)) {
        saveEnvPath(line);
    }
}

void EnvToolGroup::saveEnvPath(const QString& path)
{
    if (!InstallSearch::isInstall(path)) {
        return;
    }
    // A tool with no record yet gets a new, empty group.
    EnvGroupEntityPtr group = EnvGroupOperator::find(m_toolName);
    if (!group) {
        group = std::make_shared<EnvGroupEntity>(m_toolName);
    }
    QList<EnvCheckResultEntityPtr> entries = group->envCheckResultList.value_or(QList<EnvCheckResultEntityPtr>());
    // Drops the old entry of this path, along with any null entries, and appends a fresh one
    // without a version. A path that is saved again therefore moves to the end: saving a into [a,
    // b] gives [b, a].
    entries.removeIf([&path](const EnvCheckResultEntityPtr& entry) { return !entry || entry->envPath == path; });
    entries.append(std::make_shared<EnvCheckResultEntity>(path, path));
    group->envCheckResultList = entries;
    EnvGroupOperator::insertOrUpdate(group);

    // Saved again: its version is asked again, and an answer still on its way is not shown.
    Check& check = m_checks[path];
    check.text.clear();
    check.running = false;
    check.started = false;
    // A running check captured the old number, so its answer is ignored; started = false makes
    // reloadCandidates check the path again.
    ++check.generation;
    Q_EMIT checkChanged(path);
    reloadCandidates();
}

void EnvToolGroup::reloadCandidates()
{
    // Always rebuilt from the store; a duplicated path keeps its first position.
    m_candidates.clear();
    const EnvGroupEntityPtr group = EnvGroupOperator::find(m_toolName);
    if (group && group->envCheckResultList) {
        for (const EnvCheckResultEntityPtr& entry : *group->envCheckResultList) {
            if (entry && !m_candidates.contains(entry->envPath)) {
                m_candidates.append(entry->envPath);
            }
        }
    }
    Q_EMIT candidatesChanged();
    const QStringList shown = m_candidates;
    for (const QString& path : shown) {
        // value() on an absent key yields a default Check, so a path never seen counts as not
        // started.
        if (!m_checks.value(path).started) {
            _envTestCheck(path);
        }
    }
}

void EnvToolGroup::_envTestCheck(const QString& path)
{
    const EnvCheckResultEntityPtr entry = entryFor(EnvGroupOperator::find(m_toolName), path);
    if (!entry) {
        return;
    }
    Check& check = m_checks[path];
    check.started = true;
    // A stored non-empty result is reused without running the program; an empty one counts as
    // unknown.
    if (entry->envCheckResult && !entry->envCheckResult->isEmpty()) {
        check.text = *entry->envCheckResult;
        Q_EMIT checkChanged(path);
        return;
    }
    check.running = true;
    const int generation = check.generation;
    startVersionCheck(path, this, [this, path, generation](const VersionCheckResult& result) {
        const auto it = m_checks.find(path);
        // Ignored when the path was saved again after this check began, or when it has no Check.
        if (it == m_checks.end() || it->generation != generation) {
            return;
        }
        it->running = false;
        switch (result.kind) {
        case VersionCheckResult::Kind::Answered:
        case VersionCheckResult::Kind::NotStarted:
            if (result.text.isEmpty()) {
                // Ended without a word: nothing to keep, but nothing is running any more either.
                it->text = u"无输出"_s;
            } else {
                it->text = result.text;
                // Only non-empty output is written to the record, so an empty answer is asked
                // again on the next run.
                storeCheck(path, result.text);
            }
            break;
        case VersionCheckResult::Kind::NoAnswer:
            // Not stored: the next run of the program asks again.
            it->text = result.text;
            break;
        }
        Q_EMIT checkChanged(path);
    });
}

// Reads the record again, since it may have changed while the check ran. Does nothing once the
// path has left the record. envName becomes the first line of the output.
void EnvToolGroup::storeCheck(const QString& path, const QString& text)
{
    const EnvGroupEntityPtr group = EnvGroupOperator::find(m_toolName);
    const EnvCheckResultEntityPtr entry = entryFor(group, path);
    if (!entry) {
        return;
    }
    entry->envCheckResult = text;
    entry->envName = getFirstLine(text);
    EnvGroupOperator::insertOrUpdate(group);
}

QString EnvToolGroup::wrongNameText() const
{
    return u"只能选择 "_s + m_toolName + u".exe 或者 "_s + m_toolName + u".bat"_s;
}

EnvToolGroup::ManualAdd EnvToolGroup::manualAdd(const QString& path)
{
    // The name test comes first, so a path without the tool's name gets WrongName even when it is
    // no install.
    if (path.isEmpty() || !path.contains(m_toolName)) {
        ToastUtil::showPrettyToast(wrongNameText());
        return ManualAdd::WrongName;
    }
    if (!InstallSearch::isInstall(path)) {
        ToastUtil::showPrettyToast(path + u" 不是可以运行的程序文件，未添加"_s, false);
        return ManualAdd::NotAnInstall;
    }
    // Is not made the default; saveEnvPath repeats the install test, which passes here.
    saveEnvPath(path);
    return ManualAdd::Added;
}

} // namespace velmora
