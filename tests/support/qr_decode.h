#pragma once

#include <QStringList>
#include <cstdint>
#include <vector>

namespace velmora::test {

// Every QR code that the zbar library finds in an 8-bit grey picture (one byte per pixel, rows of
// `width` bytes), decoded as UTF-8. Tests turn a grabbed widget into such bytes first.
QStringList decodeQrCodes(const std::vector<std::uint8_t>& grey, int width, int height);

} // namespace velmora::test
