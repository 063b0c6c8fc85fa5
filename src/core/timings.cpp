/*
 * Keeps one program-wide Timings instance and lets a comma-separated text of name=milliseconds
 * pairs override its members. applyTimingOverrides edits a copy and writes it back only after
 * every pair has been accepted. The first bad pair is returned and nothing changes; an empty
 * result means success.
 */
#include "core/timings.h"

#include <QHash>
#include <QStringList>

namespace velmora {

Timings& timings()
{
    static Timings instance;
    return instance;
}

QString applyTimingOverrides(const QString& overrides)
{
    using Member = std::chrono::milliseconds Timings::*;
    // Maps each accepted name to a pointer to its member, so one assignment line can set whichever
    // member is named.
    static const QHash<QString, Member> members{
        {QStringLiteral("queuePollInterval"), &Timings::queuePollInterval},
        {QStringLiteral("failedRetryPause"), &Timings::failedRetryPause},
        {QStringLiteral("timedOutRetryPause"), &Timings::timedOutRetryPause},
        {QStringLiteral("stageLimitUnit"), &Timings::stageLimitUnit},
        {QStringLiteral("stageCounterTick"), &Timings::stageCounterTick},
        {QStringLiteral("pgyPollInterval"), &Timings::pgyPollInterval},
        {QStringLiteral("downloadRetryWait"), &Timings::downloadRetryWait},
        {QStringLiteral("toastDuration"), &Timings::toastDuration},
        {QStringLiteral("toastFade"), &Timings::toastFade},
        {QStringLiteral("versionCheckLimit"), &Timings::versionCheckLimit},
        {QStringLiteral("processStopGrace"), &Timings::processStopGrace},
        {QStringLiteral("peerAnswerLimit"), &Timings::peerAnswerLimit},
        {QStringLiteral("storeRetryInterval"), &Timings::storeRetryInterval},
    };
    Timings changed = timings();
    // "toastFade=200, toastDuration = 1500" sets both, since blanks around names and numbers are
    // trimmed. "toastFade=-1", "x=5" or "toastFade" is returned as given. A repeated name keeps
    // its last value, and empty pieces such as ",," are skipped.
    for (const QString& pair : overrides.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = pair.split(u'=');
        bool number = false;
        const qlonglong value = parts.size() == 2 ? parts.at(1).trimmed().toLongLong(&number) : 0;
        const auto member = members.constFind(parts.value(0).trimmed());
        if (parts.size() != 2 || !number || value < 0 || member == members.constEnd()) {
            return pair;
        }
        changed.*(*member) = std::chrono::milliseconds(value);
    }
    timings() = changed;
    return {};
}

} // namespace velmora
