#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace velmora::cli {

// True when standard input is a terminal (someone types), false for a pipe or a file.
bool standardInputIsTerminal();

// One line of standard input as UTF-8 text, without its line break ("\n" or "\r\n"); nothing when
// the input ended before any character. When standard input is a terminal and hideTyping is set, the
// typed characters are not echoed; the terminal's own setting is restored before this returns.
std::optional<QString> readStandardInputLine(bool hideTyping);

// The line the bytes make up to a line break, as UTF-8 text without "\n" or "\r\n"; readByte gives
// false at the end of the input. Nothing when the input ended before any byte. Shared by the
// system-specific readers.
std::optional<QString> assembleLine(const std::function<bool(char&)>& readByte);

} // namespace velmora::cli
