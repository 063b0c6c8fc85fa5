/*
 * Decides whether the user keeps Gradle's daemon by reading org.gradle.daemon from up to two
 * gradle.properties files. daemonSetting parses one file; userKeepsGradleDaemon asks the user-home
 * file first and the project folder's file only when the first gives no value.
 */
#include "core/gradle_daemon_choice.h"

#include <QDir>
#include <QFile>
#include <optional>

using namespace Qt::StringLiterals;

namespace velmora {

namespace {

constexpr qint64 kMaxPropertiesBytes = 1 << 20;

// The value of org.gradle.daemon in a properties file, when the file sets it (the last line wins).
// Keys end at the first "=", ":" or blank; lines starting with "#" or "!" are comments.
std::optional<QString> daemonSetting(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    std::optional<QString> value;
    // At most the first MiB is read and decoded as UTF-8; a setting beyond it is not seen.
    const QString text = QString::fromUtf8(file.read(kMaxPropertiesBytes));
    for (const QString& raw : text.split(u'\n')) {
        // Trimming also drops the CR of a CRLF line.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u'!')) {
            continue;
        }
        qsizetype end = 0;
        // Example: "org.gradle.daemon = false" stops at the blank, end 17; rest "= false" loses
        // its "=" and becomes "false".
        while (end < line.size() && line[end] != u'=' && line[end] != u':' && !line[end].isSpace()) {
            ++end;
        }
        if (line.left(end) != u"org.gradle.daemon"_s) {
            continue;
        }
        QString rest = line.mid(end).trimmed();
        if (rest.startsWith(u'=') || rest.startsWith(u':')) {
            rest = rest.mid(1).trimmed();
        }
        // Each matching line overwrites the last; "org.gradle.daemon=" gives an empty value, which
        // still counts as set.
        value = rest;
    }
    return value;
}

} // namespace

bool userKeepsGradleDaemon(const QString& projectFolder, const QProcessEnvironment& environment)
{
    QString userHome = environment.value(u"GRADLE_USER_HOME"_s);
    if (userHome.isEmpty()) {
        userHome = QDir::homePath() + u"/.gradle"_s;
    }
    std::optional<QString> value = daemonSetting(userHome + u"/gradle.properties"_s);
    // The project file is read only when the user-home file is missing or never names the key.
    if (!value && !projectFolder.isEmpty()) {
        value = daemonSetting(projectFolder + u"/gradle.properties"_s);
    }
    // "TRUE" also keeps the daemon; any other value, empty included, does not.
    return value && value->compare(u"true"_s, Qt::CaseInsensitive) == 0;
}

} // namespace velmora
