/*
 * Fills the stores with demo data and saves PNG pictures of three project dialogs and four history
 * cards to an output directory. saveDialogScreenshots first inserts a Java environment group and a
 * demo project. It then opens each dialog through ProjectDialogs and passes it to saveDialog,
 * which waits for layout, grabs the dialog and deletes it. Each history card is built from a
 * JobHistoryEntity made by entry and is framed and grabbed by saveCard. The first save that fails
 * stops the sequence with false.
 */
#include "app/screenshot_dialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include "models/app_info/my_app_info.h"
#include "models/env/text_holder.h"
#include "models/workshop/build_failure.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/expander.h"
#include "ui/comm/history_card.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/framework_page.h"
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"
#include "ui/project_manager/dialog/project_dialogs.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Writes the widget's grab to outDir/name.png and logs the path. A failed write is logged as
// critical and returns false.
bool save(QWidget& widget, const QString& outDir, const QString& name)
{
    const QString file = QDir(outDir).filePath(name + u".png"_s);
    if (!widget.grab().save(file)) {
        qCritical().noquote() << "cannot write" << file;
        return false;
    }
    qInfo().noquote() << file;
    return true;
}

// Shows the dialog long enough to lay out, saves it and closes it.
bool saveDialog(CustomDialog* dialog, const QString& outDir, const QString& name)
{
    // A window that is not exposed only gives a warning; the picture is still taken.
    if (!QTest::qWaitForWindowExposed(dialog)) {
        qWarning() << "dialog not exposed";
    }
    QTest::qWait(300);
    const bool saved = save(*dialog, outDir, name);
    // The dialog is deleted whether or not the save worked, so callers must not touch the pointer
    // afterwards.
    delete dialog;
    return saved;
}

// Inserts the record so the dialogs and cards below can find it. Its order string is
// newline-separated and becomes the activation card's list through strArrToList.
ProjectRecordEntityPtr demoProject()
{
    auto record = std::make_shared<ProjectRecordEntity>(u"演示应用"_s, u"https://git.example.com/mobile/demo.git"_s,
                                                        u"release/2.3"_s);
    record->projectDesc = u"面向测试同学的演示应用"_s;
    record->preCheckOk = true;
    record->assembleOrdersStr = u"assembleDevDebug\nassembleDevRelease\nassembleProdDebug\nassembleProdRelease\n"_s;
    // Only the JDK check result (java-17) is set here; every other part of the activation setting
    // is empty.
    record->activeSetting = std::make_shared<PackageSetting>(
        std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
        std::make_shared<EnvCheckResultEntity>(u"/usr/lib/jvm/java-17/bin/java"_s, u"/usr/lib/jvm/java-17/bin/java"_s));
    // The package setting reuses the activation setting's JDK object, so both name the same
    // java-17 check.
    record->packageSetting = std::make_shared<PackageSetting>(
        QString(), u"app/build/outputs/apk/prod"_s, u"assembleProdRelease"_s, tavikzorbe(),
        QStringList{u"feature/login"_s, u"hotfix/crash"_s}, record->activeSetting->jdk);
    ProjectRecordOperator::insert(record);
    return record;
}

// Stamps the result with the current time and copies the project's name, URL and branch, so each
// card shows the project it belongs to.
JobHistoryEntityPtr entry(const ProjectRecordEntityPtr& record, bool success, const QString& result,
                          const QString& jobType, PackageSettingPtr setting, QList<StageRecordEntityPtr> stages)
{
    auto made = std::make_shared<JobHistoryEntity>(success, result, QDateTime::currentMSecsSinceEpoch(), false,
                                                   std::move(setting), std::move(stages), jobType);
    made->projectName = record->projectName;
    made->gitUrl = record->gitUrl;
    made->branch = record->branch;
    return made;
}

bool saveCard(HistoryCard* card, const QString& outDir, const QString& name)
{
    // The card is reparented into the frame, which the unique_ptr deletes on return, so callers
    // hand over a card made with new and give up ownership.
    auto frame = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(frame.get());
    column->setContentsMargins(16, 16, 16, 16);
    card->setParent(frame.get());
    column->addWidget(card);
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, QColor(0xF6, 0xEF, 0xE9));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
    // The first show at a fixed height lets the card lay out. The resize to the frame's size hint
    // then fits the picture to the card's real height, and each wait lets layout and painting
    // settle.
    frame->resize(900, 100);
    frame->show();
    QTest::qWait(200);
    frame->resize(900, frame->sizeHint().height());
    QTest::qWait(200);
    return save(*frame, outDir, name);
}

} // namespace

bool saveDialogScreenshots(App& window, const QString& outDir)
{
    // Two JDKs (11 and 17) are stored so the activation dialog, opened below with java-17, has a
    // list to show.
    EnvGroupOperator::insertOrUpdate(std::make_shared<EnvGroupEntity>(
        u"java"_s,
        QList<EnvCheckResultEntityPtr>{std::make_shared<EnvCheckResultEntity>(u"/usr/lib/jvm/java-11/bin/java"_s,
                                                                              u"/usr/lib/jvm/java-11/bin/java"_s),
                                       std::make_shared<EnvCheckResultEntity>(u"/usr/lib/jvm/java-17/bin/java"_s,
                                                                              u"/usr/lib/jvm/java-17/bin/java"_s)}));
    const ProjectRecordEntityPtr record = demoProject();
    WorkShopVm& workshop = window.models().workShopVm();
    QWidget* page = window.frame();

    CustomDialog* active = ProjectDialogs::showActiveDialog(page, workshop, record, u"/usr/lib/jvm/java-17/bin/java"_s);
    if (!saveDialog(active, outDir, u"dialog_active"_s)) {
        return false;
    }
    CustomDialog* package = ProjectDialogs::showPackageDialog(page, workshop, record);
    package->findChild<StartPackageDialogWidget*>()->updateLog().setText(u"修复登录页崩溃\n优化启动速度"_s);
    if (!saveDialog(package, outDir, u"dialog_package"_s)) {
        return false;
    }
    CustomDialog* fast = ProjectDialogs::showFastUploadDialog(
        page, workshop, record,
        u"/home/dev/workspace/演示应用/release%2F2.3/demo/app/build/outputs/apk/prod/app-prod-release.apk"_s);
    if (!saveDialog(fast, outDir, u"dialog_fast_upload"_s)) {
        return false;
    }

    const QList<StageRecordEntityPtr> okStages{
        std::make_shared<StageRecordEntity>(u"工程同步"_s, 4, u"Already up to date."_s, u"全量日志待定"_s, true),
        std::make_shared<StageRecordEntity>(u"生成apk"_s, 96, u"BUILD SUCCESSFUL in 1m 36s"_s, u"全量日志待定"_s, true),
        std::make_shared<StageRecordEntity>(u"上传到Tavikzorbe"_s, 12, u"{\"status\":200,\"key\":\"demo/app.apk\"}"_s,
                                            u"全量日志待定"_s, true),
    };
    MyAppInfo build;
    build.buildName = u"演示应用"_s;
    build.buildVersion = u"2.3.0"_s;
    build.buildVersionNo = u"230"_s;
    build.buildIdentifier = u"com.example.demo"_s;
    build.buildDescription = record->projectDesc;
    build.buildUpdateDescription = u"修复登录页崩溃"_s;
    build.buildUpdated = QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    build.buildQRCodeURL = u"https://files.example.com/velmora/demo/20261215_101500_app-prod-release.apk"_s;
    build.uploadPlatform = u"1"_s;
    if (!saveCard(
            new HistoryCard(
                record, entry(record, true, build.toJsonString(), u"打包"_s, record->packageSetting, okStages), true),
            outDir, u"history_success"_s)) {
        return false;
    }

    // A failed upload names its APK; the button needs the file to exist.
    const QString apk = QDir(outDir).filePath(u"app-prod-release.apk"_s);
    {
        // A few bytes are enough for the file to exist.
        QFile file(apk);
        file.open(QIODevice::WriteOnly);
        file.write("apk");
    }
    MyAppInfo failure;
    failure.errMessage = u"Zorbe上传失败, \n ["_s + apk + u"]  \n 403 Forbidden: SignatureDoesNotMatch"_s;
    const QList<StageRecordEntityPtr> failedStages{
        okStages.at(0), okStages.at(1),
        std::make_shared<StageRecordEntity>(u"上传到Tavikzorbe"_s, 3, u"403 Forbidden"_s, u"超次数失败全量日志待定"_s,
                                            false)};
    auto* failed = new HistoryCard(
        record, entry(record, false, failure.toJsonString(), u"打包"_s, record->packageSetting, failedStages), false);
    const bool savedFailure = saveCard(failed, outDir, u"history_failure"_s);
    // The file is removed before the result is checked, so it is gone even when the save failed.
    QFile::remove(apk);
    if (!savedFailure) {
        return false;
    }

    // A build that failed: Gradle's reason is pulled out of its output and shown first.
    const QString output =
        u"> Task :app:compileProdReleaseKotlin FAILED\n"
        "e: file:///home/dev/demo/app/src/main/java/com/example/demo/LoginActivity.kt:42:9 "
        "Unresolved reference: bindng\n\nFAILURE: Build failed with an exception.\n\n"
        "* What went wrong:\nExecution failed for task ':app:compileProdReleaseKotlin'.\n"
        "> A failure occurred while executing org.jetbrains.kotlin.compilerRunner.GradleCompilerRunner"
        "WithWorkers$GradleKotlinCompilerWorkAction\n   > Compilation error. See log for more details\n\n"
        "* Try:\n> Run with --info or --debug option to get more log output.\n\nBUILD FAILED in 41s\n"_s;
    const QString buildLog = withGradleFailureReason(u"打包失败，详情请看日志 \n "_s + output, output);
    MyAppInfo buildFailure;
    // The message is the timestamp, then the Gradle log with its reason first, then the total
    // time.
    buildFailure.errMessage = QDateTime::currentDateTime().toString(u"yyyy年MM月dd日 HH:mm:ss "_s) + u"\n"_s +
                              buildLog + u"，任务总共花费时间1分2秒"_s;
    const QList<StageRecordEntityPtr> buildStages{
        okStages.at(0),
        std::make_shared<StageRecordEntity>(u"生成apk"_s, 41, buildLog, u"超次数失败全量日志待定"_s, false)};
    if (!saveCard(new HistoryCard(
                      record,
                      entry(record, false, buildFailure.toJsonString(), u"打包"_s, record->packageSetting, buildStages),
                      false),
                  outDir, u"history_build_failure"_s)) {
        return false;
    }

    MyAppInfo activation;
    // The activation card lists the record's four assemble tasks.
    activation.assembleOrders = record->strArrToList();
    activation.buildUpdated = build.buildUpdated;
    auto* activated = new HistoryCard(
        record,
        entry(record, true, activation.toJsonString(), u"激活"_s, record->activeSetting,
              {std::make_shared<StageRecordEntity>(u"工程克隆"_s, 21, u"克隆成功"_s, u"全量日志待定"_s, true)}),
        false);
    // The chips are inside a closed section at first; open it for the picture.
    activated->appInfoCard()->expander()->setExpanded(true);
    // The last card's result is the result of the whole run.
    return saveCard(activated, outDir, u"history_activation"_s);
}

} // namespace velmora
