#include "core/windows_command_line.h"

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

} // namespace velmora
