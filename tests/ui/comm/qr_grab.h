#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "support/qr_decode.h"

namespace velmora::test {

// The QR codes visible in a picture, read with zbar.
inline QStringList decodeQr(const QImage& picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* row = grey.constScanLine(y);
        bytes.insert(bytes.end(), row, row + grey.width());
    }
    return decodeQrCodes(bytes, grey.width(), grey.height());
}

// The QR codes the widget shows on screen.
inline QStringList decodeQr(QWidget& widget)
{
    return decodeQr(widget.grab().toImage());
}

} // namespace velmora::test
