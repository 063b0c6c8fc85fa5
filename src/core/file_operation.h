#pragma once

#include <QString>
#include <QStringConverter>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "store/result.h"

namespace velmora {

// Points Gradle at a JDK: sets the first line starting with "org.gradle.java.home=" of the properties
// file to that key followed by javaHome (already escaped, see escapeBackslashes), or appends the line.
// The file is written back as UTF-8, lines joined with "\n", without a final line break.
// Fails with the text to show: "gradle.properties文件不存在", the undecodable-file text, or a text
// naming the file that could not be written.
QCoro::Task<Result<void>> updateGradleProperties(QString propertiesFile, QString javaHome);

// The file's lines (split at LF, CR or CRLF; a final line break ends the last line), or nothing when
// the file cannot be read or its bytes are not valid in the encoding.
QCoro::Task<std::optional<QStringList>> readLinesWithEncoding(QString file, QStringConverter::Encoding encoding);

// Every file below the folder, at any depth, whose name ends in ".apk" in any letter case: depth
// first, entries in the order the file system lists them, a sub-folder's finds before those of the
// later entries. A missing folder gives an empty list.
QStringList findApkFiles(const QString& folder);

} // namespace velmora
