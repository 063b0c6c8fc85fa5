#pragma once

#include <QObject>
#include <QString>

namespace velmora {

enum class DownloadState
{
    idle,
    downloading,
    completed,
    // The transfer ended without the file (after the retries); failureReason says why.
    failed,
};

// The state of one file's bar. Emits changed() after every change. Main thread only.
class DownloadButtonController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadButtonController)

public:
    explicit DownloadButtonController(QObject* parent = nullptr) : QObject(parent) {}

    DownloadState downloadState() const { return m_downloadState; }
    // The percentage received, 0 to 100; meaningful while lengthKnown().
    int progressValue() const { return m_progressValue; }
    // False while the server has not told the body's length: then receivedBytes() is the progress.
    bool lengthKnown() const { return m_lengthKnown; }
    qint64 receivedBytes() const { return m_receivedBytes; }
    QString failureReason() const { return m_failureReason; }

    void startDownload();
    // Sets the percentage; exactly 100 completes the file.
    void setProgressValue(int value);
    // Progress of a body without a known length.
    void setReceivedBytes(qint64 bytes);
    void markFailed(const QString& reason);

Q_SIGNALS:
    void changed();

private:
    DownloadState m_downloadState = DownloadState::idle;
    int m_progressValue = 0;
    bool m_lengthKnown = true;
    qint64 m_receivedBytes = 0;
    QString m_failureReason;
};

} // namespace velmora
