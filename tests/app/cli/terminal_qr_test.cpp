/*
 * Renders the lines from terminalQrCode into a grayscale picture the way a terminal would, then
 * checks that zbar reads the address back under a light and a dark default theme, and that at
 * least four light modules surround the code. paint walks each line, applying colour escapes
 * through colourOf and turning each block character into two module rows. It scales every module
 * to a square of pixels and also keeps the unscaled light/dark grid. decode hands the pixels to
 * zbar; the quiet-zone checks use only the grid.
 */
#include <QRegularExpression>
#include <algorithm>
#include <climits>
#include <vector>

#include <gtest/gtest.h>
#include <zbar.h>

#include "app/cli/terminal_qr.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

// Each module becomes a 4×4 pixel square, so a line of 10 cells paints 40 pixels wide and 8 tall,
// since each line holds two module rows.
constexpr int kPixelsPerModule = 4;

// A terminal's default colours; the code may set its own with colour escapes.
struct Theme
{
    const char* name;
    // Gray levels (0 black, 255 white) used at the start of each line and after a reset code 0.
    unsigned char foreground;
    unsigned char background;
};

// Paints the lines as a terminal would, one character cell per module column and two module rows
// per line, honouring the black/white colour escapes the lines carry. Gray pixels, row by row.
struct Painted
{
    int width = 0;
    int height = 0;
    // Row-major, one byte per pixel, index y * width + x: the layout zbar's Y800 format expects.
    std::vector<unsigned char> pixels;
    // Module rows and columns, before scaling.
    std::vector<std::vector<bool>> light;
};

// Only black (30/40) and white (37/47/97/107) are known; any other code clears known and returns
// 0. isForeground depends on the range alone, so 40 and 47 set the background.
unsigned char colourOf(int code, bool& isForeground, bool& known)
{
    known = true;
    isForeground = (code >= 30 && code <= 37) || (code >= 90 && code <= 97);
    switch (code) {
    case 30:
    case 40:
        return 0;
    case 37:
    case 47:
    case 97:
    case 107:
        return 255;
    default:
        known = false;
        return 0;
    }
}

Painted paint(const QStringList& lines, const Theme& theme)
{
    static const QRegularExpression escape(u"\\x1b\\[([0-9;]*)m"_s);
    std::vector<std::vector<unsigned char>> rows;
    for (const QString& line : lines) {
        // Colours restart from the theme on every line, so each line must set its own colours
        // again.
        unsigned char foreground = theme.foreground;
        unsigned char background = theme.background;
        std::vector<unsigned char> top;
        std::vector<unsigned char> bottom;
        for (qsizetype i = 0; i < line.size();) {
            // Anchored at i, so only an escape starting exactly at the current cell is consumed;
            // text before a later escape is still painted.
            if (const QRegularExpressionMatch match = escape.match(line, i, QRegularExpression::NormalMatch,
                                                                   QRegularExpression::AnchorAtOffsetMatchOption);
                match.hasMatch()) {
                // Parts apply in order; an empty part such as in "\x1b[m" converts to 0 and resets
                // both colours.
                for (const QString& part : match.captured(1).split(u';')) {
                    const int code = part.toInt();
                    if (code == 0) {
                        foreground = theme.foreground;
                        background = theme.background;
                        continue;
                    }
                    bool isForeground = false;
                    bool known = false;
                    const unsigned char value = colourOf(code, isForeground, known);
                    EXPECT_TRUE(known) << "unexpected colour code " << code;
                    (isForeground ? foreground : background) = value;
                }
                i += match.capturedLength();
                continue;
            }
            const char16_t cell = line.at(i).unicode();
            // Space paints both halves with the background, U+2588 (full block) both with the
            // foreground, U+2580 (upper half) the top only, and U+2584 (lower half) the bottom
            // only.
            switch (cell) {
            case u' ':
                top.push_back(background);
                bottom.push_back(background);
                break;
            case 0x2588:
                top.push_back(foreground);
                bottom.push_back(foreground);
                break;
            case 0x2580:
                top.push_back(foreground);
                bottom.push_back(background);
                break;
            case 0x2584:
                top.push_back(background);
                bottom.push_back(foreground);
                break;
            // An unknown character adds no cell, so the line also shows up as ragged below.
            default:
                ADD_FAILURE() << "unexpected character U+" << std::hex << int(cell);
            }
            ++i;
        }
        rows.push_back(top);
        rows.push_back(bottom);
    }
    Painted painted;
    // The first row sets the width; cells a shorter row lacks keep pixel value 0.
    const int columns = rows.empty() ? 0 : int(rows.front().size());
    painted.width = columns * kPixelsPerModule;
    painted.height = int(rows.size()) * kPixelsPerModule;
    painted.pixels.resize(std::size_t(painted.width) * painted.height);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(int(rows[r].size()), columns) << "ragged line " << r / 2;
        std::vector<bool> lightRow;
        for (int c = 0; c < columns && c < int(rows[r].size()); ++c) {
            // Thresholding at 127 makes the dark theme's 230 foreground light and its 20
            // background dark.
            lightRow.push_back(rows[r][c] > 127);
            for (int dy = 0; dy < kPixelsPerModule; ++dy) {
                for (int dx = 0; dx < kPixelsPerModule; ++dx) {
                    painted.pixels[(r * kPixelsPerModule + dy) * painted.width + c * kPixelsPerModule + dx] =
                        rows[r][c];
                }
            }
        }
        painted.light.push_back(lightRow);
    }
    return painted;
}

// The texts of the QR codes zbar finds in the picture (inverted codes are not looked for).
QStringList decode(const Painted& painted)
{
    // zbar's C interface, which its header puts in a namespace for C++.
    using namespace zbar;
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // Every symbology is switched off first, so QR is the only kind zbar reports.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(painted.width), unsigned(painted.height));
    // With no cleanup handler zbar leaves the buffer alone; the vector outlives the image, which
    // is destroyed below.
    zbar_image_set_data(image, painted.pixels.data(), painted.pixels.size(), nullptr);
    QStringList texts;
    // zbar_scan_image returns the number of symbols found, negative on error, so the list is
    // filled only on success.
    if (zbar_scan_image(scanner, image) > 0) {
        for (const zbar_symbol_t* symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol)) {
            texts.append(QString::fromUtf8(zbar_symbol_get_data(symbol), zbar_symbol_get_data_length(symbol)));
        }
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return texts;
}

TEST(TerminalQrCode, DecodesOnLightAndDarkTerminalsWithAQuietZoneOfFour)
{
    const QString address = u"http://127.0.0.1:8080/velmora/demo/20240501_093015_app-release.apk"_s;
    const QStringList lines = velmora::cli::terminalQrCode(address);
    ASSERT_FALSE(lines.isEmpty());
    // The dark theme's defaults are light-on-dark; decoding under both shows the output reads
    // correctly whatever colours the terminal starts with.
    for (const Theme& theme : {Theme{"light theme", 0, 255}, Theme{"dark theme", 230, 20}}) {
        SCOPED_TRACE(theme.name);
        const Painted painted = paint(lines, theme);
        EXPECT_EQ(decode(painted), QStringList{address});
        // Four light modules on every side of the code's dark modules.
        int firstDarkRow = -1;
        int lastDarkRow = -1;
        int firstDarkColumn = INT_MAX;
        int lastDarkColumn = -1;
        for (int r = 0; r < int(painted.light.size()); ++r) {
            for (int c = 0; c < int(painted.light[r].size()); ++c) {
                if (!painted.light[r][c]) {
                    firstDarkRow = firstDarkRow < 0 ? r : firstDarkRow;
                    lastDarkRow = r;
                    firstDarkColumn = std::min(firstDarkColumn, c);
                    lastDarkColumn = std::max(lastDarkColumn, c);
                }
            }
        }
        // The first dark module at row 4 and column 4 means exactly four light rows above and four
        // light columns to the left.
        EXPECT_EQ(firstDarkRow, 4);
        EXPECT_EQ(firstDarkColumn, 4);
        // The bottom allows more than four because lines hold module rows in pairs, so an odd
        // total is padded with an extra row.
        EXPECT_GE(int(painted.light.size()) - 1 - lastDarkRow, 4);
        EXPECT_EQ(int(painted.light.front().size()) - 1 - lastDarkColumn, 4);
    }
}

TEST(TerminalQrCode, TextTooLongForACodeGivesNoLines)
{
    // 8000 characters exceed what the largest QR code holds, and the function must then return no
    // lines at all rather than a partial code.
    EXPECT_TRUE(velmora::cli::terminalQrCode(QString(8000, u'x')).isEmpty());
}

} // namespace
} // namespace velmora::test
