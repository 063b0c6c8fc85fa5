/*
 * Runs a real activation and a packaging job against a local git repository and photographs the
 * workshop while the build streams its log. makeRemote makes a bare repository whose gradlew
 * script prints a task list or fakes a build of about half a minute, and project stores the
 * records that shootWorkshopScene enqueues. After the running shot, a finished stage's details
 * dialog is built by hand from a filled app info and saved, and every job left is stopped before
 * the temporary folder is removed.
 */
#include "app/screenshots/workshop_scene.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/command_util.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "ui/comm/dialog_util.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/router.h"
#include "ui/work_shop/stage_dialogs.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Prints a task listing, or a build of about half a minute that ends with an APK.
// clang-format off
constexpr char kGradleWrapper[] = R"sh(#!/bin/sh
cd "$(dirname "$0")" || exit 3
if [ "$1" = "app:tasks" ]; then
    echo "assembleDebug - Assembles main outputs for all Debug variants."
    echo "assembleRelease - Assembles main outputs for all Release variants."
    exit 0
fi
echo "> Configure project :app"
i=1
for task in preBuild preReleaseBuild generateReleaseBuildConfig mergeReleaseResources processReleaseManifest \
    compileReleaseKotlin compileReleaseJavaWithJavac dexBuilderRelease mergeDexRelease packageRelease; do
    n=1
    while [ $n -le 30 ]; do
        echo "> Task :app:$task ($n/30) w: src/main/java/com/velmora/demo/Feature$i.kt: parameter 'view' is never used"
        n=$((n + 1)); i=$((i + 1))
        sleep 0.1
    done
done
mkdir -p app/build/outputs/apk/release
echo apk > app/build/outputs/apk/release/app-release.apk
echo "BUILD SUCCESSFUL in 31s"
)sh";
// clang-format on

bool run(const QString& folder, const QStringList& arguments)
{
    // Runs the git found through PATH inside folder; true only for a normal exit with code 0
    // within a minute.
    QProcess git;
    git.setWorkingDirectory(folder);
    git.start(u"git"_s, arguments);
    return git.waitForFinished(60000) && git.exitStatus() == QProcess::NormalExit && git.exitCode() == 0;
}

bool write(const QString& path, const QByteArray& content)
{
    // Parent folders come first; true only when the file opened and every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A bare remote "<root>/demo-app.git" of a small Android-like project with a branch "dev".
QString makeRemote(const QString& root)
{
    // Each step runs only if the one before worked: a repository with branch main in root/src, an
    // executable gradlew, three project files, one commit with an inline author so no git identity
    // must be set up, a branch dev and a bare clone beside it. Any failure gives an empty string,
    // which the scene checks.
    const QString work = root + u"/src"_s;
    const QString wrapper = work + u"/gradlew"_s;
    const bool made = run(root, {u"init"_s, u"-q"_s, u"-b"_s, u"main"_s, work}) && write(wrapper, kGradleWrapper) &&
                      QFile::setPermissions(wrapper, QFile::permissions(wrapper) | QFileDevice::ExeOwner) &&
                      write(work + u"/gradle.properties"_s, "org.gradle.jvmargs=-Xmx2048m\n") &&
                      write(work + u"/settings.gradle"_s, "include ':app'\n") &&
                      write(work + u"/.gitignore"_s, "app/build/\n") && run(work, {u"add"_s, u"-A"_s}) &&
                      run(work, {u"-c"_s, u"user.name=Demo"_s, u"-c"_s, u"user.email=demo@velmora.invalid"_s,
                                 u"commit"_s, u"-q"_s, u"-m"_s, u"修复首页列表在横屏时的错位"_s}) &&
                      run(work, {u"branch"_s, u"dev"_s}) &&
                      run(root, {u"clone"_s, u"-q"_s, u"--bare"_s, work, u"demo-app.git"_s});
    return made ? root + u"/demo-app.git"_s : QString();
}

ProjectRecordEntityPtr project(const QString& name, const QString& url, const QString& branch, const QString& java)
{
    // Stores a record whose job setting holds only a JDK entry with the given java path, and
    // returns it.
    auto record = std::make_shared<ProjectRecordEntity>(name, url, branch);
    record->projectDesc = u"Velmora 演示应用：商品列表、购物车与订单"_s;
    record->jobSetting =
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                         std::make_shared<EnvCheckResultEntity>(u"jdk-17"_s, java));
    ProjectRecordOperator::insert(record);
    return record;
}

bool save(QWidget& widget, const QString& file)
{
    const bool saved = widget.grab().save(file);
    qInfo().noquote() << (saved ? file : u"cannot write "_s + file);
    return saved;
}

} // namespace

bool shootWorkshopScene(App& window, const QString& outDir)
{
    QTemporaryDir root;
    const QString url = makeRemote(root.path());
    // A script with no body at this path stands for the JDK; the projects only carry its path.
    const QString java = root.filePath(u"jdk-17/bin/java"_s);
    if (url.isEmpty() || !write(java, "#!/bin/sh\n")) {
        qCritical("workshop scene: cannot make the demo remote");
        return false;
    }
    // The machine's real git, found on PATH, since this scene clones a real repository.
    EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, QStandardPaths::findExecutable(u"git"_s));
    EnvConfigOperator::insertOrUpdate(EnvKeys::envWorkspaceRootKey, root.filePath(u"workspace"_s));
    EnvConfigOperator::insertOrUpdate(EnvKeys::envAndroidKey, root.filePath(u"sdk"_s));
    EnvConfigOperator::insertOrUpdate(EnvKeys::pgyApiKey, u"demo"_s);

    WorkShopVm& workshop = window.models().get<WorkShopVm>();
    window.router().go(u"/work_shop"_s);
    const ProjectRecordEntityPtr demo = project(u"demo-app"_s, url, u"main"_s, java);
    workshop.enqueue(demo);
    // The first run is the activation; it must set preCheckOk and leave the workshop idle within a
    // minute before packaging is queued.
    if (!QTest::qWaitFor([&] { return demo->preCheckOk && workshop.isIdle(); }, 60000)) {
        qCritical("workshop scene: the activation did not succeed");
        return false;
    }

    // The output folder and assembleRelease match what the gradlew script builds, and the branch
    // list names dev, which makeRemote created.
    demo->jobSetting = std::make_shared<PackageSetting>(
        u"修复首页列表在横屏时的错位\n优化启动速度"_s, u"app/build/outputs/apk/release/"_s, u"assembleRelease"_s,
        tavikzorbe(), QStringList{u"dev"_s}, std::make_shared<EnvCheckResultEntity>(java, java));
    workshop.enqueue(demo);
    // This repository was never made, and the next project is marked activated, so both wait in
    // the queue behind the build.
    workshop.enqueue(project(u"shop-android"_s, root.filePath(u"shop-android.git"_s), u"release/2.3"_s, java));
    auto waiting = project(u"wallet-sdk-demo"_s, root.filePath(u"wallet-sdk-demo.git"_s), u"main"_s, java);
    waiting->preCheckOk = true;
    workshop.enqueue(waiting);
    const auto building = [&] {
        for (const TaskStagePtr& stage : workshop.taskStageList()) {
            if (stage->stageName == u"生成apk"_s) {
                return stage->stageStatue == StageStatue::executing && stage->timerController.seconds() >= 6;
            }
        }
        return false;
    };
    const bool shot = QTest::qWaitFor(building, 60000) && save(window, QDir(outDir).filePath(u"work_shop.png"_s));

    // The dialog of a finished build, as the last stage of a packaging job opens it.
    TaskStage last(u"构建打包结果"_s, {});
    // These fields fill the dialog; executeResult marks the stage a success carrying the info both
    // as an object and as JSON.
    MyAppInfo info;
    info.buildName = u"Velmora 演示"_s;
    info.buildVersion = u"2.3.0"_s;
    info.buildVersionNo = u"230"_s;
    info.buildIdentifier = u"com.velmora.demo"_s;
    info.buildDescription = demo->projectDesc;
    info.buildUpdateDescription = u"修复首页列表在横屏时的错位\n优化启动速度"_s;
    info.buildUpdated = u"2026-12-15 17:20:05"_s;
    info.buildQRCodeURL = u"https://objects.example.com/velmora/demo-app/20261215_172005_app-release.apk"_s;
    info.uploadPlatform = u"1"_s;
    last.executeResult = OrderExecuteResult::success(info, info.toJsonString());
    // openStageDetails may give null, which fails only the dialog shot.
    CustomDialog* dialog = openStageDetails(&window, last);
    QTest::qWait(500);
    const bool dialogShot = dialog != nullptr && save(*dialog, QDir(outDir).filePath(u"work_shop_done.png"_s));
    if (dialog != nullptr) {
        dialog->confirm();
    }

    // Leave nothing running behind the pictures: every job left ends at its first failure.
    EnvConfigOperator::insertOrUpdate(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);
    // stopAllExec runs on every poll so jobs that start meanwhile are stopped too; the workshop
    // must be idle with an empty queue within a minute.
    const bool ended = QTest::qWaitFor(
        [&] {
            CommandUtil::getInstance().stopAllExec();
            return workshop.isIdle() && !workshop.queryListNotEmpty();
        },
        60000);
    return shot && dialogShot && ended;
}

} // namespace velmora
