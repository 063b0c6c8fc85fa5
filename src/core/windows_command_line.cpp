#include "core/windows_command_line.h"

#include <algorithm>
#include <cstring>

namespace velmora {

std::string quoteWindowsArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        return argument;
    }
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Backslashes before a quote are escapes, so each is doubled and the quote escaped too.
            quoted.append(backslashes * 2 + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted.push_back(c);
    }
    // Trailing backslashes precede the closing quote and must not escape it.
    quoted.append(backslashes * 2, '\\');
    quoted.push_back('"');
    return quoted;
}

std::string buildWindowsCommandLine(const std::string& executable, const std::vector<std::string>& arguments)
{
    std::string line = executable;
    for (const std::string& argument : arguments) {
        line.push_back(' ');
        line += quoteWindowsArgument(argument);
    }
    return line;
}

bool containsAnyOf(const std::string& text, const char* characters)
{
    return text.find_first_of(characters, 0, std::strlen(characters)) != std::string::npos;
}

std::optional<std::string> windowsInterpreterHazard(const std::string& text, const EnvironmentLookup& isDefined)
{
    const std::size_t special = text.find_first_of(kWindowsShellMetacharacters);
    if (special != std::string::npos) {
        return text.substr(special, 1);
    }
    std::size_t open = text.find('%');
    while (open != std::string::npos) {
        const std::size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            break;
        }
        const std::string inside = text.substr(open + 1, close - open - 1);
        // %NAME:~1,3% and %NAME:a=b% expand too; the name ends at the colon.
        const std::string name = inside.substr(0, inside.find(':'));
        if (!name.empty() && isDefined && isDefined(name)) {
            return text.substr(open, close - open + 1);
        }
        // An undefined name stays as written, and its closing "%" may open the next pair.
        open = close;
    }
    return std::nullopt;
}

} // namespace velmora
