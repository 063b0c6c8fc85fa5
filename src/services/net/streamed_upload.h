#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

class QIODevice;

namespace velmora {

// One HTTP/1.1 request whose body is `prefix`, then `bodyLength` bytes read from `body`, then
// `suffix`: a file PUT, or a multipart form whose file part sits between its framing.
struct StreamedRequest
{
    QByteArray method; // "PUT", "POST"
    QUrl url;          // http or https
    // Sent in this order after Host; Content-Length and "Connection: close" are added.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray prefix;
    QIODevice* body = nullptr; // open for reading; may be null when bodyLength is 0
    qint64 bodyLength = 0;
    QByteArray suffix;
};

// What came back. `status` is 0 when no answer came; `errorString` is set exactly when the request
// failed (no answer, or a status of 400 and above) and reads like the network layer's own texts.
struct StreamedReply
{
    int status = 0;
    QString reason;
    QByteArray body;
    QString errorString;

    bool failed() const { return !errorString.isEmpty(); }
};

// Sends large bodies at the pace of the disk and the link. The request runs on a worker thread of
// its own with a blocking socket: the body is read in pieces of a few MiB and written straight to
// the socket, so the main thread does nothing per piece (the network access manager would hand
// every 16 KiB from this thread to its own). Until the task ends, `body` is read on that worker and
// must not be touched elsewhere; it must outlive the task. `onProgress(sent, total)` counts every
// body byte (prefix and suffix included), runs on the calling thread about once per piece, and
// ends with total/total once the whole body has been handed to the system. No time limit of its
// own, like the network access manager.
QCoro::Task<StreamedReply> sendStreamed(StreamedRequest request,
                                        std::function<void(qint64 sent, qint64 total)> onProgress = {});

} // namespace velmora
