#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velmora {

// A growing text buffer that the build commands fill with their output, so that a failed stage can
// show what the tool printed. The workshop owns one and lends it to the commands (as a shared pointer).
class TempLogCacheEntity final
{
public:
    // Appends the text and a line break.
    void append(const QString& text) { append(QByteArrayView(text.toUtf8())); }
    // The same for text given as UTF-8.
    void append(QByteArrayView utf8)
    {
        m_utf8 += utf8;
        m_utf8 += '\n';
    }
    QString get() const { return QString::fromUtf8(m_utf8); }
    void clear() { m_utf8.clear(); }

private:
    // Held as UTF-8: a build may print a hundred megabytes, twice that as text.
    QByteArray m_utf8;
};

} // namespace velmora
