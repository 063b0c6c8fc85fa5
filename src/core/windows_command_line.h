#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Plain C++ without Qt: the Windows tests build it with mingw-w64 and run it under wine.
namespace velmora {

// Quotes one argument so that the Microsoft C runtime (and CommandLineToArgvW) reads it back unchanged:
// arguments without blanks, tabs, line breaks or double quotes stay as they are; the others are put in
// double quotes, with the backslashes before a quote and at the end doubled and each quote escaped.
// Texts are UTF-8.
std::string quoteWindowsArgument(const std::string& argument);

// The full command line: the executable text placed unchanged at the front (so a path already in
// double quotes, or an executable text that carries its own arguments, stays as written), then every
// argument after one blank, quoted by quoteWindowsArgument.
std::string buildWindowsCommandLine(const std::string& executable, const std::vector<std::string>& arguments);

// The characters the Windows command interpreter acts on wherever they stand; a value containing one
// of them must not reach a command line that runs through the interpreter (a batch file, cmd /c).
inline constexpr const char* kWindowsShellMetacharacters = "&|<>^\"";

// Tells whether an environment variable of that name is defined (Windows names ignore case).
using EnvironmentLookup = std::function<bool(const std::string& name)>;

// What the command interpreter would change in the text: one of kWindowsShellMetacharacters, or a
// %NAME% (also %NAME:...%) pair whose NAME is defined, which the interpreter would replace by its
// value. A lone "%" and a pair of an undefined name stay as they are, so a percent-encoded branch
// folder such as "feature%2Fx" passes. Gives the offending part, or nothing when the text is safe.
std::optional<std::string> windowsInterpreterHazard(const std::string& text, const EnvironmentLookup& isDefined);

// True when the text contains one of the given characters.
bool containsAnyOf(const std::string& text, const char* characters);

} // namespace velmora
