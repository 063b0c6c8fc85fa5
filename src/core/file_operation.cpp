/*
 * Reads a file's lines in a chosen encoding, points a Gradle properties file at a JDK, and lists
 * the APK files below a folder. updateGradleProperties reads through readLinesWithEncoding, UTF-8
 * first and Latin-1 second, edits the line list in place and writes it back through QSaveFile.
 * findApkFiles walks the folder through collectApkFiles, which recurses with one shared set of
 * canonical paths, so no folder is listed twice.
 */
#include "core/file_operation.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kJavaHomeKey = u"org.gradle.java.home="_s;

// Splits at LF, CR and CRLF (one break); a final break ends the last line instead of starting an empty one.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r') {
            continue;
        }
        // Example: "a\r\nb\n" gives "a" at the CR, skips the LF, then gives "b" at the final LF;
        // start then equals the size, so no empty line follows.
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    if (start < text.size()) {
        lines.append(text.mid(start));
    }
    return lines;
}

void collectApkFiles(const QString& folder, QStringList& found, QSet<QString>& visited)
{
    // A link back to an enclosing folder would otherwise make the walk endless.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // An empty canonical path (a path that does not resolve) is not recorded, so such a folder is
    // still listed but cannot stop a later visit.
    if (!canonical.isEmpty()) {
        if (visited.contains(canonical)) {
            return;
        }
        visited.insert(canonical);
    }
    const QDir dir(folder);
    if (!dir.isReadable()) {
        qDebug().noquote() << u"无法列出文件夹: "_s + folder;
        return;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (entry.isFile()) {
            // Lower-cased first, so "App.APK" matches too.
            if (entry.filePath().toLower().endsWith(u".apk"_s)) {
                found.append(QDir::toNativeSeparators(entry.filePath()));
            }
        } else if (entry.isDir()) {
            collectApkFiles(entry.filePath(), found, visited);
        }
    }
}

} // namespace

QCoro::Task<std::optional<QStringList>> readLinesWithEncoding(QString file, QStringConverter::Encoding encoding)
{
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly)) {
        co_return std::nullopt;
    }
    const QByteArray bytes = input.readAll();
    // A read error after a successful open also counts as unreadable.
    if (input.error() != QFileDevice::NoError) {
        co_return std::nullopt;
    }
    // Stateless: a sequence cut off at the end of the file is an error, not a pending state.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        co_return std::nullopt;
    }
    co_return splitLines(text);
}

QCoro::Task<Result<void>> updateGradleProperties(QString propertiesFile, QString javaHome)
{
    if (!QFileInfo(propertiesFile).isFile()) {
        co_return Failure(u"gradle.properties文件不存在"_s);
    }
    std::optional<QStringList> lines = co_await readLinesWithEncoding(propertiesFile, QStringConverter::Utf8);
    // Any failure of the UTF-8 attempt, unreadable file included, leads to a second read as
    // Latin-1.
    if (!lines) {
        lines = co_await readLinesWithEncoding(propertiesFile, QStringConverter::Latin1);
    }
    if (!lines) {
        co_return Failure(u"utf8/latin1 编码均无法解析该 gradle.properties 文件"_s);
    }
    const QString newLine = kJavaHomeKey + javaHome;
    bool replaced = false;
    for (QString& line : *lines) {
        // Only an exact prefix at the line start matches, so "org.gradle.java.home = x" or a line
        // with leading blanks is kept and a new line is appended; only the first match is
        // replaced.
        if (line.startsWith(kJavaHomeKey)) {
            line = newLine;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        lines->append(newLine);
    }
    // Written to a temporary file and renamed, so a failed write leaves the old content intact.
    QSaveFile output(propertiesFile);
    if (!output.open(QIODevice::WriteOnly)) {
        co_return Failure(u"无法写入 "_s + propertiesFile + u": "_s + output.errorString());
    }
    // Every original break, CR and CRLF included, becomes a single LF.
    output.write(lines->join(u'\n').toUtf8());
    if (!output.commit()) {
        co_return Failure(u"无法写入 "_s + propertiesFile + u": "_s + output.errorString());
    }
    co_return Result<void>();
}

QStringList findApkFiles(const QString& folder)
{
    QStringList found;
    if (!QFileInfo(folder).isDir()) {
        qDebug().noquote() << u"文件夹不存在: "_s + folder;
        return found;
    }
    // Shared across the whole recursion, so a folder reached twice through links is walked once.
    QSet<QString> visited;
    collectApkFiles(folder, found, visited);
    return found;
}

} // namespace velmora
