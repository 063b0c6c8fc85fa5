#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <memory>

class QNetworkAccessManager;
class QTemporaryFile;

namespace velmora {

// When a failed download is tried again: up to kMaxRetries more attempts, each after
// timings().downloadRetryWait, for a missing answer, a transport failure or one of the statuses a
// busy or restarting server gives. A cancelled download is never tried again.
namespace DownloadRetry {
inline constexpr int kMaxRetries = 3;
bool isRetryableStatus(int status);
bool isRetryableError(QNetworkReply::NetworkError error);
} // namespace DownloadRetry

// One file being fetched into its target. The body goes into a temporary file beside the target
// that is renamed into place only when the whole body has arrived, so an existing file is never
// replaced by a broken one and a failed transfer leaves nothing behind. Missing folders of the target
// are made. Main thread only; owned by the FileDownloader that made it.
class FileDownload final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDownload)

public:
    FileDownload(QNetworkAccessManager& manager, QUrl url, QString target, QObject* parent);
    ~FileDownload() override;

    QUrl url() const { return m_url; }
    QString target() const { return m_target; }
    bool isFinished() const { return m_finished; }
    // Meaningful once finished: whether the target now holds the whole body, else why not.
    bool succeeded() const { return m_succeeded; }
    QString errorText() const { return m_errorText; }
    // Attempts made again so far.
    int retries() const { return m_retries; }

    // Stops the transfer (or the wait before the next attempt) for good; finishes as failed.
    void cancel();

Q_SIGNALS:
    // After each piece written: the bytes of the body so far and its length, -1 when the server sent
    // none (or sent the body compressed). A new attempt starts again from 0.
    void progress(qint64 received, qint64 total);
    // An attempt failed and the next one starts after the wait.
    void retrying(int retry, const QString& reason);
    // Once, at the end, whatever the outcome.
    void finished();

private:
    friend class FileDownloader;
    void startAttempt();
    void onReadyRead();
    void onReplyFinished();
    // Renames the complete temporary file to the target; the failure's text, or the empty text.
    QString moveIntoPlace();
    void finish(bool succeeded, const QString& errorText);
    bool statusIsSuccess() const;

    QNetworkAccessManager& m_manager;
    const QUrl m_url;
    const QString m_target;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QTemporaryFile> m_file;
    QTimer m_retryTimer;
    qint64 m_received = 0;
    qint64 m_total = -1;
    int m_retries = 0;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_succeeded = false;
    QString m_errorText;
};

// The HTTP client of one download batch: one connection pool for all of its files, all of them
// started at once. Main thread only.
class FileDownloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDownloader)

public:
    explicit FileDownloader(QObject* parent = nullptr);
    ~FileDownloader() override;

    // Fetches `url` into the file `target`, starting from the event loop (connect to the download's
    // signals before returning to it); many downloads asked for at once start a few dozen per turn.
    // The download belongs to this downloader.
    FileDownload* download(const QUrl& url, const QString& target);

private:
    void startPending();

    QNetworkAccessManager* m_manager;
    QList<QPointer<FileDownload>> m_pending;
    QTimer m_startTimer;
};

} // namespace velmora
