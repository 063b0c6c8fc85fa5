#include "services/download/file_downloader.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "core/timings.h"

namespace velmora {

namespace {

// What the reply may hold in memory before it stops reading from the socket: the body goes to disk
// as it comes, so a large file never sits in memory whole.
constexpr qint64 kReadBufferSize = 256 * 1024;

// The body's length when the server gave one for the bytes as they arrive; -1 otherwise (a compressed
// body is inflated on the way, so its header counts other bytes).
qint64 announcedLength(const QNetworkReply& reply)
{
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        return -1;
    }
    const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() ? length.toLongLong() : -1;
}

} // namespace

namespace DownloadRetry {

bool isRetryableStatus(int status)
{
    static constexpr std::array kStatuses{408, 429, 440, 460, 499, 500, 502, 503, 504,
                                          520, 521, 522, 523, 524, 525, 527, 598, 599};
    return std::find(kStatuses.begin(), kStatuses.end(), status) != kStatuses.end();
}

bool isRetryableError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

} // namespace DownloadRetry

FileDownload::FileDownload(QNetworkAccessManager& manager, QUrl url, QString target, QObject* parent)
    : QObject(parent), m_manager(manager), m_url(std::move(url)), m_target(std::move(target))
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &FileDownload::startAttempt);
}

FileDownload::~FileDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void FileDownload::cancel()
{
    if (m_finished) {
        return;
    }
    m_cancelled = true;
    m_retryTimer.stop();
    if (m_reply) {
        // Ends in onReplyFinished, which sees the cancel and does not try again.
        m_reply->abort();
        return;
    }
    finish(false, QStringLiteral("下载已取消"));
}

void FileDownload::startAttempt()
{
    if (m_cancelled || m_finished) {
        return;
    }
    const QString folder = QFileInfo(m_target).absolutePath();
    if (!QDir().mkpath(folder)) {
        finish(false, QStringLiteral("无法创建目录 %1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    // Beside the target, so the final rename stays on one file system; hidden from folder views.
    m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.") + QFileInfo(m_target).fileName() +
                                              QStringLiteral(".XXXXXX.download"));
    if (!m_file->open()) {
        const QString reason = m_file->errorString();
        m_file.reset();
        finish(false, QStringLiteral("无法写入 %1: %2").arg(QDir::toNativeSeparators(m_target), reason));
        return;
    }
    m_received = 0;
    m_total = -1;
    QNetworkReply* reply = m_manager.get(QNetworkRequest(m_url));
    reply->setReadBufferSize(kReadBufferSize);
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_reply) {
            m_total = announcedLength(*m_reply);
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, &FileDownload::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &FileDownload::onReplyFinished);
}

bool FileDownload::statusIsSuccess() const
{
    const int status = m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    return status >= 200 && status < 300;
}

void FileDownload::onReadyRead()
{
    if (!m_reply || !m_file) {
        return;
    }
    const QByteArray piece = m_reply->readAll();
    // The body of an error answer is the server's message, not the file.
    if (piece.isEmpty() || !statusIsSuccess()) {
        return;
    }
    if (m_file->write(piece) != piece.size()) {
        // Ends the reply; onReplyFinished reports the write failure kept in the file.
        m_reply->abort();
        return;
    }
    m_received += piece.size();
    Q_EMIT progress(m_received, m_total);
}

void FileDownload::onReplyFinished()
{
    QNetworkReply* reply = m_reply;
    if (reply == nullptr) {
        return;
    }
    if (reply->isOpen()) {
        onReadyRead();
    }
    m_reply = nullptr;
    reply->deleteLater();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool writeFailed = m_file && m_file->error() != QFileDevice::NoError;
    const bool answered = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    // The network layer reports a connection that closes before the announced length as a success.
    const bool cutShort = answered && m_total >= 0 && m_received != m_total;
    if (answered && !cutShort && !writeFailed) {
        const QString reason = moveIntoPlace();
        m_file.reset();
        if (!reason.isEmpty()) {
            finish(false, QStringLiteral("无法保存 %1: %2").arg(QDir::toNativeSeparators(m_target), reason));
            return;
        }
        finish(true, {});
        return;
    }

    // Dropping the temporary file removes it; the target stays as it was.
    const QString writeError = writeFailed ? m_file->errorString() : QString();
    m_file.reset();
    if (m_cancelled) {
        finish(false, QStringLiteral("下载已取消"));
        return;
    }
    if (writeFailed) {
        finish(false, QStringLiteral("无法写入 %1: %2").arg(QDir::toNativeSeparators(m_target), writeError));
        return;
    }
    QString reason;
    bool retryable = false;
    if (cutShort) {
        reason = QStringLiteral("连接在传输中断开: 收到 %1 / %2 字节").arg(m_received).arg(m_total);
        retryable = true;
    } else if (status > 0 && (status < 200 || status >= 300)) {
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        reason = QStringLiteral("HTTP %1 %2").arg(status).arg(phrase).trimmed();
        retryable = DownloadRetry::isRetryableStatus(status);
    } else {
        reason = reply->errorString();
        retryable = DownloadRetry::isRetryableError(reply->error());
    }
    if (!retryable || m_retries >= DownloadRetry::kMaxRetries) {
        finish(false, reason);
        return;
    }
    ++m_retries;
    const auto wait = timings().downloadRetryWait;
    qInfo().noquote() << QStringLiteral("下载重试 %1/%2，%3 毫秒后: %4, 原因: %5")
                             .arg(m_retries)
                             .arg(DownloadRetry::kMaxRetries)
                             .arg(wait.count())
                             .arg(m_url.toString(), reason);
    Q_EMIT retrying(m_retries, reason);
    m_retryTimer.start(wait);
}

QString FileDownload::moveIntoPlace()
{
    if (!m_file->flush()) {
        return m_file->errorString();
    }
    m_file->close();
    // A new file gets the usual permissions instead of the temporary file's owner-only ones; a
    // replaced file keeps its own. No sync to disk: a cache file can be fetched again, and syncing
    // every file of a large batch on this thread would stall the window.
    const QFileInfo existing(m_target);
    const QFileDevice::Permissions permissions =
        existing.exists() ? existing.permissions()
                          : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    m_file->setPermissions(permissions);
    // Replaces an existing target in one step on every system (QFile::rename refuses to).
    std::error_code error;
    std::filesystem::rename(m_file->fileName().toStdU16String(), m_target.toStdU16String(), error);
    if (error) {
        return QString::fromStdString(error.message());
    }
    m_file->setAutoRemove(false);
    return {};
}

void FileDownload::finish(bool succeeded, const QString& errorText)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_succeeded = succeeded;
    m_errorText = errorText;
    Q_EMIT finished();
}

FileDownloader::FileDownloader(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    m_startTimer.setSingleShot(true);
    connect(&m_startTimer, &QTimer::timeout, this, &FileDownloader::startPending);
}

FileDownloader::~FileDownloader()
{
    // The downloads stop their replies, which the manager owns: they go first.
    qDeleteAll(findChildren<FileDownload*>(QString(), Qt::FindDirectChildrenOnly));
}

FileDownload* FileDownloader::download(const QUrl& url, const QString& target)
{
    auto* download = new FileDownload(*m_manager, url, target, this);
    m_pending.append(download);
    if (!m_startTimer.isActive()) {
        m_startTimer.start(0);
    }
    return download;
}

void FileDownloader::startPending()
{
    // A few dozen per turn of the event loop: starting hundreds at once would hold up the window
    // for a moment, while the connections only take a few requests at a time anyway.
    constexpr int kStartsPerTurn = 32;
    for (int started = 0; started < kStartsPerTurn && !m_pending.isEmpty(); ++started) {
        if (const QPointer<FileDownload> next = m_pending.takeFirst()) {
            next->startAttempt();
        }
    }
    if (!m_pending.isEmpty()) {
        m_startTimer.start(0);
    }
}

} // namespace velmora
