#include "app/screenshots/project_manager_scene.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app/screenshots/history_trend_scene.h"
#include "core/command_util.h"
#include "models/app_info/my_app_info.h"
#include "models/project/project_entity_data_source.h"
#include "models/workshop/work_shop_vm.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "ui/comm/dialog_util.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/router.h"
#include "ui/project_manager/project_manager_page.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// One made-up project: activated sets preCheckOk and gives it a history; unread is how many of its
// three jobs stay unread.
struct Demo
{
    QString name;
    QString repository;
    QString branch;
    bool activated;
    int unread;
};

// Grabs the widget and logs the file, or that it could not be written.
bool save(QWidget& widget, const QString& file)
{
    const bool saved = widget.grab().save(file);
    qInfo().noquote() << (saved ? file : u"cannot write "_s + file);
    return saved;
}

JobHistoryEntityPtr packaged(const Demo& demo, std::int64_t time, int build, bool read)
{
    MyAppInfo info;
    info.buildName = demo.name;
    // Builds 0 to 2 become versions 2.0.0 to 2.2.0 with numbers 200 to 202.
    info.buildVersion = u"2.%1.0"_s.arg(build);
    info.buildVersionNo = QString::number(200 + build);
    // Hyphens are dropped, so shop-android gives com.velmora.shopandroid.
    info.buildIdentifier = u"com.velmora."_s + QString(demo.name).remove(u'-');
    info.buildUpdateDescription = u"修复若干问题，优化启动速度"_s;
    info.buildUpdated = QDateTime::fromMSecsSinceEpoch(time).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    info.buildQRCodeURL = u"https://objects.example.com/velmora/%1/build-%2.apk"_s.arg(demo.name).arg(build);
    info.uploadPlatform = u"1"_s;
    auto setting =
        std::make_shared<PackageSetting>(u"修复若干问题，优化启动速度"_s, u"app/build/outputs/apk/release/"_s,
                                         u"assembleRelease"_s, tavikzorbe(), QStringList{u"dev"_s}, nullptr);
    return std::make_shared<JobHistoryEntity>(true, info.toJsonString(), time, read, setting, std::nullopt, u"打包"_s);
}

} // namespace

bool shootProjectManagerScene(App& window, const QString& outDir)
{
    QTemporaryDir root;
    const QString git = root.filePath(u"git"_s);
    QFile script(git);
    // Any git call blocks for two minutes, holding the activation in place for the pictures; a
    // write of zero bytes also counts as failure.
    if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\nexec sleep 120\n") <= 0) {
        qCritical("project manager scene: cannot write the stand-in git");
        return false;
    }
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EnvConfigOperator::insertOrUpdate(EnvKeys::envGitKey, git);
    EnvConfigOperator::insertOrUpdate(EnvKeys::envWorkspaceRootKey, root.filePath(u"workspace"_s));
    // With no retries, a job whose process is stopped at the end does not start its stage over.
    EnvConfigOperator::insertOrUpdate(EnvKeys::stageTaskExecuteMaxRetryTimes, u"0"_s);

    // clang-format off
    const QList<Demo> demos = {
        {u"shop-android"_s, u"mobile/shop-android"_s, u"release/2.3"_s, true, 2},
        {u"wallet-sdk-demo"_s, u"sdk/wallet-sdk-demo"_s, u"main"_s, false, 0},
        {u"courier-app"_s, u"logistics/courier-app"_s, u"develop"_s, true, 0},
        {u"member-center"_s, u"mobile/member-center"_s, u"feature/points"_s, false, 0},
        {u"live-stream-player"_s, u"media/live-stream-player"_s, u"main"_s, true, 1},
        {u"smart-home-panel"_s, u"iot/smart-home-panel"_s, u"release/1.8"_s, false, 0},
        {u"health-tracker"_s, u"mobile/health-tracker"_s, u"main"_s, true, 0},
        {u"ticketing-kiosk"_s, u"retail/ticketing-kiosk"_s, u"hotfix/printer"_s, false, 0},
        {u"campus-guide"_s, u"edu/campus-guide"_s, u"main"_s, true, 3},
        {u"parking-assistant"_s, u"auto/parking-assistant"_s, u"develop"_s, false, 0},
        {u"recipe-book"_s, u"life/recipe-book"_s, u"main"_s, true, 0},
        {u"field-inspection"_s, u"enterprise/field-inspection-with-a-long-repository-name"_s, u"release/3.0"_s,
         false, 0},
    };
    // clang-format on
    // Only the scene's projects: the dialog pictures leave theirs behind.
    for (const ProjectRecordEntityPtr& earlier : ProjectRecordOperator::findAll()) {
        // Found a moment ago, so it is there to delete.
        (void)ProjectRecordOperator::deleteRecord(*earlier);
    }
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    QList<ProjectRecordEntityPtr> records;
    for (qsizetype i = 0; i < demos.size(); ++i) {
        const Demo& demo = demos.at(i);
        auto record = std::make_shared<ProjectRecordEntity>(
            demo.name, u"https://git.example.com/"_s + demo.repository + u".git"_s, demo.branch);
        record->projectDesc = demo.name + u" 安卓客户端"_s;
        record->preCheckOk = demo.activated;
        if (demo.activated) {
            // Projects 0, 4 and 8, all activated, list four build variants; the other activated
            // ones list two.
            record->assembleOrdersStr = i % 4 == 0 ? u"assembleDevDebug\nassembleDevRelease\nassembleProdDebug\n"
                                                     u"assembleProdRelease\n"_s
                                                   : u"assembleDebug\nassembleRelease\n"_s;
            QList<JobHistoryEntityPtr> history;
            for (int build = 0; build < 3; ++build) {
                // Project i's builds lie i·7 + 3, + 2 and + 1 hours back, e.g. 17, 16 and 15 hours
                // for project 2, so later rows have older histories.
                const std::int64_t time = now - (i * 7 + (3 - build)) * 3'600'000LL;
                // A build counts as read when build < 3 − unread: with unread 2 only build 0 is
                // read, with unread 0 all three are.
                history.append(packaged(demo, time, build, build < 3 - demo.unread));
            }
            record->jobHistoryList = history;
        }
        // Every project gets a JDK entry whose java path under root is not created by this scene.
        record->jobSetting = std::make_shared<PackageSetting>(
            std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
            std::make_shared<EnvCheckResultEntity>(u"jdk-17"_s, root.filePath(u"jdk-17/bin/java"_s)));
        ProjectRecordOperator::insert(record);
        records.append(record);
    }

    WorkShopVm& workshop = window.models().get<WorkShopVm>();
    window.router().go(u"/project_manager"_s);
    auto* page = window.findChild<ProjectManagerPage*>();
    if (page == nullptr) {
        qCritical("project manager scene: no page");
        return false;
    }
    QTest::qWait(300);
    page->dataSource().init();
    // One activation runs, two more wait behind it.
    workshop.enqueue(records.at(1));
    // Started means this project is the running one and at least one process exists; waits up to
    // 30 seconds.
    const bool started = QTest::qWaitFor(
        [&] { return workshop.runningProject() == records.at(1) && !CommandUtil::getInstance().allProcess().empty(); },
        30000);
    // Projects 3 and 4 queue behind it, and the pause lets the page show them before the grab.
    workshop.enqueue(records.at(3));
    workshop.enqueue(records.at(4));
    QTest::qWait(800);
    // No page picture is taken when the job never started, which makes the scene give false.
    const bool shot = started && save(window, QDir(outDir).filePath(u"project_manager.png"_s));

    CustomDialog* recent = page->showRecentResults();
    if (!QTest::qWaitForWindowExposed(recent)) {
        qWarning("project manager scene: the recent results did not show");
    }
    QTest::qWait(500);
    const bool recentShot = save(*recent, QDir(outDir).filePath(u"project_manager_recent.png"_s));
    recent->confirm();
    // Uses the first project, one of the activated ones, whose three jobs the trend scene
    // replaces.
    const bool trendShot = shootHistoryTrend(*page, records.at(0), outDir);

    // stopAllExec runs on every poll, so a queued job that starts after one stop is caught by the
    // next; the wait ends when nothing runs and the queue is empty, at most a minute.
    const bool ended = QTest::qWaitFor(
        [&] {
            CommandUtil::getInstance().stopAllExec();
            return workshop.isIdle() && !workshop.queryListNotEmpty();
        },
        60000);
    // Reported only after the wind-down, so the other pictures are still tried when the job did
    // not start.
    if (!started) {
        qCritical("project manager scene: the job did not start");
    }
    return shot && recentShot && trendShot && ended;
}

} // namespace velmora
