// The command-line builder against the real parsers: argument vectors go through CreateProcessW to a
// child that reports what CommandLineToArgvW and the C runtime made of its command line; the forms
// that run through the command interpreter go through cmd.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/windows_command_line.h"
#include "platform/win/win_text.h"
#include "win_check.h"
#include "win_test_support.h"

using namespace velmora;
using namespace velmora::wintest;

namespace {

struct QuotingCase
{
    const char* name;
    std::vector<std::string> arguments;
};

const std::vector<QuotingCase>& quotingTable()
{
    static const std::vector<QuotingCase> table{
        {"plain words", {"assembleRelease", "--stacktrace", "-Pkey=value"}},
        {"blanks and tabs", {"two words", " leading", "trailing ", "tab\there", "  "}},
        {"empty strings", {"", "between", "", ""}},
        {"quotes", {"say \"hi\"", "\"", "\"\"", "\"quoted\"", "a\"b\"c"}},
        {"trailing backslashes", {"C:\\with space\\", "C:\\plain\\", "two\\\\", "\\", "blank \\\\"}},
        {"backslashes before quotes", {"a\\\"b", "a\\\\\"b", "\\\"", "x \\\"y\\\" z"}},
        {"inner backslashes", {"C:\\Program Files\\Android\\sdk", "\\\\server\\share", "a\\b c\\d"}},
        {"non-ASCII", {"中文 路径", "ünïcödé", "\xF0\x9F\x98\x80 emoji", "アプリ"}},
        {"percent signs", {"100%", "%PATH%", "50% off", "feature%2Fdemo", "%"}},
        {"interpreter characters", {"a&b", "x ^ y", "a|b", "<in>", "^", "&&", "a & b"}},
        {"line breaks", {"line\nbreak", "ends\n"}},
    };
    return table;
}

std::wstring echoPath()
{
    return std::filesystem::path(selfPath()).parent_path() / L"argv_echo.exe";
}

std::string fromHex(const std::string& hex)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    }
    return bytes;
}

struct Echoed
{
    std::vector<std::string> shell;   // CommandLineToArgvW
    std::vector<std::string> runtime; // the C runtime's argv
};

// Parses the echo child's report: "W n", n lines "=hex", "C n", n lines "=hex".
Echoed parseEcho(const std::string& output)
{
    Echoed echoed;
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : nonEmptyLines(output)) {
        if (line[0] == 'W') {
            current = &echoed.shell;
        } else if (line[0] == 'C') {
            current = &echoed.runtime;
        } else if (line[0] == '=' && current != nullptr) {
            current->push_back(fromHex(line.substr(1)));
        }
    }
    return echoed;
}

void checkRoundTrip(const std::string& name, const std::vector<std::string>& arguments)
{
    const std::string line = buildWindowsCommandLine("\"" + win::utf8FromWide(echoPath()) + "\"", arguments);
    const Finished run = runToEnd(line);
    ASSERT_TRUE(run.started && !run.timedOut && run.exitCode == 0, name + ": the echo child did not run");
    const Echoed echoed = parseEcho(run.output);
    EXPECT_TRUE(echoed.shell == arguments, name + ": CommandLineToArgvW gave " + printable(echoed.shell) + " for " +
                                               printable(arguments) + " from " + printable(line));
    EXPECT_TRUE(echoed.runtime == arguments, name + ": argv gave " + printable(echoed.runtime) + " for " +
                                                 printable(arguments) + " from " + printable(line));
}

} // namespace

WIN_TEST(CommandLine, EveryVectorOfTheQuotingTableComesBackUnchanged)
{
    std::vector<std::string> everything;
    for (const QuotingCase& row : quotingTable()) {
        checkRoundTrip(row.name, row.arguments);
        everything.insert(everything.end(), row.arguments.begin(), row.arguments.end());
    }
    // All at once, so that no argument's quoting leaks into its neighbour's.
    checkRoundTrip("all rows together", everything);
}

WIN_TEST(CommandInterpreter, EchoOfAVariableGoesThroughCmd)
{
    ::SetEnvironmentVariableW(L"VELMORA_ECHO_VALUE", L"value from the environment");
    ::SetEnvironmentVariableW(L"VELMORA_ECHO_UNSET", nullptr);
    struct Row
    {
        std::string text;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"%VELMORA_ECHO_VALUE%", "value from the environment"},
        // An undefined name stays as written, which is how an unset variable is told apart.
        {"%VELMORA_ECHO_UNSET%", "%VELMORA_ECHO_UNSET%"},
        {"feature%2Fdemo", "feature%2Fdemo"},
    };
    for (const Row& row : rows) {
        const std::string line = buildWindowsCommandLine("cmd", {"/c", "echo", row.text});
        const Finished run = runToEnd(line);
        ASSERT_TRUE(run.started && !run.timedOut, "cmd did not run for " + row.text);
        EXPECT_TRUE(run.exitCode == 0, "cmd exit code for " + row.text);
        EXPECT_TRUE(nonEmptyLines(run.output) == std::vector<std::string>{row.expected},
                    line + " printed " + printable(run.output));
    }
}

// Whether the system's findstr filters; wine's is a stub that prints nothing.
bool systemFindstrFilters()
{
    const Finished run = runToEnd("cmd /c echo probe line|findstr probe");
    return nonEmptyLines(run.output) == std::vector<std::string>{"probe line"};
}

WIN_TEST(CommandInterpreter, WrapperTaskListIsPipedIntoFindstr)
{
    const TempFolder temp(L"velmora wrapper");
    if (!systemFindstrFilters()) {
        // The interpreter finds the stand-in first on the path the children inherit.
        std::printf("  the system's findstr does not filter: using the stand-in beside this program\n");
        const std::filesystem::path standIn = std::filesystem::path(selfPath()).parent_path() / L"stand-in";
        const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
        std::wstring path(size, L'\0');
        path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
        ::SetEnvironmentVariableW(L"PATH", (standIn.wstring() + L";" + path).c_str());
    }
    // A workspace folder with blanks and a percent-encoded branch name, twice so that the interpreter
    // sees a %...% pair (of an undefined name, which it leaves alone).
    const std::filesystem::path folder = temp.path() / L"my projects" / L"feature%2Fdemo%2Fone";
    std::filesystem::create_directories(folder);
    // Stands in for the Gradle wrapper: lists tasks only for the arguments the real call passes.
    const std::string wrapper = "@echo off\r\n"
                                "if not \"%~1\"==\"app:tasks\" goto wrong\r\n"
                                "if not \"%~2\"==\"--all\" goto wrong\r\n"
                                "if not \"%~3\"==\"\" goto wrong\r\n"
                                "echo assembleDebug - Assembles main outputs for the debug variant.\r\n"
                                "echo bundleRelease - Bundles the release variant.\r\n"
                                "echo assembleRelease - Assembles main outputs for the release variant.\r\n"
                                "echo lint - Runs lint.\r\n"
                                // Where it ran, without expanding the folder's text: wine's cmd
                                // reads a "%2" inside the value of %CD% or %~dp0 as an argument.
                                "cd > ran-in.txt\r\n"
                                "exit /b 0\r\n"
                                ":wrong\r\n"
                                "echo assemble got wrong arguments: %*\r\n"
                                "exit /b 3\r\n";
    ASSERT_TRUE(writeFileBytes(folder / L"gradlew.bat", wrapper), "cannot write the wrapper");
    const std::string folderText = win::utf8FromWide(folder.wstring());
    // The form of the task listing: the quoted wrapper path, then the task, a pipe and findstr.
    const std::string line = buildWindowsCommandLine("\"" + folderText + "\\gradlew.bat\"",
                                                     {"app:tasks", "--all", "|", "findstr", "assemble"});
    const Finished run = runToEnd(line, folder.wstring());
    ASSERT_TRUE(run.started && !run.timedOut, "the wrapper did not run: " + line);
    const std::vector<std::string> expected{
        "assembleDebug - Assembles main outputs for the debug variant.",
        "assembleRelease - Assembles main outputs for the release variant.",
    };
    EXPECT_TRUE(nonEmptyLines(run.output) == expected,
                line + " printed " + printable(nonEmptyLines(run.output)) + ", expected " + printable(expected));
    EXPECT_TRUE(run.exitCode == 0, "exit code " + std::to_string(run.exitCode) + ", output " + printable(run.output));
    const std::vector<std::string> ranIn = nonEmptyLines(readFileBytes(folder / L"ran-in.txt"));
    EXPECT_TRUE(ranIn == std::vector<std::string>{folderText}, "the wrapper ran in " + printable(ranIn));
}

WIN_TEST(CommandInterpreter, RefusedValuesAreExactlyThoseCmdWouldChange)
{
    ::SetEnvironmentVariableW(L"VELMORA_ECHO_VALUE", L"value");
    ::SetEnvironmentVariableW(L"VELMORA_ECHO_UNSET", nullptr);
    const EnvironmentLookup isDefined = [](const std::string& name) {
        return ::GetEnvironmentVariableW(win::wideFromUtf8(name).c_str(), nullptr, 0) > 0;
    };
    // Values without blanks, so that the builder leaves them unquoted and echo shows cmd's reading.
    const std::vector<std::string> values{
        "feature%2Fdemo",
        "50%",
        "%",
        "%VELMORA_ECHO_UNSET%",
        "a%2Fb%2Fc",
        "%VELMORA_ECHO_VALUE%",
        "%velmora_echo_value%",
        "%VELMORA_ECHO_VALUE:~0,3%",
        "a&echo.injected",
        "x^y",
        "a\"b",
    };
    for (const std::string& value : values) {
        const std::optional<std::string> hazard = windowsInterpreterHazard(value, isDefined);
        const Finished run = runToEnd(buildWindowsCommandLine("cmd", {"/c", "echo", value}));
        ASSERT_TRUE(run.started && !run.timedOut, "cmd did not run for " + value);
        const bool changed = nonEmptyLines(run.output) != std::vector<std::string>{value};
        EXPECT_TRUE(hazard.has_value() == changed, printable(value) + (hazard ? " is refused" : " passes") +
                                                       " but cmd printed " + printable(run.output));
    }
}
