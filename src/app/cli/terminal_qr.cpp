#include "app/cli/terminal_qr.h"

#include <qrcodegen.hpp>

namespace velmora::cli {

QStringList terminalQrCode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::optional<qrcodegen::QrCode> code;
    try {
        code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    } catch (const qrcodegen::data_too_long&) {
        return {};
    }
    constexpr int kQuiet = 2;
    const int size = code->getSize();
    // Dark modules are drawn as spaces on a light background so the code reads on dark terminals too.
    auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size && code->getModule(x, y); };
    QStringList lines;
    for (int y = -kQuiet; y < size + kQuiet; y += 2) {
        QString line;
        for (int x = -kQuiet; x < size + kQuiet; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            if (top && bottom) {
                line += u' ';
            } else if (top) {
                line += QChar(0x2584); // lower half light
            } else if (bottom) {
                line += QChar(0x2580); // upper half light
            } else {
                line += QChar(0x2588);
            }
        }
        lines.append(line);
    }
    return lines;
}

} // namespace velmora::cli
