#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

namespace velmora {

// A search text looked for in a log's UTF-8 bytes.
//
// Case is ignored unless the text holds an upper-case letter. Without case, ASCII letters are
// folded byte-wise on the fly; a text with other cased letters (é, Д) is looked for line by line in
// decoded form, which is slower but rare.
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

private:
    enum class Mode
    {
        Exact,
        AsciiFold,
        Decoded
    };
    // Calls found(pos) for each match starting in [from, to), left to right, until it returns false.
    void eachMatch(QByteArrayView haystack, qsizetype from, qsizetype to,
                   const std::function<bool(qsizetype)>& found) const;
    void eachExact(QByteArrayView haystack, qsizetype from, qsizetype to,
                   const std::function<bool(qsizetype)>& found) const;
    void eachFolded(QByteArrayView haystack, qsizetype from, qsizetype to,
                    const std::function<bool(qsizetype)>& found) const;
    void eachDecoded(QByteArrayView haystack, qsizetype from, qsizetype to,
                     const std::function<bool(qsizetype)>& found) const;

    QString m_text;
    // The text as UTF-8; ASCII letters in lower case when folding.
    QByteArray m_bytes;
    Mode m_mode = Mode::Exact;
};

} // namespace velmora
