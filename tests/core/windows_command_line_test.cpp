/*
 * Tests how Windows command lines are built and checked. It covers quoting a single argument,
 * reading a full line back with a reference splitter, and the exact lines and working folders the
 * command forms give for git, the Gradle wrapper, java, where, setx, echo and the environment
 * dialog. It also checks what the same forms give on Posix and finds the text that cmd would
 * change. parseWindowsArguments is the reader that buildWindowsCommandLine's output must survive
 * unchanged. The hazard tests pass in their own EnvironmentLookup, so results do not depend on the
 * machine's variables; the last test reads the real process environment.
 */
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_platform.h"
#include "core/windows_command_line.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;

// Splits the arguments part of a command line as the Microsoft C runtime does: blanks and tabs
// separate outside quotes; 2n backslashes before a quote give n backslashes and toggle quoting;
// 2n+1 give n backslashes and a literal quote; other backslashes are literal.
std::vector<std::string> parseWindowsArguments(const std::string& line)
{
    // haveArgument separates "no argument yet" from "an empty argument": a bare pair of quotes
    // sets it while current stays empty, so `"" x` splits into {"", "x"}, not {"x"}.
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool haveArgument = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            // Counts the whole run of backslashes; afterwards i rests on the first character that
            // is not a backslash, or on the end.
            std::size_t count = 0;
            while (i < line.size() && line[i] == '\\') {
                ++count;
                ++i;
            }
            // Example: three backslashes then a quote give count 3, so one backslash is appended
            // and, because 3 is odd, a literal quote, and i skips past it. With two backslashes,
            // one is appended and the quote is left for the next pass, where it toggles quoting.
            if (i < line.size() && line[i] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                // Backslashes that are not followed by a quote stay as they are, so `C:\a\b` keeps
                // each one.
                current.append(count, '\\');
            }
            haveArgument = true;
            continue;
        }
        if (c == '"') {
            inQuotes = !inQuotes;
            haveArgument = true;
            ++i;
            continue;
        }
        // Inside quotes, blanks and tabs fall through to push_back. Outside quotes, a run of
        // blanks yields nothing extra, because haveArgument is false after the first blank.
        if ((c == ' ' || c == '\t') && !inQuotes) {
            if (haveArgument) {
                arguments.push_back(current);
                current.clear();
                haveArgument = false;
            }
            ++i;
            continue;
        }
        current.push_back(c);
        haveArgument = true;
        ++i;
    }
    // Flushes the last argument, including one whose quote was never closed.
    if (haveArgument) {
        arguments.push_back(current);
    }
    return arguments;
}

// Quoting is added only for an empty argument or one holding a blank, tab or quote. "C:\dir with
// space\" gets its trailing backslash doubled so that the closing quote is not escaped, while
// "C:\no\blanks\" stays bare. "|" also stays bare: this quoting is for the runtime's splitter, not
// for cmd.
TEST(WindowsArgumentQuoting, QuotesOnlyWhatNeedsItAndEscapesQuotesAndTrailingBackslashes)
{
    struct Row
    {
        std::string argument;
        std::string quoted;
    };
    const std::vector<Row> rows{
        {"clone", "clone"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"tab\there", "\"tab\there\""},
        {"a\"b", "\"a\\\"b\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"C:\\no\\blanks\\", "C:\\no\\blanks\\"},
        {"a\\\\b", "a\\\\b"},
        {"--pretty=format:\"%s\"", "\"--pretty=format:\\\"%s\\\"\""},
        {"|", "|"},
        {"\"", "\"\\\"\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        EXPECT_EQ(quoteWindowsArgument(row.argument), row.quoted);
    }
}

TEST(WindowsArgumentQuoting, EveryArgumentReadsBackUnchanged)
{
    // Edge cases for the round trip: empty, leading and trailing blanks, trailing backslashes just
    // before a closing quote, lone quotes, a tab, a percent sign and non-ASCII text.
    const std::vector<std::string> arguments{
        "",        "plain", "two words", "end\\",    "end with blank\\", "\\\\server\\share\\",
        "q\"uote", "\\\"",  "\"\"",      "a\\\\\"b", "  lead",           "trail  ",
        "x\ty",    "\\",    "\\\\",      "100%",     "中文 路径",        "a\\b\\c d\\\\"};
    // The program part is passed in already quoted, and the next assertion expects it copied
    // verbatim and followed by exactly one blank.
    const std::string line = buildWindowsCommandLine("\"C:\\Program Files\\tool.exe\"", arguments);
    const std::string prefix = "\"C:\\Program Files\\tool.exe\" ";
    ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
    // Only the text after the program is reparsed, since parseWindowsArguments handles arguments
    // only.
    EXPECT_EQ(parseWindowsArguments(line.substr(prefix.size())), arguments) << line;
}

TEST(WindowsCommandForms, BuildTheToolCommandLines)
{
    const QString git = u"C:\\Program Files\\Git\\cmd\\git.exe"_s;
    const QString repo = u"D:\\ws\\app\\dev\\app"_s;
    constexpr Platform win = Platform::Windows;
    struct Row
    {
        const char* name;
        Invocation invocation;
        std::string line;
        QString folder;
    };
    // Each row gives the expected line and working folder. Clone runs in the parent folder, other
    // git and Gradle forms run in the repository, and version, where, setx, echo and the
    // environment dialog run in C:\. In the setx row the value holds a blank, so it is quoted and
    // its trailing backslash is doubled.
    const std::vector<Row> rows{
        {"clone",
         CommandForms::git(git, {u"clone"_s, u"https://example.com/team/app.git"_s}, u"D:\\ws\\app\\dev"_s, win),
         R"("C:\Program Files\Git\cmd\git.exe" clone https://example.com/team/app.git)", u"D:\\ws\\app\\dev"_s},
        {"checkout", CommandForms::git(git, {u"checkout"_s, u"feature/x"_s}, repo, win),
         R"("C:\Program Files\Git\cmd\git.exe" checkout feature/x)", repo},
        {"merge", CommandForms::git(git, {u"merge"_s, u"origin/dev"_s, u"origin/release"_s}, repo, win),
         R"("C:\Program Files\Git\cmd\git.exe" merge origin/dev origin/release)", repo},
        {"branch -r", CommandForms::gitBranchRemote(git, repo, win), R"("C:\Program Files\Git\cmd\git.exe" branch -r)",
         repo},
        {"log", CommandForms::git(git, {u"log"_s, u"-1"_s, u"--pretty=format:\"%s\""_s}, repo, win),
         R"("C:\Program Files\Git\cmd\git.exe" log -1 "--pretty=format:\"%s\"")", repo},
        {"checkout file", CommandForms::git(git, {u"checkout"_s, u"--"_s, u"gradle.properties"_s}, repo, win),
         R"("C:\Program Files\Git\cmd\git.exe" checkout -- gradle.properties)", repo},
        {"task listing", CommandForms::gradleAssembleTasks(repo, win),
         R"("D:\ws\app\dev\app\gradlew.bat" app:tasks --all | findstr assemble)", repo},
        {"assemble", CommandForms::gradleAssemble(repo, u"assembleDevDebug"_s, win),
         R"("D:\ws\app\dev\app\gradlew.bat" clean assembleDevDebug --stacktrace)", repo},
        {"version", CommandForms::checkVersion(u"C:\\Program Files\\Java\\jdk-17\\bin\\java.exe"_s, win),
         R"("C:\Program Files\Java\jdk-17\bin\java.exe" --version)", u"C:\\"_s},
        {"where", CommandForms::where(u"git"_s), "where git", u"C:\\"_s},
        {"setx", CommandForms::setx(u"ANDROID_HOME"_s, u"D:\\Android Sdk\\"_s),
         R"(setx ANDROID_HOME "D:\Android Sdk\\")", u"C:\\"_s},
        {"echo", CommandForms::echo(u"%ANDROID_HOME%"_s), "cmd /c echo %ANDROID_HOME%", u"C:\\"_s},
        {"environment dialog", CommandForms::openEnvSetting(win), "cmd /c rundll32 sysdm.cpl,EditEnvironmentVariables",
         u"C:\\"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CommandForms::windowsCommandLine(row.invocation), row.line);
        EXPECT_EQ(row.invocation.workingDirectory, row.folder);
        // On Windows the assemble filter is written into the line as "| findstr assemble", so
        // lineFilter must stay empty; the Posix test shows the filter moving into lineFilter.
        EXPECT_TRUE(row.invocation.lineFilter.isEmpty()) << "on Windows findstr filters";
    }
    EXPECT_EQ(CommandForms::aapt2Name(win), u"aapt2.exe"_s);
}

TEST(PosixCommandForms, RunTheProgramsDirectlyWithArgumentLists)
{
    constexpr Platform posix = Platform::Posix;
    // On Posix the program path may be split between binRoot and executable; only their
    // concatenation is checked. The blank in "/opt/my git" needs no quoting because the arguments
    // go as a list.
    const Invocation branches = CommandForms::gitBranchRemote(u"/opt/my git/git"_s, u"/ws/app"_s, posix);
    EXPECT_EQ(branches.binRoot + branches.executable, u"/opt/my git/git"_s);
    EXPECT_EQ(branches.arguments, (QStringList{u"branch"_s, u"-r"_s}));

    const Invocation version = CommandForms::checkVersion(u"/usr/bin/java"_s, posix);
    EXPECT_EQ(version.executable, u"/usr/bin/java"_s);
    EXPECT_EQ(version.arguments, QStringList{u"--version"_s});
    EXPECT_EQ(version.workingDirectory, u"/"_s);

    const Invocation tasks = CommandForms::gradleAssembleTasks(u"/nonexistent/app"_s, posix);
    EXPECT_EQ(tasks.binRoot + tasks.executable, u"/nonexistent/app/gradlew"_s);
    EXPECT_EQ(tasks.arguments, (QStringList{u"app:tasks"_s, u"--all"_s}));
    // With no cmd pipe on Posix, the assemble filter becomes a byte pattern in lineFilter.
    EXPECT_EQ(tasks.lineFilter, QByteArray("assemble"));
    EXPECT_EQ(CommandForms::aapt2Name(posix), u"aapt2"_s);
}

TEST(WindowsCommandForms, GradleWrapperPathStaysOneTokenWithBlanksAndEncodedBranches)
{
    // The workspace holds one folder per branch, percent-encoded: feature/x becomes feature%2Fx.
    const QString repo = u"D:\\My Work\\demo\\feature%2Fteam%2Fx\\demo"_s;
    // The blank in "My Work" forces the wrapper path to be quoted as one token, while "%2F" passes
    // through untouched in both forms.
    const Invocation tasks = CommandForms::gradleAssembleTasks(repo, Platform::Windows);
    EXPECT_EQ(CommandForms::windowsCommandLine(tasks),
              R"("D:\My Work\demo\feature%2Fteam%2Fx\demo\gradlew.bat" app:tasks --all | findstr assemble)");
    EXPECT_EQ(tasks.workingDirectory, repo);
    const Invocation assemble = CommandForms::gradleAssemble(repo, u"assembleRelease"_s, Platform::Windows);
    EXPECT_EQ(CommandForms::windowsCommandLine(assemble),
              R"("D:\My Work\demo\feature%2Fteam%2Fx\demo\gradlew.bat" clean assembleRelease --stacktrace)");
}

TEST(WindowsInterpreterHazards, RefuseWhatCmdWouldChangeAndPassEncodedBranchFolders)
{
    // The interpreter's environment of this test: names match without regard to case.
    const EnvironmentLookup defined = [](const std::string& name) {
        std::string lower;
        for (const char c : name) {
            lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
        return lower == "path" || lower == "temp" || lower == "2fteam";
    };
    struct Row
    {
        const char* value;
        std::optional<std::string> hazard;
    };
    // nullopt means the value passes; otherwise the string is the exact fragment that must be
    // reported. Parentheses, a lone "%" and "%%" pass, while &, |, <, >, ^, quotes and references
    // to defined variables, including substring forms such as "%path:~0,3%", are reported.
    const std::vector<Row> rows{
        {"D:\\ws\\demo\\feature%2Fx\\demo", std::nullopt},
        {"D:\\ws\\demo\\a%2Fb%2Fc\\demo", std::nullopt}, // "%2Fb%" names no variable
        {"D:\\ws\\demo\\100%\\demo", std::nullopt},
        {"D:\\ws\\app (1)\\x", std::nullopt},
        {"assembleDebug", std::nullopt},
        {"feature/x-1.2_b", std::nullopt},
        {"%%", std::nullopt},
        {"a&b", "&"},
        {"a|b", "|"},
        {"<", "<"},
        {">", ">"},
        {"a^", "^"},
        {"say \"hi\"", "\""},
        {"%PATH%", "%PATH%"},
        {"x%Temp%y", "%Temp%"},
        {"%path:~0,3%", "%path:~0,3%"},
        {"%undefined%%PATH%", "%PATH%"},                  // the closing "%" of an unknown name opens the next pair
        {"D:\\ws\\demo\\feature%2Fteam%2Fx", "%2Fteam%"}, // only when such a variable exists
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(windowsInterpreterHazard(row.value, defined), row.hazard);
        // checkInterpreterSafe wraps the same finding in a Result, labelled with the folder name
        // passed as its first argument.
        const Result<void> checked = CommandForms::checkInterpreterSafe(u"项目文件夹"_s, QString::fromUtf8(row.value),
                                                                        Platform::Windows, defined);
        EXPECT_EQ(!checked.ok(), row.hazard.has_value());
        if (!checked) {
            // The refusal text starts with the label in quotes and, below, must name the offending
            // fragment.
            EXPECT_TRUE(checked.error().startsWith(u"拒绝执行：项目文件夹 \""_s)) << checked.error().toStdString();
            EXPECT_TRUE(checked.error().contains(QString::fromStdString(*row.hazard))) << checked.error().toStdString();
        }
        // Linux and macOS run the wrapper without an interpreter.
        EXPECT_TRUE(
            CommandForms::checkInterpreterSafe(u"项目文件夹"_s, QString::fromUtf8(row.value), Platform::Posix, defined)
                .ok());
    }
}

TEST(WindowsInterpreterHazards, ProcessLookupSeesThisProcessesVariablesInAnyCase)
{
    // Sets a real variable, checks it under two letter cases, and unsets it at the end. Only
    // EXPECT is used, so the unset always runs and later tests never see the variable.
    qputenv("VELMORA_LOOKUP_PROBE", "1");
    const EnvironmentLookup lookup = processEnvironmentLookup();
    EXPECT_TRUE(lookup("VELMORA_LOOKUP_PROBE"));
    EXPECT_TRUE(lookup("velmora_lookup_probe"));
    EXPECT_FALSE(lookup("VELMORA_LOOKUP_NEVER_SET"));
    qunsetenv("VELMORA_LOOKUP_PROBE");
}

} // namespace
} // namespace velmora
