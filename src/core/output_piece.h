#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora {

// One piece of a program's output as its receiver gets it: trimmed, never empty, readable as text
// and as UTF-8. Each form is made from the other on first use, so a receiver that stores bytes (the
// workshop log) never pays for decoding, and one that reads text gets the same text as always.
//
// A piece lives for one call of the receiver; the text and bytes it hands out may be reused for
// the next piece. A copy may be kept; a reference or view may not.
class OutputPiece final
{
public:
    // A text is a piece (implicitly, so a receiver can be handed a message in place of output).
    OutputPiece(const QString& text) : m_text(&text) {} // NOLINT(google-explicit-constructor)
    // Output that is plain ASCII and already trimmed; its text is decoded into scratch on demand.
    OutputPiece(QByteArrayView ascii, QString& scratch) : m_ascii(ascii), m_scratch(&scratch) {}

    const QString& text() const;
    // Lets a receiver written for text take a piece as it is.
    operator const QString&() const { return text(); } // NOLINT(google-explicit-constructor)
    QByteArrayView utf8() const;
    bool isEmpty() const { return m_scratch ? m_ascii.isEmpty() : m_text->isEmpty(); }

private:
    mutable const QString* m_text = nullptr;
    QByteArrayView m_ascii;
    QString* m_scratch = nullptr;
    mutable QByteArray m_utf8;
};

// Whether every byte is below 0x80 (and so the bytes are their own UTF-8 and Latin-1).
bool isAscii(QByteArrayView bytes);
// The bytes without ASCII white space (as QChar::isSpace sees it) at either end.
QByteArrayView trimAsciiSpace(QByteArrayView bytes);

} // namespace velmora
