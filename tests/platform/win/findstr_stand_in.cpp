// Stands in for findstr where the system's is only a stub (as under wine): copies the lines of
// standard input that contain the one search text given, as "findstr text" does for a single word.
#include <cstdio>
#include <string>

#include "platform/win/win_text.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        return 2;
    }
    const std::string text = velmora::win::utf8FromWide(argv[1]);
    std::string line;
    bool found = false;
    for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        line.push_back(static_cast<char>(c));
        if (c != '\n') {
            continue;
        }
        if (line.find(text) != std::string::npos) {
            std::fputs(line.c_str(), stdout);
            found = true;
        }
        line.clear();
    }
    if (!line.empty() && line.find(text) != std::string::npos) {
        std::fputs(line.c_str(), stdout);
        found = true;
    }
    return found ? 0 : 1;
}
