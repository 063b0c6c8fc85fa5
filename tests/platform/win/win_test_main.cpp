// The Windows test executable: runs every registered test (or those whose "suite.name" contains the
// first argument) and prints one line per test and a closing count; with "--child NAME ..." it runs
// one of the child modes that tests start as separate processes instead.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/win/win_text.h"
#include "win_check.h"

namespace velmora::wintest {

namespace {

// A registered test under its "suite.name" and the function that runs it.
struct Test
{
    std::string name;
    TestFunction function;
};

// Thrown by abortTest and caught in wmain's loop, so a failed requirement ends only the current
// test and the run moves on to the next.
struct AbortTest
{};

// A function-local static, so registrars in other files, which run during static initialization in
// no fixed order, always find the list already built.
std::vector<Test>& tests()
{
    static std::vector<Test> all;
    return all;
}

// Same reason as tests(). Registering a name a second time replaces the earlier function.
std::map<std::string, ChildFunction>& children()
{
    static std::map<std::string, ChildFunction> all;
    return all;
}

// Counts failures over the whole run. wmain compares it before and after each test instead of
// resetting it.
int g_failures = 0;

} // namespace

TestRegistrar::TestRegistrar(const char* suite, const char* name, TestFunction function)
{
    tests().push_back({std::string(suite) + "." + name, function});
}

ChildRegistrar::ChildRegistrar(const char* name, ChildFunction function)
{
    children()[name] = function;
}

void recordFailure(const char* file, int line, const std::string& message)
{
    ++g_failures;
    std::printf("  %s:%d: %s\n", file, line, message.c_str());
    // Flushed so the failure shows up in order with the lines the test runner prints.
    std::fflush(stdout);
}

void abortTest()
{
    throw AbortTest{};
}

std::string printable(const std::string& text)
{
    std::string shown = "\"";
    for (const unsigned char c : text) {
        // Quotes and backslashes are escaped as well, so the end of the quoted text is
        // unambiguous; for example, a" followed by a newline shows as "a\x22\x0A".
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", c);
            shown += escaped;
        } else {
            shown.push_back(static_cast<char>(c));
        }
    }
    return shown + "\"";
}

std::string printable(const std::vector<std::string>& texts)
{
    std::string shown = "{";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        shown += (i == 0 ? "" : ", ") + printable(texts[i]);
    }
    return shown + "}";
}

} // namespace velmora::wintest

int wmain(int argc, wchar_t** argv)
{
    using namespace velmora::wintest;
    // A child mode receives the arguments after its name as wide strings and returns its own exit
    // code.
    if (argc >= 3 && std::wcscmp(argv[1], L"--child") == 0) {
        const auto found = children().find(velmora::win::utf8FromWide(argv[2]));
        if (found == children().end()) {
            std::fprintf(stderr, "unknown child mode\n");
            return 99;
        }
        return found->second(std::vector<std::wstring>(argv + 3, argv + argc));
    }
    // A crash in a child must not stop the run on an error dialog.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // An empty filter runs every test; "ProcessJob" runs both ProcessJob tests.
    const std::string filter = argc >= 2 ? velmora::win::utf8FromWide(argv[1]) : std::string();
    int passed = 0;
    int failed = 0;
    for (const Test& test : tests()) {
        if (!filter.empty() && test.name.find(filter) == std::string::npos) {
            continue;
        }
        std::printf("[ RUN  ] %s\n", test.name.c_str());
        std::fflush(stdout);
        const int before = g_failures;
        const DWORD started = ::GetTickCount();
        try {
            test.function();
        } catch (const AbortTest&) {
        }
        const bool ok = g_failures == before;
        std::printf("[%s] %s (%lu ms)\n", ok ? "  OK  " : " FAIL ", test.name.c_str(),
                    static_cast<unsigned long>(::GetTickCount() - started));
        std::fflush(stdout);
        // Picks passed or failed as the counter to increment.
        ++(ok ? passed : failed);
    }
    std::printf("windows: %d passed, %d failed\n", passed, failed);
    // A run in which no test matched also exits with 1, so a misspelt filter does not pass
    // silently.
    return failed == 0 && passed > 0 ? 0 : 1;
}
