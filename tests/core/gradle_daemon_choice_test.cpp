/*
 * Tests userKeepsGradleDaemon, which decides from gradle.properties files whether the Gradle
 * daemon stays enabled. Each row builds a fresh project folder and a Gradle user home, writes the
 * given files, and compares the result. The home is passed through GRADLE_USER_HOME in an
 * environment that holds nothing else. The rows follow the Java properties rules: '=', ':' or
 * blanks separate key and value, and lines starting with '#' or '!' are comments. A later line
 * overrides an earlier one, and the home file overrides the project file.
 */
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "core/gradle_daemon_choice.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;

// Writes the text exactly as given, so rows choose their own line endings, including CRLF.
void writeFile(const QString& path, const char* text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(text);
}

TEST(GradleDaemonChoice, ReadsTheDaemonSettingAsGradlePropertiesAreWritten)
{
    struct Row
    {
        const char* project; // null: no gradle.properties in the project
        const char* home;    // null: none in the Gradle user home
        bool kept;
    };
    const Row rows[] = {
        {nullptr, nullptr, false},
        {"org.gradle.daemon=true\n", nullptr, true},
        {"org.gradle.daemon=TRUE\r\n", nullptr, true},
        {"org.gradle.daemon: true\n", nullptr, true},
        {"  org.gradle.daemon   true\n", nullptr, true},
        {"org.gradle.daemon=false\n", nullptr, false},
        {"org.gradle.daemon=yes\n", nullptr, false},
        {"# org.gradle.daemon=true\n! org.gradle.daemon=true\n", nullptr, false},
        // Other keys that merely start with the same name.
        {"org.gradle.daemon.idletimeout=60000\norg.gradle.daemonx=true\n", nullptr, false},
        {"org.gradle.daemon=true\norg.gradle.daemon=false\n", nullptr, false},
        {"org.gradle.daemon=false\norg.gradle.daemon=true\n", nullptr, true},
        {nullptr, "org.gradle.daemon=true\n", true},
        // The user home's value wins over the project's; a home file without it leaves the project's.
        {"org.gradle.daemon=true\n", "org.gradle.daemon=false\n", false},
        {"org.gradle.daemon=false\n", "org.gradle.daemon=true\n", true},
        {"org.gradle.daemon=true\n", "org.gradle.jvmargs=-Xmx2g\n", true},
    };
    // Labels each row in failure messages, since the rows carry no names.
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(index);
        const test::TempDir dir;
        const QString project = dir.filePath(u"project"_s);
        const QString home = dir.filePath(u"home"_s);
        QDir().mkpath(project);
        QDir().mkpath(home);
        if (row.project != nullptr) {
            writeFile(project + u"/gradle.properties"_s, row.project);
        }
        if (row.home != nullptr) {
            writeFile(home + u"/gradle.properties"_s, row.home);
        }
        QProcessEnvironment environment;
        environment.insert(u"GRADLE_USER_HOME"_s, home);
        EXPECT_EQ(userKeepsGradleDaemon(project, environment), row.kept);
        ++index;
    }
}

} // namespace
} // namespace velmora
