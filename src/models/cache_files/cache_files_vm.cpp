/*
 * View model of the cache-files page. Three text holders (host, path and save folder) are bound to
 * a per-user preferences store, so init must run before any input is used. startBatch fetches
 * host+path as an HTML listing and turns each bare href name into an entry. It then downloads all
 * entries at once into the save folder plus path, tracking each name through its controller in
 * _downloadControllerMap and a done flag in _downloadFinishedMap. The counts, the downloading
 * state and the closing toast are all derived from those two containers.
 */
#include "models/cache_files/cache_files_vm.h"

#include <QDebug>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>

#include "models/toast/toast_util.h"
#include "services/download/file_downloader.h"

namespace velmora {

namespace {

// The per-user preferences store of the page's inputs (separate from the record stores).
std::unique_ptr<QSettings> openPreferences()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                       QStringLiteral("preferences"));
}

bool isDotsOnly(const QString& name)
{
    // "." and ".." are dots only; an empty name would count too, but the parser skips it first.
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == u'.'; });
}

} // namespace

Result<QString> cacheFileTarget(const QString& saveFolder, const QString& path, const QString& name)
{
    // Both sides are cleaned after separators are normalised, so ".." parts are resolved before
    // the prefix test. With root "/data/m2", path "org/" and name "a.jar", the target is
    // "/data/m2/org/a.jar" and is accepted. Path "../x/" gives "/data/x/a.jar", which is refused.
    // A target equal to the root itself fails because it lacks the trailing "/".
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(saveFolder));
    const QString target = QDir::cleanPath(root + u'/' + QDir::fromNativeSeparators(path + name));
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (root.isEmpty() || !target.startsWith(prefix)) {
        return Failure(QStringLiteral("Path “%1” 会把文件保存到文件保存路径之外，已拒绝下载").arg(path));
    }
    return QDir::toNativeSeparators(target);
}

CacheFilesVm::CacheFilesVm(QObject* parent)
    : QObject(parent), _hostController(new TextHolder(this)), _pathController(new TextHolder(this)),
      _saveFolderController(new TextHolder(this))
{}

CacheFilesVm::~CacheFilesVm() = default;

bool CacheFilesVm::enableDownload() const
{
    // All three inputs must be non-empty; text made only of blanks still counts as filled.
    return !host().isEmpty() && !path().isEmpty() && !saveFolder().isEmpty();
}

int CacheFilesVm::uncompletedCount() const
{
    // Counts the names whose flag is true, which onFileFinished sets when a file has ended.
    return static_cast<int>(std::count(_downloadFinishedMap.cbegin(), _downloadFinishedMap.cend(), true));
}

int CacheFilesVm::failedCount() const
{
    return static_cast<int>(
        std::count_if(_downloadControllerMap.cbegin(), _downloadControllerMap.cend(),
                      [](const Entry& entry) { return entry.controller->downloadState() == DownloadState::failed; }));
}

bool CacheFilesVm::downloading() const
{
    // True while any name is still false. With no names at all it is false.
    return std::find(_downloadFinishedMap.cbegin(), _downloadFinishedMap.cend(), false) != _downloadFinishedMap.cend();
}

QString CacheFilesVm::defaultMavenLocalPath()
{
#ifdef Q_OS_WIN
    // On Windows the path is built from the USERNAME variable rather than the home folder.
    return QStringLiteral("C:\\Users\\") + qEnvironmentVariable("USERNAME") + QStringLiteral("\\.m2\\repository");
#else
    return QDir::homePath() + QStringLiteral("/.m2/repository");
#endif
}

void CacheFilesVm::init()
{
    // A second call returns early, so the listeners are never connected twice.
    if (m_preferences) {
        return;
    }
    m_preferences = openPreferences();
    bind(*_hostController, kHostKey, QString());
    bind(*_pathController, kPathKey, QString());
    bind(*_saveFolderController, kSaveFolderKey, defaultMavenLocalPath());
}

void CacheFilesVm::bind(TextHolder& box, const QString& key, const QString& fallback)
{
    // The listener comes first, so filling the box stores its value (the default on a first run).
    connect(&box, &TextHolder::textChanged, this, [this, key](const QString& text) {
        m_preferences->setValue(key, text);
        m_preferences->sync();
        Q_EMIT changed();
    });
    // The fallback is used only when the key is missing, so a stored empty text stays empty. Each
    // later change is written and synced at once.
    box.setText(m_preferences->contains(key) ? m_preferences->value(key).toString() : fallback);
}

bool CacheFilesVm::startBatch(const LoadingCallback& loading, const ErrorCallback& error)
{
    // Refused while an input is empty, while files are still downloading, or while a listing is in
    // flight. A true result means the listing was requested, not that it succeeded.
    if (!enableDownload() || downloading() || m_listing) {
        return false;
    }
    fetchFilesList(loading, error);
    return true;
}

void CacheFilesVm::clearBatch()
{
    _downloadControllerMap.clear();
    _downloadFinishedMap.clear();
    m_downloader.reset();
}

void CacheFilesVm::fetchFilesList(LoadingCallback loading, ErrorCallback error)
{
    const auto report = [&error](const QString& message) {
        if (error) {
            error(message);
        }
    };
    // No listed name holds a slash, so the path alone decides whether a target leaves the folder.
    if (const Result<QString> probe = cacheFileTarget(saveFolder(), path(), QStringLiteral("x")); !probe) {
        // Reported before loading begins, so the loading callback is never switched on for a
        // refused path.
        report(probe.error());
        return;
    }
    if (loading) {
        loading(true);
    }
    m_listing = true;
    // The previous batch is dropped before the request, so the page shows no files until the new
    // listing arrives.
    clearBatch();
    Q_EMIT changed();

    auto* client = new QNetworkAccessManager(this);
    // Host and path are joined with no separator added, so the host text must already end where
    // the path begins.
    QNetworkReply* reply = client->get(QNetworkRequest(QUrl(host() + path())));
    connect(reply, &QNetworkReply::finished, this, [this, client, reply, loading, error] {
        reply->deleteLater();
        client->deleteLater();
        onListingFinished(reply, loading, error);
    });
}

void CacheFilesVm::onListingFinished(QNetworkReply* reply, const LoadingCallback& loading, const ErrorCallback& error)
{
    // The listing flag and the loading state are cleared before any outcome is handled, so every
    // path ends them.
    m_listing = false;
    if (loading) {
        loading(false);
    }
    const auto fail = [this, &error](const QString& message) {
        Q_EMIT changed();
        if (error) {
            error(message);
        }
    };
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Any status other than 200, including 0 when there is none, leads to a toast instead of the
    // error callback.
    if (status != 200) {
        Q_EMIT changed();
        ToastUtil::showPrettyToast(QStringLiteral("没有找到任何可下载的文件 %1").arg(status));
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString page = decoder.decode(reply->readAll());
    // A listing that is not valid UTF-8 is treated as an error rather than parsed.
    if (decoder.hasError()) {
        fail(QStringLiteral("文件列表不是文本: %1").arg(reply->url().toString()));
        return;
    }
    QSet<QString> seen;
    for (const QString& name : _parseHtmlString(page)) {
        // Duplicate names are dropped, and the first occurrence keeps its place in the listing
        // order.
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        _downloadControllerMap.append(Entry{name, std::make_shared<DownloadButtonController>()});
        _downloadFinishedMap.insert(name, false);
    }
    Q_EMIT changed();
    // Downloading starts only when at least one name was found; an empty listing just ends there.
    if (!_downloadControllerMap.isEmpty()) {
        downloadEachFile();
    }
}

QStringList CacheFilesVm::_parseHtmlString(const QString& html)
{
    // Only double-quoted href values are captured. Values with a slash or backslash, and ".",
    // "..", are skipped, so only plain file names in the listed folder remain.
    static const QRegularExpression link(QStringLiteral(R"re(href="([^"]+)")re"));
    QStringList names;
    for (const QRegularExpressionMatch& match : link.globalMatch(html)) {
        const QString name = match.captured(1);
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || isDotsOnly(name)) {
            continue;
        }
        names.append(name);
    }
    return names;
}

void CacheFilesVm::downloadEachFile()
{
    // A new downloader is made for each batch and replaces any earlier one.
    m_downloader = std::make_unique<FileDownloader>();
    const QString host = this->host();
    const QString path = this->path();
    const QString saveFolder = this->saveFolder();
    for (const Entry& entry : std::as_const(_downloadControllerMap)) {
        const QString name = entry.name;
        DownloadButtonController* controller = entry.controller.get();
        const QString address = host + path + name;
        controller->startDownload();
        const Result<QString> target = cacheFileTarget(saveFolder, path, name);
        if (!target) {
            // A name whose target falls outside the folder ends at once as a failure, without a
            // transfer.
            onFileFinished(name, address, QString(), false, target.error());
            continue;
        }
        FileDownload* download = m_downloader->download(QUrl(address), *target);
        connect(download, &FileDownload::progress, controller, [controller](qint64 received, qint64 total) {
            if (total > 0) {
                // 100 completes the bar, and the file is in place only once the transfer has ended.
                controller->setProgressValue(std::min(99, qRound(static_cast<double>(received) * 100.0 / total)));
            } else {
                controller->setReceivedBytes(received);
            }
        });
        connect(download, &FileDownload::finished, this, [this, download, name, address] {
            onFileFinished(name, address, download->target(), download->succeeded(), download->errorText());
        });
    }
}

void CacheFilesVm::onFileFinished(const QString& name, const QString& address, const QString& target, bool succeeded,
                                  const QString& errorText)
{
    // A name missing from the current entries, such as one whose batch has been cleared, is
    // ignored.
    const auto entry = std::find_if(_downloadControllerMap.cbegin(), _downloadControllerMap.cend(),
                                    [&name](const Entry& e) { return e.name == name; });
    if (entry == _downloadControllerMap.cend()) {
        return;
    }
    if (succeeded) {
        entry->controller->setProgressValue(100);
        qDebug().noquote() << address + QStringLiteral(" 下载成功，保存在 ") + target;
    } else {
        entry->controller->markFailed(errorText);
        qDebug().noquote() << QStringLiteral("下载失败: ") + address + QStringLiteral(", 错误信息: ") + errorText;
    }
    _downloadFinishedMap.insert(name, true);
    Q_EMIT changed();
    if (!downloading()) {
        const int failed = failedCount();
        // For example, 10 files with 2 failures give done 8 and the toast "下载完成 8 个, 失败 2 个".
        const int done = totalCount() - failed;
        ToastUtil::showPrettyToast(failed == 0 ? QStringLiteral("下载完成 %1 个").arg(done)
                                               : QStringLiteral("下载完成 %1 个, 失败 %2 个").arg(done).arg(failed),
                                   failed == 0);
    }
}

} // namespace velmora
