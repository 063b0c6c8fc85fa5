#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <mutex>

namespace velmora::test {

// Collects the debug output while it lives; `onLine` runs for each line on the thread that wrote it.
class DebugCapture final
{
public:
    explicit DebugCapture(std::function<void(const QString&)> onLine = {}) : m_onLine(std::move(onLine))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&DebugCapture::handle);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        DebugCapture* capture = s_current;
        if (!capture) {
            return;
        }
        {
            const std::lock_guard lock(capture->m_mutex);
            capture->m_lines.append(message);
        }
        if (capture->m_onLine) {
            capture->m_onLine(message);
        }
    }

    inline static DebugCapture* s_current = nullptr;
    std::function<void(const QString&)> m_onLine;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace velmora::test
