/*
 * Turns a text into a QR code image once, at construction, and paints it scaled on a fixed square
 * widget. encode makes a greyscale image at one pixel per module, with a white quiet zone around
 * it. paintEvent only scales that stored image, so a repaint never encodes the text again.
 */
#include "ui/comm/qr_code_view.h"

#include <QPainter>

#include <qrcodegen.hpp>

namespace velmora {

namespace {

constexpr int kQuietZone = 4;

// A null image stands for "no code"; hasCode and paintEvent both test for it.
QImage encode(const QString& text)
{
    if (text.isEmpty()) {
        return {};
    }
    // encodeText takes a C string, so the text is passed as UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    try {
        const qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(utf8.constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int size = code.getSize();
        // Example: a 25-module code gives a 33 × 33 image, 25 + 2 × 4, already white everywhere
        // outside the dark modules.
        QImage image(size + 2 * kQuietZone, size + 2 * kQuietZone, QImage::Format_Grayscale8);
        image.fill(255);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (code.getModule(x, y)) {
                    image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
                }
            }
        }
        return image;
    } catch (const qrcodegen::data_too_long&) {
        // Texts beyond the largest code have no picture; the view stays empty.
        return {};
    }
}

} // namespace

QrCodeView::QrCodeView(const QString& text, int size, QWidget* parent)
    : QWidget(parent), m_text(text), m_modules(encode(text))
{
    setObjectName(QStringLiteral("qrCodeView"));
    setFixedSize(size, size);
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    if (m_modules.isNull()) {
        return;
    }
    QPainter painter(this);
    // Whole pixels per module keep the edges sharp for a camera; the rest is white margin.
    const int side = std::min(width(), height());
    // Example: a 150 px widget and a 33 px image give a scale of 4 (150 / 33, rounded down), a 132
    // px code and 9 px of white on each side; the scale never goes below 1.
    const int scale = std::max(1, side / m_modules.width());
    const int drawn = scale * m_modules.width();
    const QRect target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    painter.fillRect(rect(), Qt::white);
    painter.drawImage(target, m_modules);
}

} // namespace velmora
