#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "store/result.h"

namespace velmora::ControlChannel {

// The process that holds the stores of a folder serves the other processes of the same user over a
// local socket. Messages are JSON objects, one per line, in UTF-8. A request names its "op"; every
// answer carries "ok" (and "error" with a text when it is false).
//
// Requests: {"op": "ping"} -> {"ok": true, "pid": <the serving process>, "holder": "window" |
// "commandLine"};
// {"op": "cancel", "gitUrl": …, "branch": …} -> {"ok": true, "outcome": "removedFromQueue" |
// "cancellingRunning" | "notFound"};
// {"op": "run", "version": kProtocolVersion, "argv": [command, words…], "terminal": <standard output
// is a terminal>} -> {"ok": true, "accepted": true}, then what the command writes as {"out": line},
// {"err": line} and {"errText": text}, last {"exit": <exit code>}, after which the server closes the
// connection. A connection that closes before "exit" means the serving process went away.

inline constexpr qsizetype kMaxMessageBytes = 1 << 20;
// Raised whenever a request or an answer of "run" changes meaning.
inline constexpr int kProtocolVersion = 1;

// The socket's name for the store folder: one per user and folder.
QString socketName(const QString& storeDirectory);

// The message as one line.
QByteArray encode(const QJsonObject& message);
// Takes the first complete line off the buffer and reads it; nothing while no line is complete.
// A line that is not a JSON object gives a Failure (the line is dropped).
std::optional<Result<QJsonObject>> takeMessage(QByteArray& buffer);

// Sends one request to the process serving the folder and waits for its answer, blocking (for the
// command line, which has nothing else to do meanwhile). A Failure when no process serves the folder,
// or when it did not answer within timings().peerAnswerLimit.
Result<QJsonObject> request(const QString& storeDirectory, const QJsonObject& message);

} // namespace velmora::ControlChannel
