// Commands carried out by the process that holds the stores, over its local socket.
#include <QJsonObject>

#include "app/cli/cli_commands.h"
#include "models/ipc/control_channel.h"

namespace velmora::cli {

using namespace Qt::StringLiterals;

int runCancel(const QStringList& words, const QString& storeDirectory, CliOutput& out)
{
    const ParsedArgs args = parseCommand(u"cancel"_s, words);
    if (!args.error.isEmpty()) {
        return refuse(out, args.error);
    }
    const QString gitUrl = args.positionals.value(0);
    const QString branch = args.positionals.value(1);
    const QString none = u"该项目没有正在执行或排队的作业: %1 %2"_s.arg(gitUrl, branch);
    const Result<QJsonObject> answer = ControlChannel::request(
        storeDirectory, QJsonObject{{u"op"_s, u"cancel"_s}, {u"gitUrl"_s, gitUrl}, {u"branch"_s, branch}});
    if (!answer.ok()) {
        // Nobody runs a workshop on these stores, so nothing can be queued or running.
        return refuse(out, none);
    }
    if (!answer->value(u"ok"_s).toBool()) {
        return refuse(out, answer->value(u"error"_s).toString());
    }
    const QString outcome = answer->value(u"outcome"_s).toString();
    if (outcome == u"removedFromQueue"_s) {
        out.line(u"已从队列中移除: %1 %2"_s.arg(gitUrl, branch));
        return kExitOk;
    }
    if (outcome == u"cancellingRunning"_s) {
        out.line(u"已取消正在执行的作业: %1 %2"_s.arg(gitUrl, branch));
        return kExitOk;
    }
    return refuse(out, none);
}

} // namespace velmora::cli
