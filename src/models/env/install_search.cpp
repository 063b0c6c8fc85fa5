/*
 * Pure helpers used by the tool search. They tell an install from other paths: on Windows by its
 * extension, elsewhere by the file and its execute bit. They split search output into install
 * lines, leaving out the git bundled in a Flutter SDK. They also list the java programs under the
 * usual JDK folders, each install once after links are resolved, skipping those already known.
 */
#include "models/env/install_search.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace InstallSearch {

bool hasExecutableExtension(const QString& path)
{
    // Lower-casing makes "JAVA.EXE" match.
    const QString lower = path.toLower();
    return lower.endsWith(u".exe"_s) || lower.endsWith(u".bat"_s) || lower.endsWith(u".cmd"_s);
}

bool isInstall(const QString& path, Platform platform)
{
    // On Windows the file is not looked at, so a path that does not exist still counts.
    if (platform == Platform::Windows) {
        return hasExecutableExtension(path);
    }
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QStringList installLines(const QString& piece, Platform platform)
{
    const QString git = platform == Platform::Windows ? u"git.exe"_s : u"git"_s;
    const QString flutterBin = platform == Platform::Windows ? u"flutter\\bin"_s : u"flutter/bin"_s;
    QStringList lines;
    // Each line is trimmed, which also strips the '\r' of CRLF output.
    for (const QString& raw : piece.trimmed().split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (platform == Platform::Windows) {
            // A case-sensitive substring test: "C:\flutter\bin\mingit\git.exe" is skipped.
            if (line.contains(git) && line.contains(flutterBin)) {
                continue;
            }
        } else if (QFileInfo(line).fileName() == git && (u'/' + line).contains(u'/' + flutterBin + u'/')) {
            continue;
        }
        lines.append(line);
    }
    return lines;
}

JdkRoots defaultJdkRoots()
{
    JdkRoots roots;
    // On Windows every field stays empty, so jdkJavas finds nothing.
    if constexpr (kHostPlatform == Platform::Windows) {
        return roots;
    }
    roots.javaHome = qEnvironmentVariable("JAVA_HOME");
    const QString home = QDir::homePath();
#ifdef Q_OS_MACOS
    roots.homeParents = {u"/Library/Java/JavaVirtualMachines"_s, home + u"/Library/Java/JavaVirtualMachines"_s};
    roots.homeSuffix = u"/Contents/Home"_s;
    for (const QString& app : {u"/Applications/Android Studio.app"_s, home + u"/Applications/Android Studio.app"_s}) {
        roots.homes << app + u"/Contents/jbr/Contents/Home"_s << app + u"/Contents/jre/Contents/Home"_s;
    }
#else
    roots.homeParents = {u"/usr/lib/jvm"_s};
    for (const QString& studio : {u"/opt/android-studio"_s, home + u"/android-studio"_s,
                                  u"/snap/android-studio/current/android-studio"_s, u"/usr/local/android-studio"_s}) {
        roots.homes << studio + u"/jbr"_s << studio + u"/jre"_s;
    }
#endif
    return roots;
}

QStringList jdkJavas(const JdkRoots& roots, const QStringList& known)
{
    QStringList homes;
    if (!roots.javaHome.isEmpty()) {
        homes.append(roots.javaHome);
    }
    // Within each parent, real folders are listed in name order, then the links.
    for (const QString& parent : roots.homeParents) {
        // Real folders before the links to them ("default-java"), so a JDK is listed under its own name.
        QStringList links;
        const QFileInfoList entries = QDir(parent).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            (entry.isSymLink() ? links : homes).append(entry.filePath() + roots.homeSuffix);
        }
        homes.append(links);
    }
    homes.append(roots.homes);

    // One entry per program: /usr/lib/jvm holds links to the same JDK under several names, and the
    // java on PATH is usually one of them.
    QSet<QString> seen;
    // A known path that cannot be resolved, such as a missing file, is compared as written.
    for (const QString& path : known) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        seen.insert(canonical.isEmpty() ? path : canonical);
    }
    QStringList found;
    for (const QString& home : homes) {
        // cleanPath merges doubled slashes: a JAVA_HOME of "/opt/jdk/" gives "/opt/jdk/bin/java".
        const QString java = QDir::cleanPath(home + u"/bin/java"_s);
        if (!isInstall(java, Platform::Posix)) {
            continue;
        }
        // Not empty: isInstall has just found the file. "default-java" and the folder it links to
        // resolve alike, so only the first one listed is kept.
        const QString canonical = QFileInfo(java).canonicalFilePath();
        if (seen.contains(canonical)) {
            continue;
        }
        seen.insert(canonical);
        found.append(java);
    }
    return found;
}

} // namespace InstallSearch

} // namespace velmora
