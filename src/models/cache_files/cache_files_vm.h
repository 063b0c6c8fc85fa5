#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "models/cache_files/download_button_controller.h"
#include "models/env/text_holder.h"
#include "store/result.h"

class QNetworkReply;
class QSettings;

namespace velmora {

class FileDownloader;

// The local file for `name` listed under `path`: the save folder, then the path as typed and the name
// (plain concatenation, as the address is made), in native form. Fails with a message naming the
// path when its ".." parts would lead outside the save folder.
Result<QString> cacheFileTarget(const QString& saveFolder, const QString& path, const QString& name);

// The application-wide model of the cache-files page: the three inputs, kept in the per-user
// preferences, and the batch that copies the files of one folder of a remote repository into the save
// folder, all files at once. A batch runs until every file has finished (downloaded or failed) and
// survives page changes, since the model lives as long as the window. Emits changed() after every
// change of the inputs or the batch; each file's bar has its own controller for its progress. Toasts
// go through ToastUtil. Main thread only.
class CacheFilesVm final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CacheFilesVm)

public:
    using LoadingCallback = std::function<void(bool loading)>;
    using ErrorCallback = std::function<void(const QString& message)>;

    // One file of the batch, in listing order.
    struct Entry
    {
        QString name;
        std::shared_ptr<DownloadButtonController> controller;
    };

    // Preference keys of the three boxes.
    static inline const QString kHostKey = QStringLiteral("hostInput");
    static inline const QString kPathKey = QStringLiteral("pathInput");
    static inline const QString kSaveFolderKey = QStringLiteral("saveFolder");

    explicit CacheFilesVm(QObject* parent = nullptr);
    ~CacheFilesVm() override;

    TextHolder& hostController() { return *_hostController; }
    TextHolder& pathController() { return *_pathController; }
    TextHolder& saveFolderController() { return *_saveFolderController; }
    QString host() const { return _hostController->text(); }
    QString path() const { return _pathController->text(); }
    QString saveFolder() const { return _saveFolderController->text(); }

    // All three inputs are filled.
    bool enableDownload() const;
    // The files of the batch.
    int totalCount() const { return static_cast<int>(_downloadFinishedMap.size()); }
    // The files of the batch that have finished, downloaded or failed (the first number of
    // "下载中 x/y"; the name is the one the page has always used).
    int uncompletedCount() const;
    int failedCount() const;
    // Some file of the batch has not finished yet.
    bool downloading() const;
    // The folder listing of a new batch is being fetched.
    bool listing() const { return m_listing; }

    const QList<Entry>& downloadControllerMap() const { return _downloadControllerMap; }
    // Whether the file of the batch has finished; false for a name outside the batch.
    bool isFinished(const QString& name) const { return _downloadFinishedMap.value(name, false); }

    // The user's local Maven repository: C:\Users\<USERNAME>\.m2\repository on Windows,
    // ~/.m2/repository elsewhere.
    static QString defaultMavenLocalPath();

    // Binds the boxes to the preferences ("hostInput", "pathInput", "saveFolder") and fills them from
    // there; an absent save folder becomes defaultMavenLocalPath() and is stored at once. Runs once;
    // later calls do nothing.
    void init();

    // The main button: starts fetchFilesList when all inputs are filled and no batch or listing is
    // running; otherwise does nothing. Returns whether it started.
    bool startBatch(const LoadingCallback& loading, const ErrorCallback& error);

    // Lists the folder host + path and downloads every plain file it links. `loading` gets true
    // while the listing is fetched; `error` gets the failure's text when the listing fails (the
    // batch is then empty). A path that would lead outside the save folder is refused through
    // `error` before anything is fetched. A success status other than 200 empties the batch with
    // the toast "没有找到任何可下载的文件 <status>".
    void fetchFilesList(LoadingCallback loading, ErrorCallback error);

    // Starts one download per file of the batch, all at once, with one HTTP client for the batch.
    void downloadEachFile();

    // The plain file names an index page links with href="…" (double quotes only), in page order,
    // duplicates included: no sub-folders, no parent, no absolute or full addresses.
    static QStringList _parseHtmlString(const QString& html);

Q_SIGNALS:
    void changed();

private:
    void bind(TextHolder& box, const QString& key, const QString& fallback);
    void clearBatch();
    void onListingFinished(QNetworkReply* reply, const LoadingCallback& loading, const ErrorCallback& error);
    void onFileFinished(const QString& name, const QString& address, const QString& target, bool succeeded,
                        const QString& errorText);

    QList<Entry> _downloadControllerMap;
    QHash<QString, bool> _downloadFinishedMap;
    TextHolder* _hostController;
    TextHolder* _pathController;
    TextHolder* _saveFolderController;
    std::unique_ptr<QSettings> m_preferences;
    std::unique_ptr<FileDownloader> m_downloader;
    bool m_listing = false;
};

} // namespace velmora
