#pragma once

#include <QString>
#include <optional>

namespace velmora {

// "1小时1分1秒", "1分0秒", "59秒" for a whole number of seconds (>= 0).
QString formatSeconds(qint64 seconds);

// Every backslash doubled (a path as a properties file needs it).
QString escapeBackslashes(const QString& text);

// The first capitalised word after a leading "assemble", lower-cased: "assembleDevDebug" -> "dev";
// empty when the task does not start with "assemble" or has no such word.
QString extractFirstWordAfterAssemble(const QString& task);

// JSON re-written with an indent of two blanks, member order kept; any other text unchanged.
QString formatJson(const QString& text);

// The part before the first "\n", or the whole text.
QString getFirstLine(const QString& text);

// True for an absent text, the empty text and the text "null".
bool empty(const std::optional<QString>& text);

} // namespace velmora
