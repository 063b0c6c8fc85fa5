#include "app/cli/terminal_qr.h"

#include <qrcodegen.hpp>

namespace velmora::cli {

namespace {

// Black foreground on bright white background, and back to the terminal's own colours.
constexpr char16_t kBlackOnWhite[] = u"\x1b[30;107m";
constexpr char16_t kResetColours[] = u"\x1b[0m";
// Scanners need four light modules around the code.
constexpr int kQuietZone = 4;

} // namespace

QStringList terminalQrCode(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    std::optional<qrcodegen::QrCode> code;
    try {
        code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    } catch (const qrcodegen::data_too_long&) {
        return {};
    }
    const int size = code->getSize();
    auto dark = [&](int x, int y) { return x >= 0 && y >= 0 && x < size && y < size && code->getModule(x, y); };
    QStringList lines;
    // The foreground (black) draws dark halves; the background (white) shows through for light ones.
    for (int y = -kQuietZone; y < size + kQuietZone; y += 2) {
        QString line = QString::fromUtf16(kBlackOnWhite);
        for (int x = -kQuietZone; x < size + kQuietZone; ++x) {
            const bool top = dark(x, y);
            const bool bottom = dark(x, y + 1);
            if (top && bottom) {
                line += QChar(0x2588); // full block
            } else if (top) {
                line += QChar(0x2580); // upper half block
            } else if (bottom) {
                line += QChar(0x2584); // lower half block
            } else {
                line += u' ';
            }
        }
        line += QString::fromUtf16(kResetColours);
        lines.append(line);
    }
    return lines;
}

} // namespace velmora::cli
