/*
 * Tests the POSIX side of CommandUtil's system commands against temporary folders and shell
 * scripts. whereCmd searches PATH, checkVersion runs a tool with --version, setSystemEnvVar writes
 * a variable file under XDG_CONFIG_HOME, and openEnvSetting hands that file to xdg-open. ScopedEnv
 * points PATH or XDG_CONFIG_HOME at the temp folders for one test. writeScript creates the scripts
 * these commands find and run.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "core/core_test_support.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;
using test::Pieces;
using test::runTask;
using test::runVoidTask;
using test::TempDir;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv final
{
public:
    // Records whether the variable was set at all, so the destructor can tell an unset variable
    // from one set to an empty value.
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name))
    {
        m_old = qgetenv(name);
        qputenv(name, value);
    }
    // A variable that did not exist before is removed again rather than left set to an empty
    // value.
    ~ScopedEnv()
    {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as string literals do.
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Without the executable flag the script is readable but not runnable by its owner, which the
// where test uses as a file that is not an install.
void writeScript(const QString& path, const QByteArray& body, bool executable = true)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (executable) {
        permissions |= QFile::ExeOwner;
    }
    // Set after closing; the permissions replace the defaults, so only the owner bits listed here
    // remain.
    file.setPermissions(permissions);
}

// Each executable match must be reported once and in PATH order, even though the first folder
// appears twice; the pieces are joined and split on line feeds before comparing.
TEST(PosixSystemCommands, WhereListsEveryExecutableOnThePathInOrderOnce)
{
    TempDir first;
    TempDir second;
    writeScript(first.filePath(u"velmora-probe"_s), "exit 0\n");
    writeScript(second.filePath(u"velmora-probe"_s), "exit 0\n");
    writeScript(second.filePath(u"velmora-plain"_s), "exit 0\n", false);
    // The first folder listed twice, as PATH often holds duplicates.
    const QByteArray path = (first.path() + u':' + second.path() + u':' + first.path()).toLocal8Bit();
    ScopedEnv env("PATH", path);

    Pieces found;
    ASSERT_TRUE(runVoidTask(CommandUtil::getInstance().whereCmd(found.callback(), u"velmora-probe"_s)));
    EXPECT_EQ(found.list->join(u'\n').split(u'\n'),
              (QStringList{first.filePath(u"velmora-probe"_s), second.filePath(u"velmora-probe"_s)}));

    Pieces none;
    ASSERT_TRUE(runVoidTask(CommandUtil::getInstance().whereCmd(none.callback(), u"velmora-plain"_s)));
    // With no match one piece still arrives, and it must not be an absolute path, so it counts as
    // a message rather than a hit.
    ASSERT_EQ(none.list->size(), 1);
    EXPECT_FALSE(none.list->first().startsWith(u'/')) << "a non-executable file is not an install";
}

// The blank in the tool's path shows that it is passed as one argument. The script exits 9 unless
// its first argument is --version, and it writes to both streams; the result must keep both lines
// and the final line feed.
TEST(PosixSystemCommands, CheckVersionGivesTheWholeOutputUntrimmed)
{
    TempDir dir;
    const QString tool = dir.filePath(u"tool with blank"_s);
    writeScript(tool, "[ \"$1\" = --version ] || exit 9\necho 'tool version 1.2.3'\necho 'second line' >&2\n");
    const std::optional<QString> version = runTask(CommandUtil::getInstance().checkVersion(tool));
    ASSERT_TRUE(version.has_value());
    EXPECT_TRUE(version->startsWith(u"tool version 1.2.3"_s)) << version->toStdString();
    EXPECT_TRUE(version->contains(u"second line"_s));
    EXPECT_TRUE(version->endsWith(u'\n'));

    // A tool that does not exist gives an empty string rather than no value.
    const std::optional<QString> missing = runTask(CommandUtil::getInstance().checkVersion(dir.filePath(u"nope"_s)));
    ASSERT_TRUE(missing.has_value());
    EXPECT_TRUE(missing->isEmpty());
}

// With XDG_CONFIG_HOME on a temp folder, writing ANDROID_HOME a second time replaces its line in
// place, so the file keeps the first-written order, ANDROID_HOME then A.
TEST(PosixSystemCommands, SetEnvVarWritesTheUserEnvironmentFile)
{
    TempDir config;
    ScopedEnv env("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const QString file = config.filePath(u"environment.d/velmora.conf"_s);
    CommandUtil& util = CommandUtil::getInstance();

    std::optional<ExecuteResult> first = runTask(util.setSystemEnvVar(u"ANDROID_HOME"_s, u"/opt/sdk one"_s));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->exitCode, 0);
    // The result text is a fixed block naming setx and the exit code, indented by four spaces.
    EXPECT_TRUE(first->res.startsWith(u"    cmd: setx\n    \n    exitCode : 0\n    \n    "_s))
        << first->res.toStdString();
    EXPECT_TRUE(first->res.endsWith(u"\n    "_s));
    ASSERT_TRUE(runTask(util.setSystemEnvVar(u"A"_s, u"42"_s)).has_value());
    ASSERT_TRUE(runTask(util.setSystemEnvVar(u"ANDROID_HOME"_s, u"/opt/sdk two"_s)).has_value());

    const auto content = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    EXPECT_EQ(content(), u"ANDROID_HOME=/opt/sdk two\nA=42\n"_s);

    struct Row
    {
        const char* name;
        QString variable;
        QString value;
    };
    // A line break in the value, or a name that is not a plain identifier, must be refused with
    // exit code -1 and a message naming the variable, and the file must stay unchanged.
    const std::vector<Row> refused{
        {"line break in the value", u"B"_s, u"x\nEVIL=1"_s},
        {"name with a blank", u"A B"_s, u"1"_s},
        {"name starting with a digit", u"1A"_s, u"1"_s},
    };
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        const std::optional<ExecuteResult> result = runTask(util.setSystemEnvVar(row.variable, row.value));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->exitCode, -1);
        EXPECT_TRUE(result->res.contains(row.variable)) << result->res.toStdString();
        EXPECT_EQ(content(), u"ANDROID_HOME=/opt/sdk two\nA=42\n"_s);
    }
}

#ifdef Q_OS_LINUX
TEST(PosixSystemCommands, OpenEnvSettingHandsTheEnvironmentFileToTheDesktopOpener)
{
    TempDir config;
    TempDir bin;
    ScopedEnv configHome("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // A stand-in opener that reports what it was asked to open.
    writeScript(bin.filePath(u"xdg-open"_s), "echo \"opening $1\"\n");
    ScopedEnv path("PATH", bin.path().toLocal8Bit());
    const QString file = config.filePath(u"environment.d/velmora.conf"_s);

    const std::optional<QString> output = runTask(CommandUtil::getInstance().openEnvSetting());
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(*output, u"opening "_s + file);
    EXPECT_TRUE(QFileInfo::exists(file)) << "the opener needs a file to show";
}
#endif

} // namespace
} // namespace velmora
