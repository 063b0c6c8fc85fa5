/*
 * Exercises EnvFolderActions against the real settings store, held in a sandbox, with
 * XDG_CONFIG_HOME pointed into a temporary folder so the user environment file is written there.
 * An SDK folder counts as usable only with three subfolders named in exact case. pickAndroidSdk
 * checks that, writes ANDROID_HOME to the environment file, and changes the model's SDK root only
 * when that write succeeds, showing exactly one notice per pick. Failure paths make the file
 * unwritable, either by putting a folder in its place or by making it read-only. pickWorkspace
 * stores its path directly, and setRandomA writes A with a value from 0 to 99.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/command_platform.h"
#include "env_fake_tools.h"
#include "models/env/env_folder_actions.h"
#include "models/env/env_param_vm.h"
#include "services/debug_capture.h"
#include "services/settings_sandbox.h"
#include "support/temp_dir.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

// The folder actions over the real settings store, with the user environment file in a temporary
// configuration folder.
class EnvFolderActionsTest : public ::testing::Test
{
protected:
    // m_config is declared after m_dir, and members are built in declaration order, so the
    // temporary folder exists before the variable points into it.
    EnvFolderActionsTest() : m_config("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s)) {}

    // Makes a folder under the temporary directory with the given subfolders. The final mkpath
    // creates the root even when the list is empty.
    QString sdk(const QString& name, const QStringList& subfolders)
    {
        const QString root = m_dir.filePath(name);
        for (const QString& sub : subfolders) {
            EXPECT_TRUE(QDir().mkpath(root + u'/' + sub));
        }
        QDir().mkpath(root);
        return root;
    }
    QString environmentFile() const
    {
        QFile file(PosixEquivalents::userEnvironmentFile());
        // An absent or unreadable file reads as empty text, so an empty result means nothing was
        // written.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Runs the pick to its end and gives the notices it showed.
    QList<EnvNotice> pick(const QString& path)
    {
        // The callback holds its own share of the list, so the list stays valid for as long as the
        // action keeps the callback.
        auto shown = std::make_shared<QList<EnvNotice>>();
        bool done = false;
        // then() runs once the pick's asynchronous work, the environment write included, has
        // finished.
        EnvFolderActions::pickAndroidSdk(m_vm, path, [shown](const EnvNotice& n) { shown->append(n); }).then([&done] {
            done = true;
        });
        // Processes events for up to 5 s while waiting. On a timeout the expectation fails, but
        // the notices gathered so far are still returned.
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
        return *shown;
    }

    // The model is declared last, so it is built after the sandbox and the environment override
    // and destroyed before them.
    test::SettingsSandbox m_settings;
    test::TempDir m_dir;
    test::ScopedEnv m_config;
    EnvParamVm m_vm;
};

// The three subfolders _checkAndroidSdkEnable requires.
const QStringList kFull{u"build-tools"_s, u"platforms"_s, u"platform-tools"_s};

TEST_F(EnvFolderActionsTest, SdkFoldersNeedTheThreeSubfoldersInExactCase)
{
    struct Row
    {
        const char* name;
        QStringList subfolders;
        bool usable;
    };
    // Extra subfolders are allowed. A wrong letter case, a subfolder nested one level down, or a
    // missing subfolder each make the folder unusable.
    const Row rows[] = {
        {"complete", kFull, true},
        {"complete with more", kFull + QStringList{u"emulator"_s}, true},
        {"no platform-tools", {u"build-tools"_s, u"platforms"_s}, false},
        {"Build-tools", {u"Build-tools"_s, u"platforms"_s, u"platform-tools"_s}, false},
        {"nested only", {u"x/build-tools"_s, u"platforms"_s, u"platform-tools"_s}, false},
        {"empty", {}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(EnvFolderActions::_checkAndroidSdkEnable(sdk(QString::fromLatin1(row.name), row.subfolders)),
                  row.usable);
    }
    // A file named like a subfolder is no subfolder; links to folders count.
    const QString withFile = sdk(u"file"_s, {u"build-tools"_s, u"platforms"_s});
    // A plain file named platform-tools fails the check, so the check looks for folders, not just
    // names.
    QFile file(withFile + u"/platform-tools"_s);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(EnvFolderActions::_checkAndroidSdkEnable(withFile));
    const QString linked = sdk(u"linked"_s, {u"build-tools"_s, u"platforms"_s});
    // A symbolic link to a complete SDK's platform-tools satisfies the check the same way a real
    // folder would.
    ASSERT_TRUE(QFile::link(m_dir.filePath(u"complete/platform-tools"_s), linked + u"/platform-tools"_s));
    EXPECT_TRUE(EnvFolderActions::_checkAndroidSdkEnable(linked));
    // A path that does not exist and an empty path both answer false.
    EXPECT_FALSE(EnvFolderActions::_checkAndroidSdkEnable(m_dir.filePath(u"missing"_s)));
    EXPECT_FALSE(EnvFolderActions::_checkAndroidSdkEnable(QString()));
}

TEST_F(EnvFolderActionsTest, SdkPickStoresAndPublishesOnlyAUsableNewFolder)
{
    // Blanks, quotes, a percent sign and non-ASCII letters in the folder name.
    const QString good = sdk(u"my \"SDK\" 100% 安卓"_s, kFull);
    const QString lacking = sdk(u"lacking"_s, {u"build-tools"_s, u"platforms"_s});

    // The lacking folder gives one warning that names it; neither the model nor the environment
    // file changes.
    QList<EnvNotice> shown = pick(lacking);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].severity, NoticeSeverity::Warning);
    EXPECT_EQ(shown[0].title, u"错误:"_s);
    EXPECT_EQ(shown[0].content, u"Android SDK  "_s + lacking + u" 不可用，缺少必要组件"_s);
    EXPECT_EQ(m_vm.androidSdkRoot(), u""_s);
    EXPECT_EQ(environmentFile(), u""_s);

    // Captures debug output during the successful pick, which has to log the echoAndroidHome step.
    test::DebugCapture debug;
    shown = pick(good);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].severity, NoticeSeverity::Success);
    EXPECT_EQ(shown[0].title, u"用户环境变量 ANDROID_HOME设置成功: "_s);
    EXPECT_EQ(shown[0].content, good);
    EXPECT_EQ(m_vm.androidSdkRoot(), good);
    // The file holds exactly one line: the raw path after ANDROID_HOME=, with its quotes, percent
    // sign and blanks not escaped.
    EXPECT_EQ(environmentFile(), u"ANDROID_HOME="_s + good + u'\n');
    EXPECT_TRUE(debug.text().contains(u"echoAndroidHome -> "_s)) << debug.text().toStdString();

    // The stored folder again: refused before anything runs.
    QFile::remove(PosixEquivalents::userEnvironmentFile());
    shown = pick(good);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, u"选择的路径与当前路径相同 "_s);
    EXPECT_EQ(shown[0].content, good);
    EXPECT_FALSE(QFile::exists(PosixEquivalents::userEnvironmentFile()));
}

// A different SDK is already stored when the write fails. The warning's text starts with the <3>
// marker and names the file, and androidSdkRoot keeps the previous folder.
TEST_F(EnvFolderActionsTest, AFailingVariableWriteKeepsTheStoredSdk)
{
    const QString before = sdk(u"before"_s, kFull);
    m_vm.androidSdkRoot(before);
    const QString next = sdk(u"next"_s, kFull);
    // The user environment file cannot be written: its place is taken by a folder.
    ASSERT_TRUE(QDir().mkpath(PosixEquivalents::userEnvironmentFile()));

    const QList<EnvNotice> shown = pick(next);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].severity, NoticeSeverity::Warning);
    EXPECT_EQ(shown[0].title, u"错误"_s);
    EXPECT_TRUE(shown[0].content.startsWith(u"<3>环境变量设置失败 "_s)) << shown[0].content.toStdString();
    EXPECT_TRUE(shown[0].content.contains(PosixEquivalents::userEnvironmentFile()));
    EXPECT_EQ(m_vm.androidSdkRoot(), before);
}

// Makes the file read-only for this process, root included (which ignores the mode bits, but not the
// immutable attribute). Gives false where neither holds.
bool makeReadOnly(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (::geteuid() == 0) {
        QProcess::execute(u"chattr"_s, {u"+i"_s, path});
    }
    QFile probe(path);
    // The answer comes from trying to open the file for append, whichever of the two steps took
    // effect.
    return !probe.open(QIODevice::Append);
}

// Clears the immutable attribute before changing the mode bits, because an immutable file's mode
// cannot be changed.
void makeWritable(const QString& path)
{
    if (::geteuid() == 0) {
        QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(EnvFolderActionsTest, AReadOnlyEnvironmentFileIsReportedAndKeptWhole)
{
    const QString before = sdk(u"before"_s, kFull);
    // A first successful pick creates the environment file that is then locked.
    ASSERT_EQ(pick(before).size(), 1);
    const QString file = PosixEquivalents::userEnvironmentFile();
    const QString content = environmentFile();
    ASSERT_EQ(content, u"ANDROID_HOME="_s + before + u'\n');
    const bool readOnly = makeReadOnly(file);
    // Undo is built before the skip, so its destructor restores write access on every exit,
    // GTEST_SKIP and failed assertions included.
    const struct Undo
    {
        QString path;
        ~Undo() { makeWritable(path); }
    } undo{file};
    if (!readOnly) {
        GTEST_SKIP() << "no way to make a read-only file here";
    }

    const QList<EnvNotice> shown = pick(sdk(u"next"_s, kFull));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, u"错误"_s);
    EXPECT_TRUE(shown[0].content.startsWith(u"<3>环境变量设置失败 "_s)) << shown[0].content.toStdString();
    EXPECT_EQ(m_vm.androidSdkRoot(), before);
    // The old content is kept exactly, with no partial or emptied file.
    EXPECT_EQ(environmentFile(), content);
    // Nothing left beside it either.
    EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(file).fileName()});
}

// pickWorkspace does not check that the path exists. Picking the same path twice still shows a
// notice each time, and the path is stored exactly as given.
TEST_F(EnvFolderActionsTest, WorkspaceIsStoredAsPickedAndTheRandomVariableIsReported)
{
    QList<EnvNotice> shown;
    const auto show = [&shown](const EnvNotice& notice) { shown.append(notice); };
    EnvFolderActions::pickWorkspace(m_vm, u"/any where/工作"_s, show);
    EnvFolderActions::pickWorkspace(m_vm, u"/any where/工作"_s, show);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].title, u"选择了路径:"_s);
    EXPECT_EQ(shown[1].content, u"/any where/工作"_s);
    EXPECT_EQ(m_vm.workSpaceRoot(), u"/any where/工作"_s);

    shown.clear();
    bool done = false;
    // setRandomA is awaited the same way as the SDK pick: through its then() and a 5 s event wait.
    EnvFolderActions::setRandomA(show).then([&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
    ASSERT_EQ(shown.size(), 1);
    const QString file = environmentFile();
    ASSERT_TRUE(file.startsWith(u"A="_s)) << file.toStdString();
    // The text after A= up to the line end must parse as an integer from 0 to 99, and the notice
    // repeats exactly those digits.
    const QString number = file.mid(2).trimmed();
    bool isNumber = false;
    const int value = number.toInt(&isNumber);
    EXPECT_TRUE(isNumber && value >= 0 && value < 100) << number.toStdString();
    EXPECT_EQ(shown[0].content, u"设置环境变量A的值为 "_s + number + u" 成功"_s);

    // An unwritable file: the failure bar.
    QFile::remove(PosixEquivalents::userEnvironmentFile());
    // A folder in the file's place makes the write fail. The notice is an Error with a fixed text,
    // not the Warning the SDK pick shows.
    ASSERT_TRUE(QDir().mkpath(PosixEquivalents::userEnvironmentFile()));
    shown.clear();
    done = false;
    EnvFolderActions::setRandomA(show).then([&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].severity, NoticeSeverity::Error);
    EXPECT_EQ(shown[0].content, u"设置环境变量A失败"_s);
}

} // namespace
} // namespace velmora
