/*
 * Routes Qt's message output into an in-memory list for as long as one capture lives. The
 * constructor registers a static handler and remembers the handler it replaced, and the destructor
 * puts that one back. The handler finds the live capture through a single static pointer, appends
 * the text under the mutex, then runs the callback.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <mutex>

namespace velmora::test {

// Collects every debug, warning and info line printed while it lives, from any thread (one capture
// at a time); `onLine` runs for each line on the thread that wrote it.
class MessageCapture final
{
public:
    explicit MessageCapture(std::function<void(const QString&)> onLine = {}) : m_onLine(std::move(onLine))
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }
    QString text() const { return lines().join(QLatin1Char('\n')); }
    bool contains(const QString& line) const { return lines().contains(line); }
    int count(const QString& line) const { return static_cast<int>(lines().count(line)); }
    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    // The message type and context are ignored, so every kind of message is kept as its text
    // alone, and none is passed on to the previous handler.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        MessageCapture* capture = s_current;
        if (capture == nullptr) {
            return;
        }
        {
            const std::lock_guard lock(capture->m_mutex);
            capture->m_lines.append(message);
        }
        // Runs after the lock is released, so the callback can call lines() or clear() without
        // blocking on the same mutex.
        if (capture->m_onLine) {
            capture->m_onLine(message);
        }
    }

    inline static MessageCapture* s_current = nullptr;
    std::function<void(const QString&)> m_onLine;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace velmora::test
