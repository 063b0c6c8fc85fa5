#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

// The answer of one "<tool> --version" run.
struct VersionCheckResult
{
    enum class Kind
    {
        Answered,   // the program ended; text is its output (both streams), trimmed, maybe empty
        NoAnswer,   // it had not ended within the limit and was stopped; text is "无响应"
        NotStarted, // it could not be started; text names the program and the cause
    };
    Kind kind = Kind::Answered;
    QString text;
};

// The text a check shows when its program did not end in time.
inline const QString kNoAnswerText = QStringLiteral("无响应");

// Runs the tool with "--version" in the neutral working folder and calls `done` once, on the main
// thread, with its answer; never when `context` has gone by then. Returns at once. A program still
// running after timings().versionCheckLimit is answered as "无响应" and its whole process tree is
// ended (core's ProcessTree), so a hanging tool leaves nothing running. These checks are not in the
// command runner's registry: stopping a job's commands does not stop them, and they stop themselves.
void startVersionCheck(const QString& toolPath, QObject* context, std::function<void(VersionCheckResult)> done);

} // namespace velmora
