#include "core/output_piece.h"

#include <QStringDecoder>
#include <cstddef>

namespace velmora {

const QString& OutputPiece::text() const
{
    if (!m_text) {
        // The scratch text's buffer is reused from piece to piece unless a receiver kept a copy.
        if (!m_scratch->isDetached()) {
            *m_scratch = QString();
        }
        QStringDecoder latin1(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
        m_scratch->resize(latin1.requiredSpace(m_ascii.size()));
        const QChar* end = latin1.appendToBuffer(m_scratch->data(), m_ascii);
        m_scratch->truncate(end - m_scratch->constData());
        m_text = m_scratch;
    }
    return *m_text;
}

QByteArrayView OutputPiece::utf8() const
{
    if (m_scratch) {
        return m_ascii;
    }
    if (m_utf8.isNull()) {
        m_utf8 = m_text->toUtf8();
    }
    return m_utf8;
}

bool isAscii(QByteArrayView bytes)
{
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = at + bytes.size();
    // A block at a time, with no branch inside, so the compiler can use vector instructions: a
    // chatty build prints megabytes, almost all of them ASCII.
    constexpr std::ptrdiff_t kBlock = 64;
    for (; end - at >= kBlock; at += kBlock) {
        unsigned char any = 0;
        for (std::ptrdiff_t i = 0; i < kBlock; ++i) {
            any |= at[i];
        }
        if (any & 0x80) {
            return false;
        }
    }
    unsigned char any = 0;
    for (; at < end; ++at) {
        any |= *at;
    }
    return (any & 0x80) == 0;
}

QByteArrayView trimAsciiSpace(QByteArrayView bytes)
{
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (end > begin && isSpace(bytes[end - 1])) {
        --end;
    }
    while (begin < end && isSpace(bytes[begin])) {
        ++begin;
    }
    return bytes.sliced(begin, end - begin);
}

} // namespace velmora
