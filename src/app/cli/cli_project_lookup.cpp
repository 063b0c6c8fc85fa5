/*
 * Shared helpers for commands: parse words against a command's registered syntax, report a refusal
 * on standard error with the usage exit code, and resolve the project a command names.
 */
#include "app/cli/cli_commands.h"
#include "app/cli/cli_syntax.h"
#include "store/project_record/project_record_operator.h"

namespace velmora::cli {

using namespace Qt::StringLiterals;

int refuse(CliOutput& out, const QString& message)
{
    out.errorLine(message);
    return kExitUsage;
}

ParsedArgs parseCommand(const QString& key, const QStringList& words)
{
    const CommandSyntax* syntax = commandSyntax(key);
    Q_ASSERT(syntax);
    return parseArgs(words, syntax ? *syntax : CommandSyntax{});
}

// Looks the project up by git address and branch, the first two positionals; a parse error or an
// unknown project is refused before run is ever called.
int withProject(const QString& key, const QStringList& words, CliOutput& out, const ProjectCommand& run)
{
    const ParsedArgs args = parseCommand(key, words);
    if (!args.ok()) {
        return refuse(out, args.error);
    }
    const QString& gitUrl = args.positionals.at(0);
    const QString& branch = args.positionals.at(1);
    const ProjectRecordEntityPtr record = ProjectRecordOperator::find(gitUrl, branch);
    if (!record) {
        return refuse(out, u"找不到项目: %1 %2"_s.arg(gitUrl, branch));
    }
    return run(args, record);
}

} // namespace velmora::cli
