/*
 * Reads one line of standard input on Windows, hiding the typing on request. A console is read one
 * UTF-16 unit at a time through ReadConsoleW while an EchoOff guard holds the echo-free mode. A
 * pipe or file is read one byte at a time through ReadFile and the shared assembleLine.
 */
#include <cstdio>
#include <string>

#include <io.h>
#include <windows.h>

#include "app/cli/terminal_input.h"

namespace velmora::cli {
namespace {

// Turns the console's echo off for its lifetime and puts the old mode back afterwards.
class EchoOff final
{
public:
    // If the current mode cannot be read, nothing is changed and the destructor restores nothing.
    explicit EchoOff(HANDLE input) : m_input(input)
    {
        if (GetConsoleMode(m_input, &m_saved)) {
            m_active = SetConsoleMode(m_input, m_saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
        }
    }
    ~EchoOff()
    {
        if (m_active) {
            SetConsoleMode(m_input, m_saved);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE m_input;
    DWORD m_saved = 0;
    bool m_active = false;
};

} // namespace

bool standardInputIsTerminal()
{
    return _isatty(_fileno(stdin)) != 0;
}

std::optional<QString> readStandardInputLine(bool hideTyping)
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (standardInputIsTerminal()) {
        // The console gives UTF-16 whatever its code page.
        std::optional<EchoOff> echoOff;
        if (hideTyping) {
            echoOff.emplace(input);
        }
        std::wstring line;
        bool any = false;
        wchar_t unit = 0;
        DWORD got = 0;
        // The loop ends at a line feed, at a failed read or at a read that returns no unit.
        while (ReadConsoleW(input, &unit, 1, &got, nullptr) && got == 1) {
            any = true;
            if (unit == L'\n') {
                break;
            }
            line.push_back(unit);
        }
        // With echo off the Enter is not shown either, so this line break ends the prompt's line.
        if (hideTyping) {
            std::fputs("\n", stderr);
        }
        if (!any) {
            return std::nullopt;
        }
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        return QString::fromStdWString(line);
    }
    return assembleLine([input](char& byte) {
        DWORD got = 0;
        return ReadFile(input, &byte, 1, &got, nullptr) && got == 1;
    });
}

} // namespace velmora::cli
