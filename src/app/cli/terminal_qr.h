#pragma once

#include <QString>
#include <QStringList>

namespace velmora::cli {

// The text as a QR code for a terminal: half-block characters, two module rows per line, with a
// quiet zone of four modules. Each line sets black on white itself, so dark modules are dark and the
// code reads the same on light and dark terminal themes. Empty when the text does not fit a QR code.
QStringList terminalQrCode(const QString& text);

} // namespace velmora::cli
