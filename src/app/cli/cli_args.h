#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace velmora::cli {

// What a command accepts: options that take a value and flags that do not.
struct CommandSyntax
{
    QSet<QString> valueOptions;
    QSet<QString> flags;
    int minPositionals = 0;
    int maxPositionals = 0;
};

// A parsed command line of one command: positional words, options with their values, flags given.
struct ParsedArgs
{
    QStringList positionals;
    QHash<QString, QString> options;
    QSet<QString> flags;
    // Empty when the words fit the syntax; otherwise one Chinese line naming the word at fault.
    QString error;
    // A bare "--help" or "-h" stood where an option or a positional word could stand (not as the
    // value of an option, not after "--"); parsing stopped there.
    bool helpRequested = false;

    bool ok() const { return error.isEmpty(); }
    bool has(const QString& flag) const { return flags.contains(flag); }
    std::optional<QString> option(const QString& name) const;
};

// Parses "--name value", "--name=value" and "--flag" against the syntax. A lone "--" ends the options,
// so "-- -h" passes "-h" as a positional word.
ParsedArgs parseArgs(const QStringList& words, const CommandSyntax& syntax);

// Splits the global options (--data-dir DIR) off the front of the words; the rest is the command.
struct GlobalArgs
{
    QString dataDir;
    QStringList rest;
    QString error;
};
GlobalArgs parseGlobalArgs(const QStringList& words);

} // namespace velmora::cli
