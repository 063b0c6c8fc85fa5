/*
 * Routes a command name to its runner through two static tables. Job commands also get the JobHost
 * that runs their job, while store commands get only the output. Any name found in neither table
 * is refused with exit code 2.
 */
#include "app/cli/cli_dispatch.h"

#include <QHash>

#include "app/cli/cli_commands.h"
#include "app/cli/cli_install.h"

namespace velmora::cli {

using namespace Qt::StringLiterals;

namespace {

using StoreRunner = int (*)(const QStringList&, CliOutput&);
using JobRunner = int (*)(const QStringList&, CliOutput&, JobHost&);

const QHash<QString, StoreRunner>& storeRunners()
{
    // This function-local static is built once, on the first call, and shared by both
    // isStoreCommand and runStoreCommand.
    static const QHash<QString, StoreRunner> runners{
        {u"settings"_s, &runSettings}, {u"project"_s, &runProject}, {u"history"_s, &runHistory},
        {u"recent"_s, &runRecent},     {u"install"_s, &runInstall},
    };
    return runners;
}

const QHash<QString, JobRunner>& jobRunners()
{
    static const QHash<QString, JobRunner> runners{
        {u"activate"_s, &runActivate}, {u"package"_s, &runPackage}, {u"upload"_s, &runUpload}};
    return runners;
}

} // namespace

bool isStoreCommand(const QString& command)
{
    return storeRunners().contains(command) || jobRunners().contains(command);
}

int runStoreCommand(const QString& command, const QStringList& words, CliOutput& out, JobHost& jobs)
{
    // The job table is searched first, and the name goes to the store table only if it is not
    // found there.
    if (const auto job = jobRunners().constFind(command); job != jobRunners().constEnd()) {
        return (*job)(words, out, jobs);
    }
    if (const auto store = storeRunners().constFind(command); store != storeRunners().constEnd()) {
        return (*store)(words, out);
    }
    // The message points the user to --help and returns kExitUsage through refuse.
    return refuse(out, u"未知的命令: %1 (velmora-cli --help 查看用法)"_s.arg(command));
}

} // namespace velmora::cli
