#include <termios.h>
#include <unistd.h>

#include "app/cli/terminal_input.h"

namespace velmora::cli {
namespace {

// Turns the terminal's echo off for its lifetime and puts the old setting back afterwards.
class EchoOff final
{
public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &m_saved) != 0) {
            return;
        }
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Echo only the line break, so the prompt's line still ends when Enter is pressed.
        quiet.c_lflag |= ECHONL;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
    }
    ~EchoOff()
    {
        if (m_active) {
            tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

bool standardInputIsTerminal()
{
    return isatty(STDIN_FILENO) != 0;
}

std::optional<QString> readStandardInputLine(bool hideTyping)
{
    std::optional<EchoOff> echoOff;
    if (hideTyping && standardInputIsTerminal()) {
        echoOff.emplace();
    }
    return assembleLine([](char& byte) { return read(STDIN_FILENO, &byte, 1) == 1; });
}

} // namespace velmora::cli
