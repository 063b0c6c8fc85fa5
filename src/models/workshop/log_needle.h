#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace velmora {

// A search text looked for in a log's UTF-8 bytes.
//
// Case is ignored unless the text holds an upper-case letter. Without case, ASCII letters are
// folded byte-wise on the fly. A text with other cased letters (é, Д) is compared in decoded form,
// line by line: only the lines holding its longest ASCII part, when it has one of two bytes or more,
// otherwise every line.
class LogNeedle final
{
public:
    explicit LogNeedle(const QString& text = {});

    bool isEmpty() const { return m_text.isEmpty(); }
    const QString& text() const { return m_text; }
    static Qt::CaseSensitivity caseFor(const QString& text);

    // The first match that starts in [from, to) of haystack, or -1. A match may run past `to`.
    qsizetype findFirst(QByteArrayView haystack, qsizetype from, qsizetype to) const;
    // The last match that starts in [from, to), or -1.
    qsizetype findLast(QByteArrayView haystack, qsizetype from, qsizetype to) const;
    // Calls found(pos) for each match starting in [from, to), left to right, until it returns false;
    // in one pass, where a findFirst per match would start over each time.
    void forEach(QByteArrayView haystack, qsizetype from, qsizetype to,
                 const std::function<bool(qsizetype)>& found) const;
    // The text's length in bytes: how far a match reaches.
    qsizetype byteSize() const { return m_bytes.size(); }

private:
    enum class Mode
    {
        Exact,
        AsciiFold,
        Anchored,
        Decoded
    };
    void eachExact(QByteArrayView haystack, qsizetype from, qsizetype to,
                   const std::function<bool(qsizetype)>& found) const;
    void eachFolded(QByteArrayView haystack, qsizetype from, qsizetype to,
                    const std::function<bool(qsizetype)>& found) const;
    void eachAnchored(QByteArrayView haystack, qsizetype from, qsizetype to,
                      const std::function<bool(qsizetype)>& found) const;
    void eachDecoded(QByteArrayView haystack, qsizetype from, qsizetype to,
                     const std::function<bool(qsizetype)>& found) const;
    // Calls found for each match starting in [from, to) within the lines [start, end), decoded; false
    // once found asked to stop or a match starts at `to` or later.
    bool eachDecodedIn(QByteArrayView haystack, qsizetype start, qsizetype end, qsizetype from, qsizetype to,
                       const std::function<bool(qsizetype)>& found) const;

    QString m_text;
    // The text as UTF-8; ASCII letters in lower case when folding.
    QByteArray m_bytes;
    // Anchored: the longest part of the text that only ASCII letters can match, folded.
    QByteArray m_anchor;
    Mode m_mode = Mode::Exact;
};

} // namespace velmora
