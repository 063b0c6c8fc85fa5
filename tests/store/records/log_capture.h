#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace velmora::test {

// Collects every debug/warning line printed while it lives (one at a time).
class LogCapture final
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { s_lines = &m_lines; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_lines) {
            s_lines->append(message);
        }
    }

    static inline QStringList* s_lines = nullptr;
    QtMessageHandler m_previous;
    QStringList m_lines;
};

} // namespace velmora::test
