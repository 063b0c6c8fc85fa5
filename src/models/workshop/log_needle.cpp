#include "models/workshop/log_needle.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

namespace {

constexpr qsizetype kFoldBlock = 64 * 1024;
// Longer texts (pasted by mistake, most likely) are looked for decoded: folding works in blocks.
constexpr qsizetype kLongestFolded = 1024;
// Texts with letters beyond ASCII are looked for in decoded blocks of about this size.
constexpr qsizetype kDecodeBlock = 256 * 1024;
// Backward searches look at blocks of this size, last block first.
constexpr qsizetype kBackwardBlock = 256 * 1024;

// Upper-case ASCII only: bytes of multi-byte characters (high bit set) stay as they are. Without a
// branch, so that loops over it become vector instructions.
char foldAscii(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return static_cast<char>(byte | (static_cast<unsigned char>(byte - 'A') < 26 ? 0x20 : 0));
}

// foldAscii over [in, in + length) into out, a block of bytes at a time: the search's main cost.
void foldBlock(const char* in, qsizetype length, char* out)
{
    constexpr qsizetype kLanes = 64;
    qsizetype i = 0;
    for (; i + kLanes <= length; i += kLanes) {
        for (qsizetype lane = 0; lane < kLanes; ++lane) {
            out[i + lane] = foldAscii(in[i + lane]);
        }
    }
    for (; i < length; ++i) {
        out[i] = foldAscii(in[i]);
    }
}

// The first occurrence of needle in [begin, end), or end: the library's search.
const char* librarySearch(const char* begin, const char* end, QByteArrayView needle)
{
    const auto size = static_cast<std::size_t>(needle.size());
    if (end - begin < needle.size()) {
        return end;
    }
#if defined(__GLIBC__)
    const void* at = memmem(begin, static_cast<std::size_t>(end - begin), needle.data(), size);
    return at ? static_cast<const char*>(at) : end;
#else
    return std::search(begin, end, std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
#endif
}

// The first occurrence of needle in [begin, end), or end.
const char* search(const char* begin, const char* end, QByteArrayView needle)
{
    const qsizetype length = needle.size();
#if defined(__SSE2__)
    // Sixteen places at a time, keeping those where the needle's first and last bytes both match;
    // only they are compared whole. The library's search skips at most a needle's length at a time,
    // which for a short needle in a long log is the slower way.
    if (length >= 2) {
        const __m128i first = _mm_set1_epi8(needle.front());
        const __m128i last = _mm_set1_epi8(needle.back());
        for (; end - begin >= length - 1 + 16; begin += 16) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
            const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + length - 1));
            auto candidates = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
            for (; candidates != 0; candidates &= candidates - 1) {
                const char* at = begin + std::countr_zero(candidates);
                if (std::memcmp(at + 1, needle.data() + 1, static_cast<std::size_t>(length - 2)) == 0) {
                    return at;
                }
            }
        }
    }
#endif
    return librarySearch(begin, end, needle);
}

bool hasCasedNonAscii(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.unicode() >= 0x80 && (c.toUpper() != c || c.toLower() != c); });
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Each match of the folded needle starting in [from, to) of the haystack folded, left to right,
// until found returns false.
void eachFoldedMatch(QByteArrayView needle, QByteArrayView haystack, qsizetype from, qsizetype to,
                     const std::function<bool(qsizetype)>& found)
{
    // Folds a block at a time into a scratch copy. Blocks overlap by the needle's length less one,
    // so a match across a border is found whole in the block it starts in.
    std::array<char, kFoldBlock> scratch;
    const qsizetype overlap = needle.size() - 1;
    const qsizetype end = std::min(haystack.size(), to + overlap);
    for (qsizetype block = from; block < to; block += kFoldBlock - overlap) {
        const qsizetype length = std::min(kFoldBlock, end - block);
        // Only matches starting before the next block's start belong to this one.
        const qsizetype ownEnd = std::min(to, block + kFoldBlock - overlap);
        foldBlock(haystack.data() + block, length, scratch.data());
        const char* const scratchEnd = scratch.data() + length;
        for (const char* at = search(scratch.data(), scratchEnd, needle); at != scratchEnd;
             at = search(at + 1, scratchEnd, needle)) {
            const qsizetype pos = block + (at - scratch.data());
            if (pos >= ownEnd) {
                break;
            }
            if (!found(pos)) {
                return;
            }
        }
    }
}

// Where the line holding the byte at pos starts, and where it ends (its break, or the end).
qsizetype lineStart(QByteArrayView haystack, qsizetype pos)
{
    while (pos > 0 && haystack[pos - 1] != '\n') {
        --pos;
    }
    return pos;
}

qsizetype lineEnd(QByteArrayView haystack, qsizetype pos)
{
    const auto at = static_cast<std::size_t>(std::max<qsizetype>(pos, 0));
    const void* found = std::memchr(haystack.data() + at, '\n', static_cast<std::size_t>(haystack.size()) - at);
    return found ? static_cast<const char*>(found) - haystack.data() : haystack.size();
}

// The longest part of the text made of ASCII characters that nothing beyond ASCII folds to ("ſ"
// folds to 's', the Kelvin sign to 'k'), so every match of the text holds a folded match of it.
QByteArray asciiAnchor(const QString& text)
{
    QByteArray best;
    QByteArray run;
    for (const QChar c : text + QChar(0x80)) {
        const char16_t u = c.unicode();
        if (u < 0x80 && u != u's' && u != u'k') {
            run += foldAscii(static_cast<char>(u));
            continue;
        }
        if (run.size() > best.size()) {
            best = run;
        }
        run.clear();
    }
    return best;
}

} // namespace

LogNeedle::LogNeedle(const QString& text) : m_text(text), m_bytes(text.toUtf8())
{
    if (caseFor(text) == Qt::CaseSensitive) {
        m_mode = Mode::Exact;
    } else if (hasCasedNonAscii(text) || m_bytes.size() > kLongestFolded) {
        m_anchor = m_bytes.size() > kLongestFolded ? QByteArray() : asciiAnchor(text);
        m_mode = m_anchor.size() >= 2 ? Mode::Anchored : Mode::Decoded;
    } else {
        m_mode = Mode::AsciiFold;
        std::transform(m_bytes.begin(), m_bytes.end(), m_bytes.begin(), foldAscii);
    }
}

Qt::CaseSensitivity LogNeedle::caseFor(const QString& text)
{
    const bool upper = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isUpper(); });
    return upper ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

qsizetype LogNeedle::findFirst(QByteArrayView haystack, qsizetype from, qsizetype to) const
{
    qsizetype first = -1;
    forEach(haystack, from, to, [&first](qsizetype pos) {
        first = pos;
        return false;
    });
    return first;
}

qsizetype LogNeedle::findLast(QByteArrayView haystack, qsizetype from, qsizetype to) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, haystack.size());
    for (qsizetype blockEnd = to; blockEnd > from;) {
        qsizetype blockStart = std::max(from, blockEnd - kBackwardBlock);
        // A match starts on a character, never inside one.
        while (blockStart > from && isContinuation(haystack[blockStart])) {
            --blockStart;
        }
        qsizetype last = -1;
        forEach(haystack, blockStart, blockEnd, [&last](qsizetype pos) {
            last = pos;
            return true;
        });
        if (last >= 0) {
            return last;
        }
        blockEnd = blockStart;
    }
    return -1;
}

void LogNeedle::forEach(QByteArrayView haystack, qsizetype from, qsizetype to,
                        const std::function<bool(qsizetype)>& found) const
{
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, haystack.size());
    // A match starts on a character, never inside one; decoding from inside one would shift positions.
    while (from < to && isContinuation(haystack[from])) {
        ++from;
    }
    if (isEmpty() || from >= to) {
        return;
    }
    switch (m_mode) {
    case Mode::Exact:
        eachExact(haystack, from, to, found);
        break;
    case Mode::AsciiFold:
        eachFolded(haystack, from, to, found);
        break;
    case Mode::Anchored:
        eachAnchored(haystack, from, to, found);
        break;
    case Mode::Decoded:
        eachDecoded(haystack, from, to, found);
        break;
    }
}

void LogNeedle::eachExact(QByteArrayView haystack, qsizetype from, qsizetype to,
                          const std::function<bool(qsizetype)>& found) const
{
    // Matches start before `to` but may end after it.
    const char* const base = haystack.data();
    const char* const end = base + std::min(haystack.size(), to + m_bytes.size() - 1);
    for (const char* at = search(base + from, end, m_bytes); at != end && at - base < to;
         at = search(at + 1, end, m_bytes)) {
        if (!found(at - base)) {
            return;
        }
    }
}

void LogNeedle::eachFolded(QByteArrayView haystack, qsizetype from, qsizetype to,
                           const std::function<bool(qsizetype)>& found) const
{
    eachFoldedMatch(m_bytes, haystack, from, to, found);
}

void LogNeedle::eachAnchored(QByteArrayView haystack, qsizetype from, qsizetype to,
                             const std::function<bool(qsizetype)>& found) const
{
    // A match lies within one line, and so does the anchor inside it: only the lines where the
    // anchor occurs are decoded. From the start of the line holding `from` to the end of the line
    // holding the last byte a match may start at.
    const qsizetype first = lineStart(haystack, from);
    const qsizetype last = lineEnd(haystack, to - 1);
    qsizetype done = first;
    eachFoldedMatch(m_anchor, haystack, first, last, [&](qsizetype hit) {
        if (hit < done) {
            return true;
        }
        const qsizetype start = lineStart(haystack, hit);
        const qsizetype end = lineEnd(haystack, hit);
        const bool more = eachDecodedIn(haystack, start, end, from, to, found);
        done = end + 1;
        return more && done < to;
    });
}

void LogNeedle::eachDecoded(QByteArrayView haystack, qsizetype from, qsizetype to,
                            const std::function<bool(qsizetype)>& found) const
{
    // Decoded a block of lines at a time: a block ends at a line break, which never falls inside a
    // character, and a match never spans one.
    for (qsizetype start = from; start < to;) {
        const qsizetype end = lineEnd(haystack, std::min(haystack.size(), start + kDecodeBlock));
        if (!eachDecodedIn(haystack, start, end, from, to, found)) {
            return;
        }
        start = end;
    }
}

bool LogNeedle::eachDecodedIn(QByteArrayView haystack, qsizetype start, qsizetype end, qsizetype from, qsizetype to,
                              const std::function<bool(qsizetype)>& found) const
{
    const QString text = QString::fromUtf8(haystack.sliced(start, end - start));
    // Columns are turned into byte positions from the last one on, so each byte is encoded once.
    qsizetype mappedColumn = 0;
    qsizetype pos = start;
    for (qsizetype column = text.indexOf(m_text, 0, Qt::CaseInsensitive); column >= 0;
         column = text.indexOf(m_text, column + 1, Qt::CaseInsensitive)) {
        pos += QStringView(text).sliced(mappedColumn, column - mappedColumn).toUtf8().size();
        mappedColumn = column;
        if (pos >= to) {
            return false;
        }
        if (pos >= from && !found(pos)) {
            return false;
        }
    }
    return true;
}

} // namespace velmora
