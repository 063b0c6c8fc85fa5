#pragma once

#include <QString>

namespace velmora {

// A growing text buffer that the build commands fill, so a failed stage can quote the build output.
class TempLogCacheEntity final
{
public:
    // Adds the text followed by a line break.
    void append(const QString& text)
    {
        m_text += text;
        m_text += u'\n';
    }
    const QString& get() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    QString m_text;
};

} // namespace velmora
