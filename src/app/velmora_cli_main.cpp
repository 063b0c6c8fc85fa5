#include <QCoreApplication>
#include <QDir>

#include <QCoro/QCoroTask>

#include "app/cli/cli_args.h"
#include "app/cli/cli_commands.h"
#include "app/cli/cli_dispatch.h"
#include "app/cli/cli_jobs.h"
#include "app/cli/cli_remote.h"
#include "app/cli/cli_syntax.h"
#include "core/timings.h"
#include "services/zorbe/zorbe_client.h"
#include "store/box/box.h"
#include "store/env_config/env_config_operator.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/store_startup.h"

namespace {

using namespace Qt::StringLiterals;
using namespace velmora;
using namespace velmora::cli;

// Diagnostic lines are for developers; the command line shows them only when asked to.
void quietDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const bool verbose = qEnvironmentVariableIsSet("VELMORA_DEBUG");
    if (type == QtDebugMsg && !verbose) {
        return;
    }
    Q_UNUSED(context);
    fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

// Waits until every write the command started has reached the files.
void flushStores()
{
    for (const QString& name :
         {EnvConfigOperator::kBoxName, ProjectRecordOperator::kBoxName, EnvGroupOperator::kBoxName}) {
        if (Box* box = BoxStorage::box(name)) {
            QCoro::waitFor(box->flush());
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietDebug);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"velmora"_s);
    CliOutput out;

    // Tests shorten the product's fixed durations for the process they start.
    if (const QString overrides = qEnvironmentVariable("VELMORA_TIMINGS"); !overrides.isEmpty()) {
        if (const QString bad = applyTimingOverrides(overrides); !bad.isEmpty()) {
            out.errorLine(u"环境变量 VELMORA_TIMINGS 中的取值无效: %1"_s.arg(bad));
            return kExitUsage;
        }
    }

    const GlobalArgs global = parseGlobalArgs(QCoreApplication::arguments().mid(1));
    if (!global.error.isEmpty()) {
        out.errorLine(global.error);
        return kExitUsage;
    }
    const QString command = global.rest.value(0);
    const QStringList words = global.rest.mid(1);
    if (command.isEmpty() || command == u"--help" || command == u"-h" || command == u"help") {
        out.line(helpText(words.value(0)));
        return command.isEmpty() ? kExitUsage : kExitOk;
    }
    if (!isStoreCommand(command) && command != u"cancel") {
        out.errorLine(u"未知的命令: %1 (velmora-cli --help 查看用法)"_s.arg(command));
        return kExitUsage;
    }
    // Decided before the stores are opened, so help works while the window holds them.
    if (asksForHelp(command, words)) {
        out.line(helpText(command));
        return kExitOk;
    }

    const QString dataDir = global.dataDir.isEmpty() ? defaultStoreDirectory() : QDir(global.dataDir).absolutePath();
    // Carried out by the process that holds the stores; they stay closed here.
    if (command == u"cancel") {
        return runCancel(words, dataDir, out);
    }
    // The window, or a command line running a job, holds the stores: it carries the command out.
    if (const std::optional<int> code = runInHolder(dataDir, command, words, out)) {
        return *code;
    }
    const StoreStartupResult started = startStoresBlocking(dataDir);
    if (!started.ok()) {
        out.errorLine(started.reason);
        return kExitUsage;
    }
    ZorbeClient::loadCredentials();

    OwnWorkshopHost jobs;
    const int code = runStoreCommand(command, words, out, jobs);
    flushStores();
    return code;
}
