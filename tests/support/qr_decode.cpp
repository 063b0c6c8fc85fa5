/*
 * Decodes QR codes from a caller-owned grey buffer with zbar. A scanner limited to QR symbols runs
 * over an image that borrows the bytes, and each symbol found is turned into a UTF-8 string. Both
 * zbar objects are freed by unique_ptr deleters on every return path.
 */
#include "support/qr_decode.h"

#include <memory>

#include <zbar.h>

namespace velmora::test {

QStringList decodeQrCodes(const std::vector<std::uint8_t>& grey, int width, int height)
{
    QStringList found;
    // Non-positive sizes and a buffer shorter than width times height give an empty list: 100 by
    // 50 needs at least 5000 bytes, and extra bytes are ignored.
    if (width <= 0 || height <= 0 || grey.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return found;
    }
    const std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)> scanner(
        zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Every symbology is switched off first and QR alone is switched back on, so other barcode
    // kinds are never reported.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    const std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> image(zbar::zbar_image_create(),
                                                                                         &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    // zbar only reads the bytes; they stay owned by the caller.
    zbar::zbar_image_set_data(image.get(), grey.data(), static_cast<unsigned long>(width) * height, nullptr);
    // Zero means no symbols and a negative value an error; both give an empty list.
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0) {
        return found;
    }
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        found.append(QString::fromUtf8(zbar::zbar_symbol_get_data(symbol),
                                       static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(symbol))));
    }
    return found;
}

} // namespace velmora::test
