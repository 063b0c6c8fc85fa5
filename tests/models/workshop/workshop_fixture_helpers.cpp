/*
 * Shared set-up for the workshop tests. It opens the stores once per process in a temporary folder
 * and, for each test, shortens the timings, writes the settings and restores the saved timings at
 * teardown. It also builds a bare git remote, a fake JDK and project records, and reads stage
 * names and log texts back. SetUp must run before any job so that the stores and settings exist,
 * and TearDown waits for leftover racers to end before restoring the timings. runGit and writeFile
 * report failures through gtest assertions, not through return values.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "store/env_config/env_config_operator.h"
#include "store/store_startup.h"
#include "workshop_fixture.h"

namespace velmora::test {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

void ensureStores()
{
    // If the start assertion fails, started stays false, so the next test tries again in the same
    // static folder.
    static bool started = false;
    if (started) {
        return;
    }
    // Static so that the folder outlives this call and every later test.
    static TempDir storeDir;
    const StoreStartupResult result = startStoresBlocking(storeDir.path());
    ASSERT_TRUE(result.ok()) << result.failedFile.toStdString() << ": " << result.reason.toStdString();
    started = true;
}

void setSetting(const QString& key, const QString& value)
{
    EnvConfigOperator::insertOrUpdate(key, value);
    // Reading the value back confirms that the store took it. ASSERT only leaves this helper, so
    // the calling test goes on even after a failure.
    ASSERT_EQ(EnvConfigOperator::searchEnvValue(key), value);
}

void WorkshopTest::SetUp()
{
    ensureStores();
    // Copied before any change so that TearDown can put back every field in one assignment.
    m_saved = timings();
    timings().queuePollInterval = 50ms;
    timings().failedRetryPause = 100ms;
    timings().timedOutRetryPause = 50ms;
    // With "stageTaskExecuteMaxPeriod" 1 a stage attempt may take this long.
    timings().stageLimitUnit = 60s;
    timings().stageCounterTick = 100ms;
    timings().pgyPollInterval = 50ms;
    timings().processStopGrace = 300ms;
    // A maximum period of 1 with stageLimitUnit at 60s gives each attempt 60 seconds, and the
    // retry count is set to 0.
    setSetting(EnvKeys::stageTaskExecuteMaxPeriod, u"1"_s);
    setSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
    // Tests make commits; give git an identity when the caller did not.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) {
        // Only empty variables are set, so an identity already in the environment is kept.
        if (qEnvironmentVariableIsEmpty(name)) {
            qputenv(name, "Velmora Tests");
        }
    }
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            qputenv(name, "tests@velmora.invalid");
        }
    }
}

void WorkshopJobTest::SetUp()
{
    // The base set-up comes first so that the stores are open before these settings are written.
    WorkshopTest::SetUp();
    m_remotes = m_tmp.path() + u"/remotes"_s;
    m_workspace = m_tmp.path() + u"/workspace"_s;
    QDir().mkpath(m_remotes);
    QDir().mkpath(m_workspace);
    m_java = makeFakeJdk(m_tmp.path());
    // git is looked up on PATH. When it is absent, findExecutable returns an empty string, and
    // that string is stored as given.
    setSetting(EnvKeys::envGitKey, QStandardPaths::findExecutable(u"git"_s));
    setSetting(EnvKeys::envWorkspaceRootKey, m_workspace);
    setSetting(EnvKeys::envAndroidKey, QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/sdk"));
}

void WorkshopTest::TearDown()
{
    // Uses EXPECT rather than ASSERT, so a 60-second timeout records a failure but the saved
    // timings are still restored.
    EXPECT_TRUE(QTest::qWaitFor([] { return pendingRacerCount() == 0; }, 60000)) << "a stage action never ended";
    timings() = m_saved;
}

bool WorkshopTest::waitIdle(WorkShopVm& vm, int timeoutMs)
{
    // All four conditions must hold in the same check. qWaitFor processes events between checks,
    // so queued work keeps moving while it waits.
    return QTest::qWaitFor(
        [&] { return vm.isIdle() && !vm.queryListNotEmpty() && !vm.scheduleRunning() && pendingRacerCount() == 0; },
        timeoutMs);
}

QString runGit(const QString& folder, const QStringList& arguments)
{
    QProcess git;
    git.setWorkingDirectory(folder);
    // Merging the channels puts git's error text into the failure message.
    git.setProcessChannelMode(QProcess::MergedChannels);
    git.start(u"git"_s, arguments);
    // A git run that passes 60 seconds counts as failed, and whatever it printed is still
    // returned.
    const bool finished = git.waitForFinished(60000);
    const QString output = QString::fromUtf8(git.readAll());
    EXPECT_TRUE(finished && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0)
        << "git " << arguments.join(u' ').toStdString() << " in " << folder.toStdString() << ": "
        << output.toStdString();
    return output;
}

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    // Parent folders are made first so that nested paths such as app/build.gradle can be written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

} // namespace

GitRemote::GitRemote(const QString& parentFolder, Options options)
{
    // The work tree sits beside the bare repository, named from the hash of the remote name and
    // the name itself.
    const QString work = parentFolder + u"/src-"_s + QString::number(qHash(options.name)) + u'-' + options.name;
    QDir().mkpath(work);
    // "-b main" fixes the first branch name whatever git's default is.
    runGit(work, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s});
    if (options.withWrapper) {
        const QString wrapper = work + u"/gradlew"_s;
        EXPECT_TRUE(QFile::copy(QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/gradlew"), wrapper));
        // Execute bits for owner, group and others let the copied wrapper run.
        QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                           QFileDevice::ExeOther);
    }
    if (options.taskListing) {
        writeFile(work + u"/fixture-tasks.txt"_s, options.taskListing->toUtf8());
    }
    writeFile(work + u"/gradle.properties"_s, "org.gradle.jvmargs=-Xmx2048m\nandroid.useAndroidX=true\n");
    writeFile(work + u"/settings.gradle"_s, "include ':app'\n");
    writeFile(work + u"/app/build.gradle"_s, "apply plugin: 'com.android.application'\n");
    writeFile(work + u"/.gitignore"_s, "app/build/\n");
    runGit(work, {u"add"_s, u"-A"_s});
    runGit(work, {u"commit"_s, u"-q"_s, u"-m"_s, u"Initial \"demo\" project"_s});
    // Each branch starts from main, so a branch holds only its own file. "feature/x" writes
    // "feature_x.txt".
    for (const QString& branch : options.branches) {
        runGit(work, {u"checkout"_s, u"-q"_s, u"-b"_s, branch, u"main"_s});
        const QString file = QString(branch).replace(u'/', u'_') + u".txt"_s;
        writeFile(work + u'/' + file, branch.toUtf8() + "\n");
        runGit(work, {u"add"_s, file});
        runGit(work, {u"commit"_s, u"-q"_s, u"-m"_s, u"Work on "_s + branch});
    }
    // Checking out main before the bare clone makes main the clone's HEAD.
    runGit(work, {u"checkout"_s, u"-q"_s, u"main"_s});
    m_url = parentFolder + u'/' + options.name + u".git"_s;
    runGit(parentFolder, {u"clone"_s, u"-q"_s, u"--bare"_s, work, m_url});
}

QString makeFakeJdk(const QString& folder)
{
    const QString java = folder + u"/jdk-17/bin/java"_s;
    // A shell script that only prints a line stands in for java.
    writeFile(java, "#!/bin/sh\necho fake java\n");
    return java;
}

ProjectRecordEntityPtr makeProject(const QString& name, const QString& gitUrl, const QString& branch)
{
    return std::make_shared<ProjectRecordEntity>(name, gitUrl, branch);
}

QStringList stageNames(const JobHistoryEntityPtr& entry)
{
    QStringList names;
    // A null entry or a missing stage list gives an empty list. A stage without a name gives an
    // empty string, so the positions still match the records.
    if (entry && entry->stageRecordList) {
        for (const StageRecordEntityPtr& record : *entry->stageRecordList) {
            names.append(record->stageName.value_or(QString()));
        }
    }
    return names;
}

QStringList logTexts(const QStringList& lines)
{
    // Removes only a leading date-and-time stamp followed by exactly eight blanks. Lines without
    // that exact prefix come back unchanged.
    static const QRegularExpression stamp(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} {8}"_s);
    QStringList texts;
    for (const QString& line : lines) {
        texts.append(QString(line).remove(stamp));
    }
    return texts;
}

} // namespace velmora::test
