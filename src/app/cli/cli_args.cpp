/*
 * Turns command-line words into option, flag and positional values, checked against the syntax
 * each command declares. parseArgs walks the words once, and the first bad word sets error and
 * stops parsing. The word count is checked only after every word has been read. parseGlobalArgs
 * takes only leading --data-dir options and leaves every word from the first other one in rest.
 */
#include "app/cli/cli_args.h"

namespace velmora::cli {

std::optional<QString> ParsedArgs::option(const QString& name) const
{
    // A missing option gives nullopt, while "--name=" gives an empty string, so callers can tell
    // "not given" from "given empty".
    const auto it = options.constFind(name);
    if (it == options.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

ParsedArgs parseArgs(const QStringList& words, const CommandSyntax& syntax)
{
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (!optionsEnded && (word == u"--help" || word == u"-h")) {
            parsed.helpRequested = true;
            return parsed;
        }
        // A word is positional after "--", when it lacks the "--" prefix (so "-x" is positional),
        // or when it is "--" itself. Only the first "--" switches options off; a later one is kept
        // as a positional word.
        if (optionsEnded || !word.startsWith(u"--") || word == u"--") {
            if (word == u"--" && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            parsed.positionals.append(word);
            continue;
        }
        QString name = word.mid(2);
        std::optional<QString> inlineValue;
        // Only the first '=' splits the word, so "--name=a=b" gives name "name" and value "a=b".
        if (const qsizetype eq = name.indexOf(u'='); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        if (syntax.flags.contains(name)) {
            if (inlineValue) {
                parsed.error = QStringLiteral("选项 --%1 不接受取值: %2").arg(name, *inlineValue);
                return parsed;
            }
            // Giving the same flag twice is harmless, because it is a set.
            parsed.flags.insert(name);
        } else if (syntax.valueOptions.contains(name)) {
            if (inlineValue) {
                // A repeated value option keeps its last value, since QHash::insert replaces the
                // earlier one.
                parsed.options.insert(name, *inlineValue);
            } else if (i + 1 < words.size()) {
                // The next word is taken as the value whatever it looks like, so "--desc --help"
                // stores "--help" as the description.
                parsed.options.insert(name, words.at(++i));
            } else {
                parsed.error = QStringLiteral("选项 --%1 缺少取值").arg(name);
                return parsed;
            }
        } else {
            // The message quotes the whole word, "--" and any "=value" included.
            parsed.error = QStringLiteral("未知选项: %1").arg(word);
            return parsed;
        }
    }
    // For example, minPositionals 2 with only the URL given reports that 2 are needed and 1 was
    // given.
    if (parsed.positionals.size() < syntax.minPositionals) {
        parsed.error = QStringLiteral("参数不足: 需要 %1 个参数, 只给了 %2 个")
                           .arg(syntax.minPositionals)
                           .arg(parsed.positionals.size());
    } else if (parsed.positionals.size() > syntax.maxPositionals) {
        // The index maxPositionals is the first word past the limit: with a maximum of 2 and three
        // positional words, the third one is named.
        parsed.error = QStringLiteral("多余的参数: %1").arg(parsed.positionals.at(syntax.maxPositionals));
    }
    return parsed;
}

GlobalArgs parseGlobalArgs(const QStringList& words)
{
    GlobalArgs global;
    qsizetype i = 0;
    while (i < words.size()) {
        const QString& word = words.at(i);
        // Only the two --data-dir forms are consumed; the loop stops at the first other word, and
        // a repeated --data-dir keeps its last value.
        if (word == u"--data-dir") {
            if (i + 1 >= words.size()) {
                global.error = QStringLiteral("选项 --data-dir 缺少取值");
                return global;
            }
            global.dataDir = words.at(i + 1);
            i += 2;
        } else if (word.startsWith(u"--data-dir=")) {
            global.dataDir = word.mid(QStringLiteral("--data-dir=").size());
            ++i;
        } else {
            break;
        }
    }
    // An explicit empty value, such as "--data-dir=" or an empty next word, is rejected. rest is
    // still filled even when there is an error.
    if (i > 0 && global.dataDir.isEmpty()) {
        global.error = QStringLiteral("选项 --data-dir 的取值为空");
    }
    global.rest = words.mid(i);
    return global;
}

} // namespace velmora::cli
