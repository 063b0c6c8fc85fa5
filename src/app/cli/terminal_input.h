#pragma once

#include <QString>
#include <optional>

namespace velmora::cli {

// True when standard input is a terminal (someone types), false for a pipe or a file.
bool standardInputIsTerminal();

// One line of standard input as UTF-8 text, without its line break ("\n" or "\r\n"); nothing when
// the input ended before any character. When standard input is a terminal and hideTyping is set, the
// typed characters are not echoed; the terminal's own setting is restored before this returns.
std::optional<QString> readStandardInputLine(bool hideTyping);

} // namespace velmora::cli
