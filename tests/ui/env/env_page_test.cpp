#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "core/command_platform.h"
#include "core/timings.h"
#include "models/env/env_fake_tools.h"
#include "models/env/env_param_vm.h"
#include "models/env/env_tool_group.h"
#include "models/env/version_check.h"
#include "models/toast/toast_util.h"
#include "services/debug_capture.h"
#include "services/settings_sandbox.h"
#include "store/box/box.h"
#include "store/env_group/env_group_operator.h"
#include "store/store_startup.h"
#include "ui/comm/elided_label.h"
#include "ui/env/env_card.h"
#include "ui/env/env_check_widget.h"
#include "ui/env/env_page.h"
#include "ui/env/env_text_row.h"
#include "ui/env/expanded_info_bar.h"
#include "ui/env/hover_container.h"
#include "ui/env/rounded_card.h"
#include "ui/frame/app_models.h"
#include "ui/routes/route.h"
#include "ui/theme/app_theme.h"

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace velmora {
namespace {

// The three subfolders an Android SDK folder must hold to be accepted; sdk() with fewer of them,
// or with other letter case, makes folders that are refused.
const QStringList kSdkParts{u"build-tools"_s, u"platforms"_s, u"platform-tools"_s};

// The page over the real stores in a temporary folder, with a PATH of small scripts standing in for
// the tools, the user environment file in a temporary configuration folder, and a probe that counts.
class EnvPageTest : public ::testing::Test
{
protected:
    // m_dir is declared before m_path and m_config, so it exists when these initialisers use its
    // paths. PATH order a, sdk/flutter/bin, b makes a/java come first, b/java second, and puts the
    // Flutter SDK's git ahead of b/git, so the git card's skipping of it can be seen.
    EnvPageTest()
        : m_path("PATH",
                 QStringList{m_dir.filePath(u"a"_s), m_dir.filePath(u"sdk/flutter/bin"_s), m_dir.filePath(u"b"_s)}.join(
                     QDir::listSeparator())),
          m_config("XDG_CONFIG_HOME", m_dir.filePath(u"config"_s))
    {
        m_saved = timings();
        // The first java prints two lines; its tile shows both, while the stored result keeps only
        // the first line.
        m_firstJava = tool(u"a/java"_s, "echo 'openjdk 17.0.2 2022-01-18'\necho 'OpenJDK Runtime'\n");
        m_secondJava = tool(u"b/java"_s, "echo 'openjdk 21.0.1 2023-10-17'\n");
        tool(u"sdk/flutter/bin/git"_s, "echo 'git version 2.0 (flutter)'\n");
        m_git = tool(u"b/git"_s, "echo 'git version 2.39.2'\n");
        // Only the toast text is kept; m_context ends the connection when the fixture is
        // destroyed.
        QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &m_context,
                         [this](const QString& text, bool) { m_toasts.append(text); });
    }
    ~EnvPageTest() override
    {
        // The page goes first since it was built over *m_env; restoring the timings last undoes
        // any limit a test changed.
        m_page.reset();
        m_env.reset();
        timings() = m_saved;
    }

    QString tool(const QString& relative, const QByteArray& body)
    {
        return test::writeTool(m_dir.filePath(relative), body);
    }
    QString sdk(const QString& name, const QStringList& parts)
    {
        const QString root = m_dir.filePath(name);
        QDir().mkpath(root);
        for (const QString& part : parts) {
            QDir().mkpath(root + u'/' + part);
        }
        return root;
    }

    // Makes and shows the page; the java card looks only on PATH, so the machine's JDKs stay out.
    EnvPage& open()
    {
        // A new view model on each call, so a test can open the page a second time after a
        // restart.
        m_env = std::make_unique<EnvParamVm>();
        // The probe answers at once with m_probeAnswer and counts each call, so tests can see that
        // a probe happened and steer its result.
        m_env->setProbe([this](std::function<void(bool)> answer) {
            ++m_probes;
            answer(m_probeAnswer);
        });
        m_page = std::make_unique<EnvPage>(*m_env, m_theme);
        // No extra install places, so the java card lists only the two scripts on PATH.
        m_page->card(u"java"_s)->group().setExtraInstalls({});
        m_page->resize(1300, 900);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        return *m_page;
    }
    // True once every card has started and finished its search; false if that takes longer than 5
    // s.
    bool searched()
    {
        return QTest::qWaitFor(
            [this] {
                for (EnvGroupCard* card : m_page->cards()) {
                    if (!card->group().searchStarted() || card->group().searching()) {
                        return false;
                    }
                }
                return true;
            },
            5000);
    }
    static QStringList tilePaths(const EnvGroupCard* card)
    {
        QStringList paths;
        for (const EnvCandidateTile* tile : card->tiles()) {
            paths.append(tile->path());
        }
        return paths;
    }
    // The title and content of the info bars on the page, oldest first.
    QStringList infoBars() const
    {
        QStringList shown;
        for (const QWidget* bar : m_page->findChildren<QWidget*>(u"infoBar"_s)) {
            shown.append(bar->findChild<QLabel*>(u"infoBarTitle"_s)->text() + u'|' +
                         bar->findChild<QLabel*>(u"infoBarContent"_s)->text());
        }
        return shown;
    }
    bool waitForInfoBars(qsizetype count) const
    {
        return QTest::qWaitFor([this, count] { return infoBars().size() >= count; }, 5000);
    }
    QString environmentFile() const
    {
        // A missing file reads as empty, so tests can compare the exact content.
        QFile file(PosixEquivalents::userEnvironmentFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Select all, Backspace, then real keystrokes, so the row reacts as it would to typing; with
    // empty text only the Backspace edit happens.
    static void type(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    test::SettingsSandbox m_settings;
    test::TempDir m_dir;
    test::ScopedEnv m_path;
    test::ScopedEnv m_config;
    Timings m_saved;
    AppTheme m_theme;
    QObject m_context;
    QStringList m_toasts;
    QString m_firstJava;
    QString m_secondJava;
    QString m_git;
    // m_probes counts probe calls; m_probeAnswer is the result each call reports.
    int m_probes = 0;
    bool m_probeAnswer = false;
    std::unique_ptr<EnvParamVm> m_env;
    std::unique_ptr<EnvPage> m_page;
};

TEST_F(EnvPageTest, FirstDisplayFillsTheBoxesAndListsTheInstallsOfPath)
{
    // Set before open(), so the page reads them on its first display.
    m_settings.set(EnvKeys::pgyApiKey, u"stored-key"_s);
    m_settings.set(EnvKeys::zorbeEndPoint, u"https://zorbe.example.com"_s);
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    EXPECT_EQ(page.textRow(u"_api_key"_s)->lineEdit()->text(), u"stored-key"_s);
    // Both key rows are masked while the access key is shown plainly.
    EXPECT_EQ(page.textRow(u"_api_key"_s)->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.textRow(u"secret key"_s)->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(page.textRow(u"access key"_s)->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(page.textRow(u"end point "_s)->lineEdit()->text(), u"https://zorbe.example.com"_s);

    // The cards in order; java in PATH order, git without the Flutter SDK's own, adb found nowhere.
    QStringList order;
    for (const EnvGroupCard* card : page.cards()) {
        order.append(card->group().toolName());
    }
    // Cards appear as java, git, adb, flutter.
    EXPECT_EQ(order, (QStringList{u"java"_s, u"git"_s, u"adb"_s, u"flutter"_s}));
    // The java tiles follow PATH order: a/java, then b/java.
    EXPECT_EQ(tilePaths(page.card(u"java"_s)), (QStringList{m_firstJava, m_secondJava}));
    EXPECT_EQ(tilePaths(page.card(u"git"_s)), QStringList{m_git});
    EnvGroupCard* adb = page.card(u"adb"_s);
    EXPECT_TRUE(tilePaths(adb).isEmpty());
    EXPECT_FALSE(adb->progressBar()->isVisible());
    EXPECT_TRUE(adb->candidateRow()->isVisible());
    // The adb row stays visible at 228 px even with no tile, and the progress bar is gone once the
    // search is done.
    EXPECT_EQ(adb->candidateRow()->height(), 228);

    // Each tile shows the whole version text of its own path once its check has answered.
    EnvCandidateTile* first = page.card(u"java"_s)->tile(m_firstJava);
    ASSERT_TRUE(QTest::qWaitFor([first] { return !first->checkWidget()->showsSpinner(); }, 5000));
    EXPECT_EQ(first->checkWidget()->checkText(), u"openjdk 17.0.2 2022-01-18\nOpenJDK Runtime"_s);
    EXPECT_EQ(first->checkWidget()->size(), QSize(400, 100));
    // The stored check result holds only the first line of what the tile shows.
    EXPECT_EQ(EnvGroupOperator::find(u"java"_s)->envCheckResultList->first()->envName, u"openjdk 17.0.2 2022-01-18"_s);

    // Header and info panel.
    EnvGroupCard* git = page.card(u"git"_s);
    EXPECT_EQ(git->infoBar()->message(), u"git环境变量将用于拉取远程仓库代码"_s);
    EXPECT_EQ(
        page.card(u"java"_s)->infoBar()->message(),
        u"java环境变量将用于apk打包.\n - 不同的安卓项目对可能对jdk有版本要求，如果遇到由于版本原因的打包失败，尝试更换jdk版本解决"_s);
    ASSERT_NE(git->downloadButton(), nullptr);
    EXPECT_EQ(git->downloadButton()->toolTip(), u"点击进入下载地址"_s);
    EXPECT_EQ(adb->downloadButton(), nullptr);
    EXPECT_EQ(git->manualAddButton()->text(), u"手动添加"_s);
    // Closing git's info panel hides only that card's panel; java's stays open.
    QTest::mouseClick(git->infoBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(git->infoBar()->isVisible());
    EXPECT_FALSE(git->infoVisible());
    EXPECT_TRUE(page.card(u"java"_s)->infoBar()->isVisible());
}

TEST_F(EnvPageTest, TappingATileMakesItTheDefaultOnce)
{
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    EnvGroupCard* java = page.card(u"java"_s);
    EnvCandidateTile* second = java->tile(m_secondJava);
    EnvCandidateTile* first = java->tile(m_firstJava);
    ASSERT_NE(second, nullptr);
    // Before any click, every tile uses the other-tile background.
    EXPECT_EQ(second->card()->background(), QColor::fromRgba(EnvCandidateTile::kOtherBackground));

    QTest::mouseClick(second, Qt::LeftButton);
    // The first click stores the path as the java setting and toasts it.
    EXPECT_EQ(m_toasts, QStringList{u"默认 java 环境已设置为:"_s + m_secondJava});
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), m_secondJava);
    EXPECT_TRUE(second->isDefault());
    EXPECT_FALSE(first->isDefault());
    EXPECT_EQ(second->card()->background(), QColor::fromRgba(EnvCandidateTile::kDefaultBackground));
    EXPECT_EQ(second->card()->borderColor(), QColor::fromRgba(EnvCandidateTile::kDefaultBorder));
    EXPECT_EQ(first->card()->background(), QColor::fromRgba(EnvCandidateTile::kOtherBackground));

    m_toasts.clear();
    // Clicking the tile that is already the default stores nothing new and raises no toast.
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_TRUE(m_toasts.isEmpty());

    // Another card's tile is another setting.
    QTest::mouseClick(page.card(u"git"_s)->tile(m_git), Qt::LeftButton);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envGitKey), m_git);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), m_secondJava);
}

TEST_F(EnvPageTest, ManualAddThroughThePicker)
{
    const QString adbTool = tool(u"tools/adb"_s, "echo adb\n");
    const QString javaw = tool(u"jdk/bin/javaw"_s, "echo 'javaw 8'\n");
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    QString picked;
    page.setFilePicker([&picked](QWidget*, const QString&) { return picked; });
    EnvGroupCard* java = page.card(u"java"_s);

    picked = adbTool;
    QTest::mouseClick(java->manualAddButton(), Qt::LeftButton);
    // A file called adb is refused with a toast and the list is unchanged; javaw below is
    // accepted.
    EXPECT_EQ(m_toasts, QStringList{u"只能选择 java.exe 或者 java.bat"_s});
    EXPECT_EQ(tilePaths(java), (QStringList{m_firstJava, m_secondJava}));

    m_toasts.clear();
    picked.clear(); // cancelled
    QTest::mouseClick(java->manualAddButton(), Qt::LeftButton);
    EXPECT_TRUE(m_toasts.isEmpty());

    picked = javaw;
    QTest::mouseClick(java->manualAddButton(), Qt::LeftButton);
    EXPECT_TRUE(m_toasts.isEmpty());
    EXPECT_EQ(tilePaths(java), (QStringList{m_firstJava, m_secondJava, javaw}));
    EXPECT_FALSE(java->tile(javaw)->isDefault());
    // A manual add lists the tile without making it the default; the java key stays empty.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), u""_s);
    EnvCandidateTile* added = java->tile(javaw);
    ASSERT_TRUE(QTest::qWaitFor([added] { return added->checkWidget()->checkText() == u"javaw 8"_s; }, 5000));

    // Adding a shown path again moves it to the end; every tile keeps showing its own path's version.
    picked = m_firstJava;
    QTest::mouseClick(java->manualAddButton(), Qt::LeftButton);
    // Adding a path already listed moves it to the end, and every tile keeps its own check text
    // after the reorder.
    EXPECT_EQ(tilePaths(java), (QStringList{m_secondJava, javaw, m_firstJava}));
    EnvCandidateTile* moved = java->tile(m_firstJava);
    ASSERT_TRUE(QTest::qWaitFor([moved] { return !moved->checkWidget()->showsSpinner(); }, 5000));
    EXPECT_EQ(moved->checkWidget()->checkText(), u"openjdk 17.0.2 2022-01-18\nOpenJDK Runtime"_s);
    EXPECT_EQ(java->tile(javaw)->checkWidget()->checkText(), u"javaw 8"_s);
    EXPECT_EQ(java->tile(m_secondJava)->checkWidget()->checkText(), u"openjdk 21.0.1 2023-10-17"_s);
}

TEST_F(EnvPageTest, AVersionCheckThatNeverAnswersShowsNoAnswer)
{
    timings().versionCheckLimit = 300ms;
    // PATH holds only the stand-ins, so the program is named in full.
    tool(u"a/flutter"_s, "exec /bin/sleep 60\n");
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    EnvCandidateTile* tile = page.card(u"flutter"_s)->tile(m_dir.filePath(u"a/flutter"_s));
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([tile] { return tile->isVisible(); }, 5000));
    EXPECT_TRUE(tile->checkWidget()->showsSpinner());
    EXPECT_TRUE(tile->checkWidget()->findChild<ProgressRing*>()->isTurning());
    // After the limit the tile shows kNoAnswerText and the ring stops turning.
    ASSERT_TRUE(QTest::qWaitFor([tile] { return tile->checkWidget()->checkText() == kNoAnswerText; }, 5000));
    EXPECT_FALSE(tile->checkWidget()->showsSpinner());
    EXPECT_FALSE(tile->checkWidget()->findChild<ProgressRing*>()->isTurning());
}

TEST_F(EnvPageTest, FolderCardsShowUnsetSettingsInRed)
{
    EnvPage& page = open();
    EnvFolderCard* workspace = page.workspaceCard();
    EnvFolderCard* sdk = page.androidSdkCard();
    for (EnvFolderCard* card : {workspace, sdk}) {
        SCOPED_TRACE(card->settingName().toStdString());
        // Unset folder settings show the theme's error background and hide their value.
        EXPECT_EQ(card->body()->background(), m_theme.errorBgColor());
        EXPECT_FALSE(card->valueLabel()->isVisible());
        EXPECT_EQ(card->changeButton()->text(), u"更换路径"_s);
    }
    EXPECT_FALSE(workspace->guideLabel()->isVisible());
    // Only the SDK card shows a guide, taken from the view model's map under "android".
    EXPECT_TRUE(sdk->guideLabel()->isVisible());
    EXPECT_EQ(sdk->guideLabel()->text(), m_env->envGuideMap().value(u"android"_s));

    // Spaces, CJK, quotes and a percent sign in the name check the path is stored and shown
    // exactly.
    const QString folder = m_dir.filePath(u"ws 空间 \"q\" 5%"_s);
    QString picked = folder;
    page.setFolderPicker([&picked](QWidget*, const QString&) { return picked; });
    QTest::mouseClick(workspace->changeButton(), Qt::LeftButton);
    EXPECT_EQ(m_env->workSpaceRoot(), folder);
    EXPECT_EQ(workspace->body()->background(), m_theme.bgColor());
    EXPECT_TRUE(workspace->valueLabel()->isVisible());
    EXPECT_EQ(workspace->valueLabel()->text(), folder);
    EXPECT_EQ(workspace->valueLabel()->toolTip(), folder);
    ASSERT_TRUE(waitForInfoBars(1));
    EXPECT_EQ(infoBars(), QStringList{u"选择了路径:|"_s + folder});

    // A cancelled picker changes nothing.
    picked.clear();
    QTest::mouseClick(workspace->changeButton(), Qt::LeftButton);
    // A cancelled pick leaves the stored folder as it was.
    EXPECT_EQ(m_env->workSpaceRoot(), folder);
}

TEST_F(EnvPageTest, SdkPickRefusesAndPublishes)
{
    EnvPage& page = open();
    QString picked;
    page.setFolderPicker([&picked](QWidget*, const QString&) { return picked; });
    QPushButton* change = page.androidSdkCard()->changeButton();

    // Each refusal: its info bar, nothing stored, nothing written.
    struct Row
    {
        const char* name;
        QString folder;
    };
    const Row refused[] = {
        {"no platform-tools", sdk(u"no tools"_s, {u"build-tools"_s, u"platforms"_s})},
        {"Build-tools", sdk(u"case"_s, {u"Build-tools"_s, u"platforms"_s, u"platform-tools"_s})},
        {"missing folder", m_dir.filePath(u"gone"_s)},
    };
    qsizetype bars = 0;
    for (const Row& row : refused) {
        SCOPED_TRACE(row.name);
        picked = row.folder;
        QTest::mouseClick(change, Qt::LeftButton);
        // Each refusal adds one more info bar, so the count grows by one per row.
        ASSERT_TRUE(waitForInfoBars(++bars));
        EXPECT_EQ(infoBars().last(), u"错误:|Android SDK  "_s + row.folder + u" 不可用，缺少必要组件"_s);
        EXPECT_EQ(m_env->androidSdkRoot(), u""_s);
        // No refused folder causes the environment file to be written.
        EXPECT_FALSE(QFile::exists(PosixEquivalents::userEnvironmentFile()));
    }

    // Success: stored, announced, and the variable in the user environment file.
    const QString good = sdk(u"安卓 SDK 'x' 100%"_s, kSdkParts);
    picked = good;
    QTest::mouseClick(change, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this, &good] { return m_env->androidSdkRoot() == good; }, 5000));
    ASSERT_TRUE(waitForInfoBars(++bars));
    EXPECT_EQ(infoBars().last(), u"用户环境变量 ANDROID_HOME设置成功: |"_s + good);
    // The file holds exactly one line, ANDROID_HOME=<path>.
    EXPECT_EQ(environmentFile(), u"ANDROID_HOME="_s + good + u'\n');
    EXPECT_EQ(page.androidSdkCard()->body()->background(), m_theme.bgColor());
    EXPECT_FALSE(page.androidSdkCard()->guideLabel()->isVisible());
    EXPECT_EQ(page.androidSdkCard()->valueLabel()->text(), good);

    // The same folder again: refused before any write.
    QFile::remove(PosixEquivalents::userEnvironmentFile());
    QTest::mouseClick(change, Qt::LeftButton);
    ASSERT_TRUE(waitForInfoBars(++bars));
    EXPECT_EQ(infoBars().last(), u"选择的路径与当前路径相同 |"_s + good);
    EXPECT_FALSE(QFile::exists(PosixEquivalents::userEnvironmentFile()));

    // The variable cannot be written (its file's place is a folder): the SDK stays as it was.
    ASSERT_TRUE(QDir().mkpath(PosixEquivalents::userEnvironmentFile()));
    picked = sdk(u"other"_s, kSdkParts);
    QTest::mouseClick(change, Qt::LeftButton);
    ASSERT_TRUE(waitForInfoBars(++bars));
    EXPECT_TRUE(infoBars().last().startsWith(u"错误|<3>环境变量设置失败 "_s)) << infoBars().last().toStdString();
    EXPECT_EQ(m_env->androidSdkRoot(), good);
}

TEST_F(EnvPageTest, StageLimitsShowOnlyOfferedValuesAndStoreAChoice)
{
    m_settings.set(EnvKeys::stageTaskExecuteMaxRetryTimes, u"9"_s);
    EnvPage& page = open();
    // Nothing stored for the period and a stored retry of 9, which is not among the six offered
    // values, both leave no selection.
    EXPECT_EQ(page.maxPeriodBox()->currentIndex(), -1);
    EXPECT_EQ(page.maxRetryBox()->currentIndex(), -1);
    EXPECT_EQ(page.maxRetryBox()->count(), 6);

    // activated(2) stores and shows the third offered period, 30.
    page.maxPeriodBox()->activated(2);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::stageTaskExecuteMaxPeriod), u"30"_s);
    EXPECT_EQ(page.maxPeriodBox()->currentText(), u"30"_s);
    // Changing the value through the view model also updates the box.
    m_env->stageTaskExecuteMaxRetryTimes(u"4"_s);
    EXPECT_EQ(page.maxRetryBox()->currentText(), u"4"_s);
}

TEST_F(EnvPageTest, AddressChecksColourTheBoxAndStoreTheTextAnyway)
{
    EnvPage& page = open();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.card(u"java"_s)->group().searchStarted(); }, 5000));
    struct Row
    {
        const char* name;
        QString label;
        QString key;
        QString text;
        bool red;
    };
    // Endpoints must look like http(s) addresses, hosts refuse other schemes and blanks, and
    // bucket names are not checked at all.
    const Row rows[] = {
        {"ftp endpoint", u"end point "_s, EnvKeys::zorbeEndPoint, u"ftp://x"_s, true},
        {"https endpoint", u"end point "_s, EnvKeys::zorbeEndPoint, u"https://oss.example.com"_s, false},
        {"api host name", u"pgyApiHost"_s, EnvKeys::pgyApiHost, u"api.example.com"_s, false},
        {"api host ftp", u"pgyApiHost"_s, EnvKeys::pgyApiHost, u"ftp://x"_s, true},
        {"web host address", u"pgyWebHost"_s, EnvKeys::pgyWebHost, u"http://127.0.0.1:8080"_s, false},
        {"web host with a blank", u"pgyWebHost"_s, EnvKeys::pgyWebHost, u"web example.com"_s, true},
        {"bucket", u"bucket name"_s, EnvKeys::zorbeBucketName, u"ftp://x"_s, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EnvTextRow* shown = page.textRow(row.label);
        ASSERT_NE(shown, nullptr);
        type(shown->lineEdit(), row.text);
        // The text is stored even when the row turns red.
        EXPECT_EQ(EnvConfigOperator::searchEnvValue(row.key), row.text);
        EXPECT_EQ(shown->showsError(), row.red);
    }
    // An empty endpoint is refused too; an empty host means the default server.
    type(page.textRow(u"end point "_s)->lineEdit(), QString());
    EXPECT_TRUE(page.textRow(u"end point "_s)->showsError());
    type(page.textRow(u"pgyApiHost"_s)->lineEdit(), QString());
    EXPECT_FALSE(page.textRow(u"pgyApiHost"_s)->showsError());
}

TEST_F(EnvPageTest, ChangingTheIntranetHostProbesAtOnce)
{
    EnvPage& page = open();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.card(u"java"_s)->group().searchStarted(); }, 5000));
    const int before = m_probes;
    m_probeAnswer = true;
    // Typing the host probes at once; with the probe answering true the state and the ever-reached
    // flag turn true.
    type(page.textRow(u"tremsyHost"_s)->lineEdit(), u"tremsy.corp"_s);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::tremsyHost), u"tremsy.corp"_s);
    EXPECT_GT(m_probes, before);
    EXPECT_TRUE(m_env->lumbraState());
    EXPECT_TRUE(m_env->lumbraEverReached());
    m_probeAnswer = false;
    type(page.textRow(u"tremsyHost"_s)->lineEdit(), QString());
    // Clearing the host probes again; the false answer turns the state off.
    EXPECT_FALSE(m_env->lumbraState());
}

TEST_F(EnvPageTest, ClearingRemovesOnlyTheToolGroups)
{
    m_settings.set(EnvKeys::pgyApiKey, u"key"_s);
    m_settings.set(EnvKeys::envWorkspaceRootKey, u"/ws"_s);
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    QTest::mouseClick(page.card(u"java"_s)->tile(m_firstJava), Qt::LeftButton);
    ASSERT_NE(EnvGroupOperator::find(u"java"_s), nullptr);

    EXPECT_EQ(page.clearButton()->text(), u"清空开发环境数据表"_s);
    QTest::mouseClick(page.clearButton(), Qt::LeftButton);
    // Clearing removes the tool group records, which is polled since it may finish later.
    ASSERT_TRUE(QTest::qWaitFor([] { return EnvGroupOperator::find(u"java"_s) == nullptr; }, 5000));
    EXPECT_EQ(EnvGroupOperator::find(u"git"_s), nullptr);
    // Settings stay, including the java default set by the click above.
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envJavaKey), m_firstJava);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::pgyApiKey), u"key"_s);
    EXPECT_EQ(EnvConfigOperator::searchEnvValue(EnvKeys::envWorkspaceRootKey), u"/ws"_s);
    // The cards keep what they show until their next save.
    EXPECT_EQ(tilePaths(page.card(u"java"_s)), (QStringList{m_firstJava, m_secondJava}));
}

TEST_F(EnvPageTest, HoverFrameTurnsGreenAndBack)
{
    EnvPage& page = open();
    ASSERT_TRUE(searched());
    auto* hover = qobject_cast<HoverContainer*>(page.card(u"git"_s)->tile(m_git)->parentWidget());
    ASSERT_NE(hover, nullptr);
    // The frame starts fully transparent.
    EXPECT_EQ(hover->frameColor().alpha(), 0);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(hover, &enter);
    // Enter and leave are sent directly; the colour changes over time, so it is polled.
    ASSERT_TRUE(QTest::qWaitFor([hover] { return hover->frameColor() == QColor::fromRgba(0xFF107C10); }, 2000));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(hover, &leave);
    ASSERT_TRUE(QTest::qWaitFor([hover] { return hover->frameColor().alpha() == 0; }, 2000));
}

TEST_F(EnvPageTest, EverythingSetOnThePageIsThereAfterARestart)
{
    const QString good = sdk(u"sdk-root"_s, kSdkParts);
    {
        EnvPage& page = open();
        ASSERT_TRUE(searched());
        QTest::mouseClick(page.card(u"java"_s)->tile(m_secondJava), Qt::LeftButton);
        page._workspaceChoose(m_dir.filePath(u"ws"_s));
        // Both choose methods are called directly, with no picker; the SDK root is set only once
        // it has been published, hence the wait.
        page._androidSdkChoose(good);
        ASSERT_TRUE(QTest::qWaitFor([this, &good] { return m_env->androidSdkRoot() == good; }, 5000));
        // activated(3) stores a period of 40 and retry activated(0) stores 2, as checked after the
        // restart.
        page.maxPeriodBox()->activated(3);
        page.maxRetryBox()->activated(0);
        type(page.textRow(u"_api_key"_s)->lineEdit(), u"pgy-secret-1234"_s);
        type(page.textRow(u"end point "_s)->lineEdit(), u"https://oss.example.com"_s);
        type(page.textRow(u"access key"_s)->lineEdit(), u"access-id"_s);
        type(page.textRow(u"secret key"_s)->lineEdit(), u"zorbe-secret-5678"_s);
        type(page.textRow(u"bucket name"_s)->lineEdit(), u"bucket-a"_s);
        type(page.textRow(u"pgyWebHost"_s)->lineEdit(), u"web.example.com"_s);
        // The group record is written later, so the test waits for it before the restart.
        ASSERT_TRUE(QTest::qWaitFor([] { return EnvGroupOperator::find(u"java"_s) != nullptr; }, 5000));
    }
    m_page.reset();
    m_env.reset();
    // Page and view model go before closeAll, so the stores hold no open users when the files are
    // scanned and reopened.
    BoxStorage::closeAll();

    // The two keys are protected in the files.
    QDirIterator files(m_settings.path(), QDir::Files, QDirIterator::Subdirectories);
    int read = 0;
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ++read;
        // Neither secret may appear as plain bytes in any settings file, yet both must come back
        // after the restart.
        EXPECT_FALSE(bytes.contains("pgy-secret-1234")) << file.fileName().toStdString();
        EXPECT_FALSE(bytes.contains("zorbe-secret-5678")) << file.fileName().toStdString();
    }
    // At least one file was read, so the scan above was not empty.
    EXPECT_GT(read, 0);

    // Reopens the stores from the same folder before the page is built again.
    ASSERT_TRUE(startStoresBlocking(m_settings.path()).ok());
    EnvPage& page = open();
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.card(u"java"_s)->group().searchStarted(); }, 5000));
    EXPECT_EQ(m_env->javaRoot(), m_secondJava);
    EXPECT_EQ(page.workspaceCard()->valueLabel()->text(), m_dir.filePath(u"ws"_s));
    EXPECT_EQ(page.androidSdkCard()->valueLabel()->text(), good);
    EXPECT_EQ(page.maxPeriodBox()->currentText(), u"40"_s);
    EXPECT_EQ(page.maxRetryBox()->currentText(), u"2"_s);
    EXPECT_EQ(page.textRow(u"_api_key"_s)->lineEdit()->text(), u"pgy-secret-1234"_s);
    EXPECT_EQ(page.textRow(u"end point "_s)->lineEdit()->text(), u"https://oss.example.com"_s);
    EXPECT_EQ(page.textRow(u"access key"_s)->lineEdit()->text(), u"access-id"_s);
    EXPECT_EQ(page.textRow(u"secret key"_s)->lineEdit()->text(), u"zorbe-secret-5678"_s);
    EXPECT_EQ(page.textRow(u"bucket name"_s)->lineEdit()->text(), u"bucket-a"_s);
    EXPECT_EQ(page.textRow(u"pgyWebHost"_s)->lineEdit()->text(), u"web.example.com"_s);
    ASSERT_TRUE(searched());
    const EnvGroupEntityPtr java = EnvGroupOperator::find(u"java"_s);
    ASSERT_NE(java, nullptr);
    EXPECT_TRUE(page.card(u"java"_s)->tile(m_secondJava)->isDefault());
}

TEST_F(EnvPageTest, VariableButtonsWriteAndOpenTheUserEnvironmentFile)
{
    // The desktop's opener is a stand-in on PATH that notes what it was asked to open.
    const QString opened = m_dir.filePath(u"opened"_s);
    // Both opener names write their first argument to the note and print "opened", so whichever
    // opener the page calls is noted.
    tool(u"a/xdg-open"_s, "printf '%s' \"$1\" > '" + opened.toUtf8() + "'\necho opened\n");
    tool(u"a/open"_s, "printf '%s' \"$1\" > '" + opened.toUtf8() + "'\necho opened\n");
    EnvPage& page = open();
    EXPECT_EQ(page.randomAButton()->text(), u"设置环境变量A为随机值"_s);
    EXPECT_EQ(page.openEnvButton()->text(), u"打开环境变量设置"_s);

    QTest::mouseClick(page.randomAButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForInfoBars(1));
    const QString file = environmentFile();
    // The random button writes a line starting with A= into the user environment file.
    ASSERT_TRUE(file.startsWith(u"A="_s)) << file.toStdString();
    // The info bar quotes the value that follows "A=" in the file.
    EXPECT_EQ(infoBars().last(), u"提示|设置环境变量A的值为 "_s + file.mid(2).trimmed() + u" 成功"_s);

    test::DebugCapture debug;
    QTest::mouseClick(page.openEnvButton(), Qt::LeftButton);
    // The opener's "opened" output shows up in the debug text.
    ASSERT_TRUE(QTest::qWaitFor([&debug] { return debug.text().contains(u"查询到的A的值为： opened  "_s); }, 5000))
        << debug.text().toStdString();
    QFile note(opened);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // The opener was asked to open the user environment file itself.
    EXPECT_EQ(QString::fromUtf8(note.readAll()), PosixEquivalents::userEnvironmentFile());
    // The file was there already, and keeps its variable.
    EXPECT_EQ(environmentFile(), file);
}

TEST_F(EnvPageTest, TheRouteTableBuildsThePageForEnv)
{
    AppModels models;
    const RouteTable routes = statefulRouter();
    const auto index = routes.indexOf(u"/env"_s);
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(routes.branches().at(*index).title, u"环境参数"_s);
    // The route's factory builds a page from AppModels; the test owns it through unique_ptr.
    const std::unique_ptr<QWidget> page(routes.branches().at(*index).factory(models));
    auto* envPage = qobject_cast<EnvPage*>(page.get());
    ASSERT_NE(envPage, nullptr);
    // All four tool cards are present on a page built through the route.
    EXPECT_EQ(envPage->cards().size(), 4);
}

} // namespace
} // namespace velmora
