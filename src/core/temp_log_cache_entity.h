#pragma once

#include <QString>

namespace velmora {

// A growing text buffer that the build commands fill with their output, so that a failed stage can
// show what the tool printed. The workshop owns one and lends it to the commands (as a shared pointer).
class TempLogCacheEntity final
{
public:
    // Appends the text and a line break.
    void append(const QString& text)
    {
        m_text += text;
        m_text += u'\n';
    }
    QString get() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    QString m_text;
};

} // namespace velmora
