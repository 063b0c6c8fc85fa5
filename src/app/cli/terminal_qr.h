#pragma once

#include <QString>
#include <QStringList>

namespace velmora::cli {

// The text as a QR code drawn with half-block characters, two modules per character row, with a
// quiet zone of two modules. Empty when the text does not fit a QR code.
QStringList terminalQrCode(const QString& text);

} // namespace velmora::cli
