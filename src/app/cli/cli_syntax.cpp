/*
 * Keeps the syntax of every command in one static table, keyed by the command or by "command
 * sub-command", and uses it to tell whether a command's words ask for help. asksForHelp builds the
 * key, drops the sub-command word and lets parseArgs judge the rest, so the help check reads
 * options exactly as the commands do.
 */
#include "app/cli/cli_syntax.h"

#include <QHash>

namespace velmora::cli {

using namespace Qt::StringLiterals;

const CommandSyntax* commandSyntax(const QString& key)
{
    // Commands on one project take its URL and branch as their two positional words.
    static const QHash<QString, CommandSyntax> syntaxes{
        {u"settings list"_s, {{}, {u"reveal"_s}, 0, 0}},
        {u"settings get"_s, {{}, {u"reveal"_s}, 1, 1}},
        {u"settings set"_s, {{}, {}, 2, 2}},
        {u"project add"_s, {{u"git"_s, u"branch"_s, u"name"_s, u"desc"_s}, {}, 0, 0}},
        {u"project list"_s, {{}, {u"json"_s}, 0, 0}},
        {u"project show"_s, {{}, {u"json"_s}, 2, 2}},
        {u"project edit"_s, {{u"name"_s, u"desc"_s}, {}, 2, 2}},
        {u"project reset"_s, {{}, {}, 2, 2}},
        {u"project remove"_s, {{}, {}, 2, 2}},
        {u"activate"_s, {{u"jdk"_s}, {}, 2, 2}},
        {u"package"_s, {{u"task"_s, u"platform"_s, u"apk-location"_s, u"merge"_s, u"log"_s, u"jdk"_s}, {}, 2, 2}},
        {u"upload"_s, {{u"apk"_s, u"platform"_s}, {}, 2, 2}},
        {u"history"_s, {{u"limit"_s, u"log"_s}, {u"json"_s, u"mark-read"_s}, 2, 2}},
        {u"recent"_s, {{u"limit"_s}, {u"json"_s, u"mark-read"_s}, 0, 0}},
        {u"cancel"_s, {{}, {}, 2, 2}},
        {u"install"_s, {{u"serial"_s}, {}, 2, 2}},
    };
    // The table is built once and never changed, so the pointer returned into it stays valid for
    // the rest of the program.
    const auto it = syntaxes.constFind(key);
    return it == syntaxes.constEnd() ? nullptr : &*it;
}

bool hasSubCommands(const QString& command)
{
    return command == u"settings" || command == u"project";
}

bool asksForHelp(const QString& command, const QStringList& words)
{
    QStringList rest = words;
    QString key = command;
    // Example: "project" with ["add", "--name", "-h"] gives the key "project add" and the rest
    // ["--name", "-h"]. With no words the key is "project " and matches nothing, so the answer is
    // false.
    if (hasSubCommands(command)) {
        const QString sub = words.value(0);
        if (sub == u"--help" || sub == u"-h") {
            return true;
        }
        key += u' ' + sub;
        rest = words.mid(1);
    }
    // An unknown command or sub-command is reported by the command itself.
    const CommandSyntax* syntax = commandSyntax(key);
    return syntax && parseArgs(rest, *syntax).helpRequested;
}

} // namespace velmora::cli
