#pragma once

#include <string>
#include <vector>

// A small test runner for the Windows test executable, which is built with mingw-w64 where no
// GoogleTest is at hand. Tests register themselves; a failed check records the failure and the test
// goes on, a failed requirement ends the test.
namespace velmora::wintest {

using TestFunction = void (*)();
using ChildFunction = int (*)(const std::vector<std::wstring>& arguments);

struct TestRegistrar
{
    TestRegistrar(const char* suite, const char* name, TestFunction function);
};

// Modes in which the test executable runs as a child process of a test: "<exe> --child <name> args".
struct ChildRegistrar
{
    ChildRegistrar(const char* name, ChildFunction function);
};

void recordFailure(const char* file, int line, const std::string& message);
[[noreturn]] void abortTest();

// A text with its control and non-ASCII bytes shown as \xNN, for failure messages.
std::string printable(const std::string& text);
std::string printable(const std::vector<std::string>& texts);

} // namespace velmora::wintest

#define WIN_TEST(suite, name)                                                                                          \
    static void suite##_##name();                                                                                      \
    static const ::velmora::wintest::TestRegistrar suite##_##name##_registrar(#suite, #name, &suite##_##name);         \
    static void suite##_##name()

#define WIN_CHILD(name)                                                                                                \
    static int child_##name(const std::vector<std::wstring>& arguments);                                               \
    static const ::velmora::wintest::ChildRegistrar child_##name##_registrar(#name, &child_##name);                    \
    static int child_##name([[maybe_unused]] const std::vector<std::wstring>& arguments)

#define EXPECT_TRUE(condition, message)                                                                                \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::velmora::wintest::recordFailure(__FILE__, __LINE__, std::string(#condition) + ": " + (message));         \
        }                                                                                                              \
    } while (false)

#define ASSERT_TRUE(condition, message)                                                                                \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            ::velmora::wintest::recordFailure(__FILE__, __LINE__, std::string(#condition) + ": " + (message));         \
            ::velmora::wintest::abortTest();                                                                           \
        }                                                                                                              \
    } while (false)
