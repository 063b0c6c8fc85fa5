/*
 * Tests JobLaunch, which turns the packaging, activation and fast-upload dialog forms into
 * settings on a project record and queues the project in WorkShopVm. It also covers the presets
 * that refill those dialogs, the JDK entries taken from the java env group, and the project insert
 * and update helpers. Each fixture test opens fresh stores in a temporary folder and inserts one
 * project under kUrl and branch main. The queue poll interval is pushed to one hour so the
 * workshop never takes a queued project. reloaded() closes and reopens the stores to read what was
 * actually persisted, and the tests check that settings are saved before validation and queuing.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/project/job_launch.h"
#include "models/workshop/work_shop_vm.h"
#include "store/box/box.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/env_group_entity.h"
#include "store/records/upload_platforms.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"

namespace velmora::test {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

// Together with a branch, this URL identifies the project record.
const QString kUrl = u"git@example.test:team/demo.git"_s;

// Fresh stores in a temporary folder per test; the workshop never takes a queued project during a
// test (its polling tick is pushed far out), so what the queue holds is what the launch put there.
class JobLaunchTest : public ::testing::Test
{
protected:
    // The poll interval is set before any workshop exists, so no tick can take a queued project
    // during the test.
    void SetUp() override
    {
        m_saved = timings();
        timings().queuePollInterval = 1h;
        openStores();
        ASSERT_TRUE(insertProjectRecord(kUrl, u"main"_s, u"demo"_s, u"a demo"_s));
        m_record = ProjectRecordOperator::find(kUrl, u"main"_s);
        ASSERT_TRUE(m_record);
    }

    void TearDown() override
    {
        // Closing the stores first lets the next test open its own folder; the timings are
        // restored afterwards.
        BoxStorage::closeAll();
        timings() = m_saved;
    }

    void openStores()
    {
        const StoreStartupResult started = startStoresBlocking(m_dir.path());
        ASSERT_TRUE(started.ok()) << started.reason.toStdString();
    }

    // The project as a new process would read it from the files.
    ProjectRecordEntityPtr reloaded()
    {
        // Closing every box drops the in-memory records, so find reads back only what was written
        // to the files.
        BoxStorage::closeAll();
        openStores();
        return ProjectRecordOperator::find(kUrl, u"main"_s);
    }

    static EnvCheckResultEntityPtr jdk(const QString& path)
    {
        // Builds an entry named "17" for the path, with no check text.
        return std::make_shared<EnvCheckResultEntity>(u"17"_s, path);
    }

    // Passes every dialog check. The branch text has padding and a blank line, so parsing must
    // yield exactly dev and feature/x.
    PackageForm completeForm() const
    {
        PackageForm form;
        form.appUpdateLog = u"fixes"_s;
        form.mergeBranchesText = u"  dev \n\n  feature/x\n"_s;
        form.apkLocation = u"app/build/outputs/apk/dev"_s;
        form.selectedOrder = u"assembleDevDebug"_s;
        form.selectedUploadPlatform = tavikzorbe();
        form.jdk = jdk(u"/opt/jdk/bin/java"_s);
        return form;
    }

    TempDir m_dir;
    Timings m_saved;
    ProjectRecordEntityPtr m_record;
};

TEST(JobLaunchPaths, ApkLocationFollowsTheCommandsVariantInNativeForm)
{
    struct Row
    {
        QString order;
        QString windows;
        QString posix;
    };
    const Row rows[] = {
        {u"assembleDevDebug"_s, u"app\\build\\outputs\\apk\\dev"_s, u"app/build/outputs/apk/dev"_s},
        {u"assembleRelease"_s, u"app\\build\\outputs\\apk\\release"_s, u"app/build/outputs/apk/release"_s},
        {u"bundleRelease"_s, u"app\\build\\outputs\\apk\\"_s, u"app/build/outputs/apk/"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.order.toStdString());
        EXPECT_EQ(JobLaunch::apkLocationForOrder(row.order, Platform::Windows), row.windows);
        EXPECT_EQ(JobLaunch::apkLocationForOrder(row.order, Platform::Posix), row.posix);
    }
}

TEST(JobLaunchPaths, MergeBranchesAreTrimmedLinesWithoutBlanks)
{
    // Lines are split on "\n" or "\r\n" and trimmed. Blank and whitespace-only lines are dropped,
    // so input made only of blanks gives an empty list.
    EXPECT_EQ(JobLaunch::parseMergeBranches(u"  \n \n\t\n"_s), QStringList());
    EXPECT_EQ(JobLaunch::parseMergeBranches(u"\n  dev \n\n feature/x  \r\nhotfix"_s),
              (QStringList{u"dev"_s, u"feature/x"_s, u"hotfix"_s}));
}

TEST_F(JobLaunchTest, PackagingSavesTheFormBeforeCheckingInOrder)
{
    WorkShopVm workshop;
    struct Row
    {
        const char* name;
        std::function<void(PackageForm&)> spoil;
        QString check;
    };
    // Checks run in the order JDK, command, platform, and the first one that fails supplies the
    // text. An empty command counts as missing.
    const Row rows[] = {
        {"everything missing",
         [](PackageForm& f) {
             f.jdk.reset();
             f.selectedOrder.reset();
             f.selectedUploadPlatform.reset();
         },
         LaunchTexts::kJdkRequired},
        {"no command and no platform",
         [](PackageForm& f) {
             f.selectedOrder.reset();
             f.selectedUploadPlatform.reset();
         },
         LaunchTexts::kOrderRequired},
        {"empty command", [](PackageForm& f) { f.selectedOrder = QString(); }, LaunchTexts::kOrderRequired},
        {"no platform", [](PackageForm& f) { f.selectedUploadPlatform.reset(); }, LaunchTexts::kPlatformRequired},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PackageForm form = completeForm();
        // The row name becomes the apk location, so each reload shows that this row's form was
        // saved.
        form.apkLocation = QString::fromLatin1(row.name);
        row.spoil(form);
        const LaunchOutcome outcome = JobLaunch::confirmPackage(workshop, m_record, form);
        EXPECT_EQ(outcome.kind, LaunchOutcome::Kind::CheckFailed);
        EXPECT_EQ(outcome.text, row.check);
        EXPECT_FALSE(outcome.closesDialog());
        EXPECT_TRUE(workshop.getQueueList().isEmpty());
        // Saved anyway, so reopening the dialog finds the incomplete form again.
        const ProjectRecordEntityPtr stored = reloaded();
        ASSERT_TRUE(stored && stored->packageSetting);
        EXPECT_EQ(stored->packageSetting->apkLocation.value_or(QString()), form.apkLocation);
        // reloaded() reopened the stores, so the next row continues from the freshly read record.
        m_record = stored;
    }
}

TEST_F(JobLaunchTest, CompletePackagingIsQueuedOnceAndARepeatIsRefusedButSaved)
{
    WorkShopVm workshop;
    // A path left over from an earlier fast upload must be cleared by packaging.
    m_record->fastUploadApkPath = u"/old/app.apk"_s;
    const PackageSettingPtr earlier = m_record->packageSetting;

    const LaunchOutcome first = JobLaunch::confirmPackage(workshop, m_record, completeForm());
    EXPECT_TRUE(first.queued());
    EXPECT_TRUE(first.text.isEmpty());
    ASSERT_EQ(workshop.getQueueList(), QList<ProjectRecordEntityPtr>{m_record});
    EXPECT_FALSE(m_record->fastUploadApkPath.has_value()) << "a left-over path would run a fast upload";
    ASSERT_TRUE(m_record->jobSetting);
    // The job settings are the same object as the packaging settings, not a copy.
    EXPECT_EQ(m_record->jobSetting, m_record->packageSetting);
    EXPECT_NE(m_record->packageSetting, earlier) << "every press builds a new settings record";
    EXPECT_EQ(m_record->jobSetting->mergeBranchList, (QStringList{u"dev"_s, u"feature/x"_s}));

    PackageForm second = completeForm();
    second.appUpdateLog = u"again"_s;
    // The project is still queued, so this press is refused and closes the dialog, but its form is
    // still saved.
    const LaunchOutcome refused = JobLaunch::confirmPackage(workshop, m_record, second);
    EXPECT_EQ(refused.kind, LaunchOutcome::Kind::Refused);
    EXPECT_EQ(refused.text, LaunchTexts::kPackageRefused);
    EXPECT_TRUE(refused.closesDialog());
    EXPECT_EQ(workshop.getQueueList().size(), 1);

    const ProjectRecordEntityPtr stored = reloaded();
    ASSERT_TRUE(stored && stored->packageSetting);
    EXPECT_EQ(stored->packageSetting->appUpdateLog.value_or(QString()), u"again"_s);
    EXPECT_EQ(stored->packageSetting->selectedOrder.value_or(QString()), u"assembleDevDebug"_s);
    ASSERT_TRUE(stored->packageSetting->selectedUploadPlatform);
    EXPECT_EQ(stored->packageSetting->selectedUploadPlatform->index, kTavikzorbeIndex);
    ASSERT_TRUE(stored->packageSetting->jdk);
    EXPECT_EQ(stored->packageSetting->jdk->envPath, u"/opt/jdk/bin/java"_s);
}

TEST_F(JobLaunchTest, ActivationSavesTheJdkInBothSettingsAndRefusesAQueuedProject)
{
    WorkShopVm workshop;
    m_record->fastUploadApkPath = u"/old/app.apk"_s;
    // Activation carries only a JDK; its settings become the job settings and have no command or
    // platform.
    const LaunchOutcome queued = JobLaunch::confirmActive(workshop, m_record, {jdk(u"/opt/jdk/bin/java"_s)});
    EXPECT_TRUE(queued.queued());
    EXPECT_FALSE(m_record->fastUploadApkPath.has_value());
    ASSERT_TRUE(m_record->activeSetting && m_record->activeSetting->jdk);
    EXPECT_EQ(m_record->jobSetting, m_record->activeSetting);
    EXPECT_FALSE(m_record->activeSetting->selectedUploadPlatform);
    EXPECT_FALSE(m_record->activeSetting->selectedOrder.has_value());

    const LaunchOutcome again = JobLaunch::confirmActive(workshop, m_record, {jdk(u"/other/bin/java"_s)});
    EXPECT_EQ(again.kind, LaunchOutcome::Kind::Refused);
    EXPECT_EQ(again.text, LaunchTexts::kActiveRefused);
    // The refused second activation still saved its JDK.
    EXPECT_EQ(reloaded()->activeSetting->jdk->envPath, u"/other/bin/java"_s);
}

TEST_F(JobLaunchTest, FastUploadNeedsAPlatformAndOnlyThenCarriesItsPath)
{
    WorkShopVm workshop;
    // Without a platform the check fails before the apk path is set on the record.
    const LaunchOutcome missing = JobLaunch::confirmFastUpload(workshop, m_record, {u"/builds/app.apk"_s, nullptr});
    EXPECT_EQ(missing.kind, LaunchOutcome::Kind::CheckFailed);
    EXPECT_EQ(missing.text, LaunchTexts::kPlatformRequired);
    EXPECT_FALSE(m_record->fastUploadApkPath.has_value());
    EXPECT_TRUE(workshop.getQueueList().isEmpty());

    const LaunchOutcome queued = JobLaunch::confirmFastUpload(workshop, m_record, {u"/builds/app2.apk"_s, pgy()});
    EXPECT_TRUE(queued.queued());
    EXPECT_EQ(m_record->fastUploadApkPath.value_or(QString()), u"/builds/app2.apk"_s);
    const ProjectRecordEntityPtr stored = reloaded();
    ASSERT_TRUE(stored->fastUploadSetting);
    // A fast upload stores an empty update log and the apk path as its location, while the
    // in-memory path field is never persisted.
    EXPECT_EQ(stored->fastUploadSetting->appUpdateLog, std::optional<QString>(QString()));
    EXPECT_EQ(stored->fastUploadSetting->apkLocation.value_or(QString()), u"/builds/app2.apk"_s);
    EXPECT_FALSE(stored->fastUploadApkPath.has_value()) << "the path is never stored";
}

TEST_F(JobLaunchTest, ACallersCheckRunsAfterTheDialogsOwnAndBlocksTheQueue)
{
    WorkShopVm workshop;
    int calls = 0;
    // The extra check receives the record and the settings it has just saved as job settings. Its
    // failure text becomes the outcome and nothing is queued.
    const ExtraLaunchCheck refuseAll = [&](const ProjectRecordEntity& record, const PackageSetting& setting) {
        ++calls;
        EXPECT_EQ(record.jobSetting.get(), &setting) << "given the settings just saved";
        return Result<void>(Failure(u"workspace missing"_s));
    };
    PackageForm noPlatform = completeForm();
    noPlatform.selectedUploadPlatform.reset();
    // A dialog check that fails comes first, so the extra check is never called.
    EXPECT_EQ(JobLaunch::confirmPackage(workshop, m_record, noPlatform, refuseAll).text,
              LaunchTexts::kPlatformRequired);
    EXPECT_EQ(calls, 0);

    const LaunchOutcome outcome = JobLaunch::confirmFastUpload(workshop, m_record, {u"/x.apk"_s, pgy()}, refuseAll);
    EXPECT_EQ(outcome.kind, LaunchOutcome::Kind::CheckFailed);
    EXPECT_EQ(outcome.text, u"workspace missing"_s);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m_record->fastUploadApkPath.has_value());
    EXPECT_TRUE(workshop.getQueueList().isEmpty());
}

TEST_F(JobLaunchTest, PresetsComeFromTheStoredSettings)
{
    // Without stored settings: the preset path, unnamed; the packaging dialog starts from nothing.
    EXPECT_EQ(JobLaunch::activePreset(*m_record, u"/preset/java"_s).jdk->envPath, u"/preset/java"_s);
    EXPECT_TRUE(JobLaunch::activePreset(*m_record, u"/preset/java"_s).jdk->envName.isEmpty());
    EXPECT_FALSE(JobLaunch::packagePreset(*m_record).jdk);

    // Arguments in order: update log, apk location, command, platform, merge branches, JDK; only
    // the JDK is set here.
    m_record->activeSetting = std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr,
                                                               std::nullopt, jdk(u"/active/java"_s));
    EXPECT_EQ(JobLaunch::activePreset(*m_record, u"/preset/java"_s).jdk->envPath, u"/active/java"_s);
    // Without packaging settings, the packaging preset takes its JDK from the activation settings.
    EXPECT_EQ(JobLaunch::packagePreset(*m_record).jdk->envPath, u"/active/java"_s);

    // Stored packaging settings win, even their absent JDK; the update log never comes back.
    m_record->packageSetting = std::make_shared<PackageSetting>(
        u"old log"_s, u"app/x"_s, u"assembleRelease"_s, std::make_shared<UploadPlatform>(u"pgy copy"_s, kPgyIndex),
        QStringList{u"dev"_s, u"hotfix"_s}, nullptr);
    // Packaging settings, once stored, win even when their JDK is null; the update log always
    // starts empty.
    const PackageForm form = JobLaunch::packagePreset(*m_record);
    EXPECT_FALSE(form.jdk);
    EXPECT_TRUE(form.appUpdateLog.isEmpty());
    EXPECT_EQ(form.mergeBranchesText, u"dev\nhotfix"_s);
    EXPECT_EQ(form.selectedOrder.value_or(QString()), u"assembleRelease"_s);
    // The stored platform is a copy named "pgy copy" with kPgyIndex; the preset yields the object
    // pgy() returns, so it must be matched by index.
    EXPECT_EQ(form.selectedUploadPlatform, pgy());
    EXPECT_EQ(form.apkLocation, u"app/x"_s);

    EXPECT_FALSE(JobLaunch::fastUploadPreset(*m_record, u"/a.apk"_s).selectedUploadPlatform);
    m_record->fastUploadSetting =
        std::make_shared<PackageSetting>(QString(), u"/b.apk"_s, std::nullopt, tavikzorbe(), std::nullopt, nullptr);
    // The platform comes from the stored fast-upload settings, but the apk location comes from the
    // argument, not the stored "/b.apk".
    const FastUploadForm upload = JobLaunch::fastUploadPreset(*m_record, u"/a.apk"_s);
    EXPECT_EQ(upload.apkLocation, u"/a.apk"_s);
    EXPECT_EQ(upload.selectedUploadPlatform, tavikzorbe());
}

TEST_F(JobLaunchTest, JdkEntriesComeFromTheJavaGroup)
{
    EXPECT_TRUE(JobLaunch::javaEntries().isEmpty());
    // A path with no java group entry still gets an entry, with an empty name.
    EXPECT_TRUE(JobLaunch::jdkEntryForPath(u"/a/java"_s)->envName.isEmpty());
    auto group = std::make_shared<EnvGroupEntity>(u"java"_s);
    group->envCheckResultList =
        QList<EnvCheckResultEntityPtr>{std::make_shared<EnvCheckResultEntity>(u"JDK 11"_s, u"/b/java"_s),
                                       std::make_shared<EnvCheckResultEntity>(u"JDK 17"_s, u"/a/java"_s)};
    EnvGroupOperator::insertOrUpdate(group);
    ASSERT_EQ(JobLaunch::javaEntries().size(), 2);
    EXPECT_EQ(JobLaunch::javaEntries().at(0)->envName, u"JDK 11"_s);
    const EnvCheckResultEntityPtr found = JobLaunch::jdkEntryForPath(u"/a/java"_s);
    EXPECT_EQ(found->envName, u"JDK 17"_s);
    // The entry found is a separate object, so editing it leaves the store alone.
    EXPECT_NE(found, group->envCheckResultList->at(1)) << "a copy, not the stored entry";
    EXPECT_TRUE(JobLaunch::jdkEntryForPath(u"/c/java"_s)->envName.isEmpty());
}

TEST_F(JobLaunchTest, ProjectsAreInsertedOnlyWhenCompleteAndNewAndEveryUpdateReloads)
{
    QSignalSpy reloads(&ProjectRecordEvents::instance(), &ProjectRecordEvents::recordsChanged);
    struct Row
    {
        const char* name;
        QString url;
        QString branch;
        QString projectName;
        std::optional<QString> desc;
        bool stored;
    };
    // Empty name, description or branch is refused, and so is an existing URL and branch pair.
    // Blanks count as text, and an absent description is allowed.
    const Row rows[] = {
        {"empty name", kUrl, u"dev"_s, QString(), u"d"_s, false},
        {"empty description", kUrl, u"dev"_s, u"n"_s, QString(), false},
        {"empty branch", kUrl, QString(), u"n"_s, u"d"_s, false},
        {"same URL and branch", kUrl, u"main"_s, u"n"_s, u"d"_s, false},
        {"blanks count as text", kUrl, u" "_s, u" "_s, u" "_s, true},
        {"same URL, other branch, no description", kUrl, u"dev"_s, u"n"_s, std::nullopt, true},
    };
    int expectedReloads = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = ProjectRecordOperator::findAll().size();
        EXPECT_EQ(insertProjectRecord(row.url, row.branch, row.projectName, row.desc), row.stored);
        EXPECT_EQ(ProjectRecordOperator::findAll().size(), before + (row.stored ? 1 : 0));
        expectedReloads += row.stored ? 1 : 0;
        // Only successful inserts emit recordsChanged; refused ones emit nothing.
        EXPECT_EQ(reloads.size(), expectedReloads);
    }
    ASSERT_TRUE(reloaded());
    const ProjectRecordEntityPtr created = ProjectRecordOperator::find(kUrl, u"dev"_s);
    ASSERT_TRUE(created);
    EXPECT_FALSE(created->preCheckOk);
    EXPECT_EQ(created->jobRunning, false);
    EXPECT_FALSE(created->projectDesc.has_value());
    EXPECT_FALSE(created->jobHistoryList.has_value());

    created->projectDesc = u"edited"_s;
    EXPECT_TRUE(updateProjectRecord(created));
    EXPECT_EQ(ProjectRecordOperator::find(kUrl, u"dev"_s)->projectDesc.value_or(QString()), u"edited"_s);
    // No record exists under branch nowhere, so the update fails, yet both updates still emit the
    // reload signal.
    EXPECT_FALSE(updateProjectRecord(std::make_shared<ProjectRecordEntity>(u"x"_s, kUrl, u"nowhere"_s)));
    EXPECT_EQ(reloads.size(), expectedReloads + 2) << "an update reloads the table in any case";
}

} // namespace
} // namespace velmora::test
