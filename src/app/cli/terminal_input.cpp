#include "app/cli/terminal_input.h"

#include <QByteArray>

namespace velmora::cli {

std::optional<QString> assembleLine(const std::function<bool(char&)>& readByte)
{
    // Byte by byte: nothing beyond the line is taken from the input.
    QByteArray line;
    bool any = false;
    char byte = 0;
    while (readByte(byte)) {
        any = true;
        if (byte == '\n') {
            break;
        }
        line.append(byte);
    }
    if (!any) {
        return std::nullopt;
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

} // namespace velmora::cli
