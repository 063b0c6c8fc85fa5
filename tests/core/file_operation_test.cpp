/*
 * Tests three file helpers against files written into temporary folders. updateGradleProperties
 * sets org.gradle.java.home in a gradle.properties file. readLinesWithEncoding returns lines only
 * when the bytes fit the chosen encoding. findApkFiles walks a folder tree for files ending in
 * .apk. writeBytes and readBytes give exact control over the bytes on disk, so line breaks and
 * encodings are checked byte for byte.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/core_test_support.h"
#include "core/file_operation.h"
#include "core/text_util.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::runTask;
using test::TempDir;

// Creates missing parent folders first, so callers can write into nested paths such as the apk
// tree below.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QByteArray readBytes(const QString& path)
{
    QFile file(path);
    // A missing file reads as empty, which no row expects, so a failed write shows up as a
    // mismatch.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Only a line that starts exactly with the key, in the same case, counts, and only the first such
// line is replaced; otherwise the key is added as a new last line. Lines are then joined by LF
// with none after the last, so a final line break in the input is dropped.
TEST(GradleProperties, SetsTheFirstJavaHomeLineAndWritesLineFeedsOnly)
{
    // Each backslash is doubled, as properties files read a backslash as an escape; the byte
    // literal below spells out the result.
    const QString jdk = escapeBackslashes(u"C:\\Program Files\\Java\\jdk-17"_s);
    const QByteArray line = "org.gradle.java.home=C:\\\\Program Files\\\\Java\\\\jdk-17";
    struct Row
    {
        const char* name;
        QByteArray before;
        QByteArray after;
    };
    // The Latin-1 row shows the fallback: bytes that fail as UTF-8 are read as Latin-1 and written
    // back as UTF-8, so the single byte \xe9 becomes the two bytes \xc3\xa9.
    const std::vector<Row> rows{
        {"key absent: appended as the last line", "a=1\nb=2\n", "a=1\nb=2\n" + line},
        {"key twice: only the first replaced", "org.gradle.java.home=old1\nx=1\norg.gradle.java.home=old2",
         line + "\nx=1\norg.gradle.java.home=old2"},
        {"Windows line breaks", "a=1\r\norg.gradle.java.home=old\r\nb=2\r\n", "a=1\n" + line + "\nb=2"},
        {"old Mac line breaks", "a=1\rb=2", "a=1\nb=2\n" + line},
        {"blank lines kept", "a=1\n\n\nb=2\n", "a=1\n\n\nb=2\n" + line},
        {"key not at the line start", " org.gradle.java.home=x\n", " org.gradle.java.home=x\n" + line},
        {"key in another case", "Org.gradle.java.home=x", "Org.gradle.java.home=x\n" + line},
        {"empty file", "", line},
        {"Latin-1 file comes back as UTF-8", "name=caf\xe9\n", "name=caf\xc3\xa9\n" + line},
    };
    TempDir dir;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = dir.filePath(u"gradle.properties"_s);
        // All rows reuse the same file, each overwriting it first.
        writeBytes(file, row.before);
        const std::optional<Result<void>> written = runTask(updateGradleProperties(file, jdk));
        ASSERT_TRUE(written.has_value());
        EXPECT_TRUE(written->ok()) << (written->ok() ? "" : written->error().toStdString());
        EXPECT_EQ(readBytes(file), row.after);
    }

    // The folder does not exist, so the call must fail with the fixed message about
    // gradle.properties.
    const std::optional<Result<void>> missing =
        runTask(updateGradleProperties(dir.filePath(u"absent/gradle.properties"_s), jdk));
    ASSERT_TRUE(missing.has_value());
    ASSERT_FALSE(missing->ok());
    EXPECT_EQ(missing->error(), u"gradle.properties文件不存在"_s);
}

// An inner nullopt means the bytes were refused, as for a lone high byte or a character cut off at
// the end in UTF-8, while Latin-1 accepts any byte. CRLF and LF both end a line, and a final line
// feed adds no empty line.
TEST(GradleProperties, ReadingLinesRejectsBytesTheEncodingDoesNotAllow)
{
    TempDir dir;
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QStringConverter::Encoding encoding;
        std::optional<QStringList> lines;
    };
    const std::vector<Row> rows{
        {"valid UTF-8", "a=中\r\nb", QStringConverter::Utf8, QStringList{u"a=中"_s, u"b"_s}},
        {"invalid UTF-8", "a=\xe9\n", QStringConverter::Utf8, std::nullopt},
        {"UTF-8 cut at the end", "a=\xe4\xb8", QStringConverter::Utf8, std::nullopt},
        {"Latin-1 reads any byte", "a=\xe9\n", QStringConverter::Latin1, QStringList{u"a=é"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = dir.filePath(u"lines.txt"_s);
        writeBytes(file, row.bytes);
        const std::optional<std::optional<QStringList>> lines = runTask(readLinesWithEncoding(file, row.encoding));
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, row.lines);
    }
    // A missing file also gives an inner nullopt, while the outer optional still holds a value.
    const auto missing = runTask(readLinesWithEncoding(dir.filePath(u"none"_s), QStringConverter::Latin1));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

// Only regular files whose name ends in .apk, in any case, must be found, each exactly once. Names
// that only contain .apk elsewhere, and a folder named like an apk, must be skipped.
TEST(ApkSearch, FindsApksAtAnyDepthInAnyLetterCase)
{
    TempDir dir;
    const QString root = dir.filePath(u"outputs"_s);
    for (const QString& file : {u"apk/debug/app-debug.apk"_s, u"apk/release/deep/er/APP-RELEASE.APK"_s,
                                u"apk/debug/output-metadata.json"_s, u"mapping/app.apk.txt"_s, u"Top.Apk"_s}) {
        writeBytes(root + u'/' + file, "x");
    }
    QDir().mkpath(root + u"/folder.apk"_s);
    // A link back up must not make the walk endless.
    ASSERT_TRUE(QFile::link(root, root + u"/apk/loop"_s));

    QStringList found = findApkFiles(root);
    for (QString& path : found) {
        // Made relative to root and sorted, so the check ignores the temp path and the walk order.
        path = QDir(root).relativeFilePath(path);
    }
    found.sort();
    EXPECT_EQ(found,
              (QStringList{u"Top.Apk"_s, u"apk/debug/app-debug.apk"_s, u"apk/release/deep/er/APP-RELEASE.APK"_s}));
    // A root that does not exist yields an empty list rather than an error.
    EXPECT_TRUE(findApkFiles(dir.filePath(u"missing"_s)).isEmpty());
}

// The walk must be depth-first: everything found under a/ is listed together, with nothing from b/
// between, whichever entry the file system lists first.
TEST(ApkSearch, ASubFoldersFindsComeBeforeThoseOfLaterEntries)
{
    TempDir dir;
    const QString root = dir.filePath(u"outputs"_s);
    writeBytes(root + u"/a/inner/one.apk"_s, "x");
    writeBytes(root + u"/a/two.apk"_s, "x");
    writeBytes(root + u"/b/three.apk"_s, "x");
    const QStringList found = findApkFiles(root);
    ASSERT_EQ(found.size(), 3);
    // Whatever order the file system lists, the two finds below "a" are next to each other.
    std::vector<qsizetype> belowA;
    for (qsizetype i = 0; i < found.size(); ++i) {
        if (found[i].contains(u"/outputs/a/"_s)) {
            belowA.push_back(i);
        }
    }
    ASSERT_EQ(belowA.size(), 2u) << found.join(u' ').toStdString();
    // Neighbouring indexes, such as 0 and 1 or 1 and 2, mean b's apk did not land between the two
    // under a.
    EXPECT_EQ(belowA[1] - belowA[0], 1) << found.join(u' ').toStdString();
}

} // namespace
} // namespace velmora
