// A tiny child for the command-line tests: prints the arguments as CommandLineToArgvW and as the C
// runtime's argv read them back from its own command line, each as the hex digits of its UTF-8 bytes
// so that blanks, quotes and line breaks cannot blur the result.
#include <cstdio>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace {

void printArguments(const char* label, int count, wchar_t** arguments)
{
    // The first entry is the program itself.
    std::printf("%s %d\n", label, count - 1);
    for (int i = 1; i < count; ++i) {
        const std::wstring wide(arguments[i]);
        std::string utf8(static_cast<std::size_t>(::WideCharToMultiByte(
                             CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr)),
                         '\0');
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              static_cast<int>(utf8.size()), nullptr, nullptr);
        std::printf("=");
        for (const unsigned char c : utf8) {
            std::printf("%02x", c);
        }
        std::printf("\n");
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int count = 0;
    wchar_t** parsed = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (parsed == nullptr) {
        return 2;
    }
    printArguments("W", count, parsed);
    ::LocalFree(parsed);
    printArguments("C", argc, argv);
    std::fflush(stdout);
    return 0;
}
