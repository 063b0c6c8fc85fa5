/*
 * Drives the cache-files page against a small HTTP server on loopback so that a batch download
 * freezes part way, then grabs the window. DemoRepository serves a folder index and the files of
 * kFiles, each cut off at its share, and keeps stalled sockets open so those downloads neither
 * finish nor fail. shootCacheFilesScene starts the server, fills the page's host, path and save
 * folder, starts the batch and polls the view model until the counts match kFiles before saving.
 */
#include "app/screenshots/cache_files_scene.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "models/cache_files/cache_files_vm.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/router.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Both the path the index answers and the prefix of every file path; the scene also types it into
// the page's path field.
const QString kFolder = u"/repository/com/velmora/demo/2.3.0/"_s;

// One file of the demo folder: its size and how much of it the server sends before it stalls
// (1.0 for all of it; 0 for a file the server does not have).
struct DemoFile
{
    QString name;
    qint64 size;
    double sent;
};

const QList<DemoFile> kFiles{
    {u"demo-2.3.0.pom"_s, 2 * 1024, 1.0},    {u"demo-2.3.0.aar"_s, 8 * 1024 * 1024, 0.72},
    {u"demo-2.3.0.module"_s, 6 * 1024, 1.0}, {u"demo-2.3.0-sources.jar"_s, 4 * 1024 * 1024, 0.31},
    {u"demo-2.3.0-javadoc.jar"_s, 0, 0.0},   {u"demo-2.3.0.jar"_s, 3 * 1024 * 1024, 0.54},
    {u"demo-2.3.0.pom.sha1"_s, 40, 1.0},     {u"demo-2.3.0-release.aar"_s, 12 * 1024 * 1024, 0.12},
    {u"demo-2.3.0.module.sha1"_s, 40, 1.0},
};

// A repository that answers the folder with its index and each file with its length and as much of
// its body as the file's share says; the stalled ones stay open until the server goes.
class DemoRepository final : public QTcpServer
{
public:
    DemoRepository()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                // The socket is the handler's context. Sockets from nextPendingConnection are
                // children of the server, so the stalled ones close when it is destroyed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
            }
        });
    }

private:
    void answer(QTcpSocket* socket)
    {
        // Bytes of one connection pile up across readyRead signals until the blank line that ends
        // the headers has come.
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        // The request line reads "GET <path> HTTP/1.1", so the second word is the path; a line
        // without one gives an empty path and ends in the 404.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        if (path == kFolder) {
            QByteArray index = "<html><body><h1>Index of " + kFolder.toUtf8() + "</h1><pre><a href=\"../\">../</a>\n";
            for (const DemoFile& file : kFiles) {
                index += "<a href=\"" + file.name.toUtf8() + "\">" + file.name.toUtf8() + "</a>\n";
            }
            index += "</pre></body></html>\n";
            send(socket, "200 OK", index, index.size(), true);
            return;
        }
        for (const DemoFile& file : kFiles) {
            // A listed file with share 0 is skipped here and falls through to the 404 below.
            if (kFolder + file.name != path || file.sent <= 0.0) {
                continue;
            }
            const qint64 sent = static_cast<qint64>(static_cast<double>(file.size) * file.sent);
            // The header promises the full size but only the share is written, so a partial file
            // is never closed and its client keeps waiting.
            send(socket, "200 OK", QByteArray(sent, 'x'), file.size, sent == file.size);
            return;
        }
        const QByteArray missing = "<html><body>404 Not Found</body></html>\n";
        send(socket, "404 Not Found", missing, missing.size(), true);
    }

    // Content-Length comes from length, not from the body, which lets a reply promise more than it
    // sends.
    static void send(QTcpSocket* socket, const QByteArray& status, const QByteArray& body, qint64 length, bool close)
    {
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                      QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + body);
        if (close) {
            socket->disconnectFromHost();
        }
    }

    QHash<QTcpSocket*, QByteArray> m_requests;
};

} // namespace

bool shootCacheFilesScene(App& window, const QString& outDir)
{
    DemoRepository repository;
    QTemporaryDir saveFolder;
    // No port is given, so the system picks a free one, read back for the host field.
    if (!repository.listen(QHostAddress::LocalHost) || !saveFolder.isValid()) {
        qCritical("cache files scene: cannot start the demo repository");
        return false;
    }
    CacheFilesVm& vm = window.models().get<CacheFilesVm>();
    window.router().go(u"/cash_files"_s);
    // The toasts of the scenes before go first.
    QTest::qWait(3500);
    vm.hostController().setText(u"http://127.0.0.1:%1"_s.arg(repository.serverPort()));
    vm.pathController().setText(kFolder);
    vm.saveFolderController().setText(QDir::toNativeSeparators(saveFolder.path() + u"/m2/repository"_s));
    if (!vm.startBatch({}, {})) {
        qCritical("cache files scene: the batch did not start");
        return false;
    }
    // Counts files that are downloading with some progress; the four partial files are the ones
    // expected.
    const auto midBatch = [&vm] {
        int running = 0;
        for (const CacheFilesVm::Entry& entry : vm.downloadControllerMap()) {
            running += entry.controller->downloadState() == DownloadState::downloading &&
                       entry.controller->progressValue() > 0;
        }
        return vm.failedCount() == 1 && vm.uncompletedCount() == 5 && running == 4;
    };
    // Up to 20 seconds; the server and the save folder end with this function, so the picture must
    // be taken before it returns.
    if (!QTest::qWaitFor(midBatch, 20000)) {
        qCritical("cache files scene: the batch did not reach its middle");
        return false;
    }
    QTest::qWait(400);
    const QString file = QDir(outDir).filePath(u"cash_files.png"_s);
    const bool saved = window.grab().save(file);
    qInfo().noquote() << (saved ? file : u"cannot write "_s + file);
    return saved;
}

} // namespace velmora
