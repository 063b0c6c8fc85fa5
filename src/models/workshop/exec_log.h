#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace velmora {

// The workshop's log entries, in order, as UTF-8 in one growing buffer.
//
// A chatty build writes a hundred megabytes; held as UTF-16 strings that is twice as much, so the
// entries are kept as bytes, joined by line breaks, and decoded only when one is read. Appending
// encodes straight into the buffer, which grows geometrically.
class ExecLog final
{
public:
    // Appends one entry made of head followed by tail (tail may be left out).
    void append(QStringView head, QStringView tail = {});
    // The same with the tail given as UTF-8, copied as it is.
    void appendUtf8(QStringView head, QByteArrayView tail);
    void clear();

    qsizetype size() const { return static_cast<qsizetype>(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }
    // The entry at i, decoded; empty for an index out of range.
    QString at(qsizetype i) const;
    QString operator[](qsizetype i) const { return at(i); }
    QStringList toStringList() const;

    // Every entry, joined by '\n', as UTF-8. Valid until the next append or clear.
    QByteArrayView bytes() const { return m_bytes; }
    // Bumped by every clear, so a reader indexing the bytes can tell that they were replaced.
    quint64 generation() const { return m_generation; }

private:
    // Begins an entry with room for at least the given bytes; gives where they go.
    char* startEntry(qsizetype room);

    QByteArray m_bytes;
    std::vector<qsizetype> m_starts;
    quint64 m_generation = 0;
};

} // namespace velmora
