/*
 * Builds HistoryCard and JobSettingCard from job-history entities and inspects the child widgets
 * they create, found by object name. A history card reads its entry's result text either as a
 * serialized MyAppInfo or as plain failure text. From that it derives the stamp, the app-info
 * card's form, a failure-reason line, a fast-upload button for an existing bracketed APK path, and
 * an optional stage list whose log views are built lazily. Stores are opened once per process in a
 * temporary directory, because marking an entry read writes through ProjectRecordOperator. The
 * setting card lists only the settings that hold values, in a fixed order, and clamps long values.
 */
#include <QApplication>
#include <QDateTime>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "core/text_util.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "store/store_startup.h"
#include "support/temp_dir.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/clamped_label.h"
#include "ui/comm/expander.h"
#include "ui/comm/history_card.h"
#include "ui/comm/job_setting_card.h"
#include "ui/comm/stage_log_panel.h"
#include "ui/comm/text_on_arc.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

// The statics make the temporary directory and the store opening happen once for the whole test
// binary; later calls only re-check the stored result.
void ensureStores()
{
    static TempDir storeDir;
    static const bool opened = startStoresBlocking(storeDir.path()).ok();
    ASSERT_TRUE(opened);
}

// Builds an unread entry (hasRead false) with a fixed start time in milliseconds since the epoch,
// the value the header test formats back. The other optional parts are left empty.
JobHistoryEntityPtr entryWith(std::optional<bool> success, std::optional<QString> jobResult,
                              std::optional<QString> jobType = u"打包"_s)
{
    auto entry = std::make_shared<JobHistoryEntity>(success, std::move(jobResult), 1714528800000, false, nullptr,
                                                    std::nullopt, std::move(jobType));
    entry->projectName = u"演示项目"_s;
    entry->gitUrl = u"https://git.example.invalid/demo.git"_s;
    entry->branch = u"main"_s;
    return entry;
}

// Wraps a message as the JSON of a MyAppInfo that carries only errMessage, the build-info form of
// a failure.
QString failureJson(const QString& message)
{
    MyAppInfo info;
    info.errMessage = message;
    return info.toJsonString();
}

class HistoryCardTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureStores(); }

    ProjectRecordEntityPtr m_record =
        std::make_shared<ProjectRecordEntity>(u"演示项目"_s, u"https://git.example.invalid/demo.git"_s, u"main"_s);
    TempDir m_tmp;
};

TEST_F(HistoryCardTest, FastUploadButtonOnlyForAnExistingBracketedApk)
{
    // A real file is needed, because the button is offered only when the bracketed path exists as
    // a file.
    const QString apk = m_tmp.filePath(u"app-release.apk"_s);
    {
        QFile file(apk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("apk");
    }
    struct Row
    {
        const char* name;
        std::optional<QString> jobResult;
        bool button;
    };
    // The path must sit between an opening bracket and a later closing one, in either JSON or
    // plain text. A reversed pair, a missing path, a folder or no text at all gives no button.
    const Row rows[] = {
        {"bracketed APK in a build-info failure", failureJson(u"Zorbe上传失败, \n ["_s + apk + u"]  \n 403"_s), true},
        {"bracketed APK in a plain failure text", u"上传失败 ["_s + apk + u"]"_s, true},
        {"missing file", failureJson(u"上传失败 ["_s + apk + u".gone]"_s), false},
        {"closing bracket first", u"上传失败 ]"_s + apk + u"["_s, false},
        {"a folder, not a file", u"上传失败 ["_s + m_tmp.path() + u"]"_s, false},
        {"no failure text", std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HistoryCard card(m_record, entryWith(false, row.jobResult), false);
        ASSERT_EQ(card.fastUploadButton() != nullptr, row.button);
        if (!row.button) {
            continue;
        }
        // Pressing the button must emit fastUploadRequested once, with the card's own record and
        // exactly the path between the brackets.
        QSignalSpy pressed(&card, &HistoryCard::fastUploadRequested);
        auto* button = qobject_cast<QPushButton*>(card.fastUploadButton());
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), u"快速上传"_s);
        button->click();
        ASSERT_EQ(pressed.size(), 1);
        EXPECT_EQ(pressed.at(0).at(0).value<ProjectRecordEntityPtr>(), m_record);
        EXPECT_EQ(pressed.at(0).at(1).toString(), apk);
    }

    // The file goes away: a card drawn afterwards offers nothing.
    ASSERT_TRUE(QFile::remove(apk));
    HistoryCard later(m_record, entryWith(false, rows[0].jobResult), false);
    EXPECT_EQ(later.fastUploadButton(), nullptr);
}

TEST_F(HistoryCardTest, StampNamesTheJobKindAndTheOutcome)
{
    struct Row
    {
        std::optional<QString> jobType;
        std::optional<bool> success;
        QString text;
    };
    // A missing or empty job type falls back to a generic word, and a missing success counts as
    // failure. For example, type 激活 with false yields 激活失败.
    const Row rows[] = {{std::nullopt, true, u"执行成功"_s},
                        {std::nullopt, false, u"执行失败"_s},
                        {u""_s, std::nullopt, u"执行失败"_s},
                        {u"打包"_s, true, u"打包成功"_s},
                        {u"激活"_s, false, u"激活失败"_s}};
    QColor successColor;
    QColor failureColor;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text.toStdString());
        HistoryCard card(m_record, entryWith(row.success, u"x"_s, row.jobType), false);
        EXPECT_EQ(card.stamp()->style().text, row.text);
        EXPECT_EQ(card.stamp()->style().arcColor, card.stamp()->style().textColor);
        (row.success.value_or(false) ? successColor : failureColor) = card.stamp()->style().textColor;
    }
    EXPECT_GT(successColor.green(), successColor.red());
    EXPECT_GT(failureColor.red(), failureColor.green());

    HistoryCard card(m_record, entryWith(true, u"x"_s), false);
    card.resize(900, 600);
    card.show();
    // On a 900 wide card the stamp sits 20 pixels in from the right and the top. QRect::right is
    // left plus width minus 1, hence 900 - 20 - 1.
    EXPECT_EQ(card.stamp()->geometry().topRight(), QPoint(900 - 20 - 1, 20));
}

TEST_F(HistoryCardTest, HeaderBodyLinesAndBuildInformation)
{
    MyAppInfo activation;
    activation.assembleOrders = QStringList{u"assembleDebug"_s, u"assembleRelease"_s};
    activation.buildUpdated = u"2024-05-01 10:00:00"_s;
    auto entry = entryWith(true, activation.toJsonString(), u"激活"_s);
    // Only the environment-check result is set. Its path is padded with spaces and must come back
    // trimmed in the setting lines.
    entry->jobSetting =
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                         std::make_shared<EnvCheckResultEntity>(u""_s, u" /jdk/bin/java "_s));

    // Unread and built with true as the third argument, the card shows the new badge and the
    // project-name header; the plain card below flips both and loses both.
    HistoryCard named(m_record, entry, true);
    EXPECT_NE(named.findChild<QLabel*>(u"newBadge"_s), nullptr);
    ASSERT_NE(named.findChild<QLabel*>(u"historyProjectName"_s), nullptr);
    EXPECT_EQ(named.findChild<QLabel*>(u"historyProjectName"_s)->text(), u"演示项目"_s);
    EXPECT_EQ(named.findChild<QLabel*>(u"historyGitUrl"_s)->text(), u"https://git.example.invalid/demo.git"_s);
    EXPECT_EQ(named.findChild<QLabel*>(u"historyBranch"_s)->text(), u"main"_s);
    EXPECT_EQ(named.findChild<QLabel*>(u"historyBuildTime"_s)->text(),
              QDateTime::fromMSecsSinceEpoch(1714528800000).toString(u"yyyy-MM-dd HH:mm:ss"_s));
    // A result holding assemble orders is shown in the Variants form and starts collapsed.
    EXPECT_EQ(named.appInfoCard()->form(), AppInfoCard::Form::Variants);
    EXPECT_FALSE(named.appInfoCard()->expander()->isExpanded());
    ASSERT_NE(named.jobSettingCard()->expander(), nullptr);
    EXPECT_EQ(JobSettingCard::settingLines(*entry->jobSetting),
              (QList<QPair<QString, QString>>{{u" JDK路径 :"_s, u"/jdk/bin/java"_s}}));

    entry->hasRead = true;
    entry->jobSetting = nullptr;
    HistoryCard plain(m_record, entry, false);
    EXPECT_EQ(plain.findChild<QLabel*>(u"newBadge"_s), nullptr);
    EXPECT_EQ(plain.findChild<QLabel*>(u"historyProjectName"_s), nullptr);
    // Without a job setting, the setting card still exists but stays hidden and has no expander.
    EXPECT_EQ(plain.jobSettingCard()->expander(), nullptr);
    EXPECT_TRUE(plain.jobSettingCard()->isHidden());

    // A failure text that is not a build-info record is shown as the error.
    HistoryCard failed(m_record, entryWith(false, u"克隆失败\n权限不足"_s), false);
    EXPECT_EQ(failed.appInfoCard()->form(), AppInfoCard::Form::ErrorDetails);
    EXPECT_EQ(failed.myAppInfo().errMessage, u"克隆失败\n权限不足"_s);
    EXPECT_FALSE(failed.appInfoCard()->expander()->isExpanded());
}

TEST_F(HistoryCardTest, FailedBuildShowsItsReasonBeforeTheSettings)
{
    // The reason block appears both in the log and in errMessage. It must be shown once, without
    // the blank lines around it.
    const QString log = u"失败原因:\nExecution failed for task ':app:compileReleaseKotlin'.\n> Type mismatch: <T>\n\n"
                        "打包失败，详情请看日志 \n FAILURE: Build failed with an exception.\n\n* What went wrong:\n"
                        "Execution failed for task ':app:compileReleaseKotlin'.\n> Type mismatch: <T>\n\n* Try:\n"_s;
    auto entry = entryWith(false, failureJson(u"2026年01月01日 10:00:00\n"_s + log));
    entry->stageRecordList = QList<StageRecordEntityPtr>{
        std::make_shared<StageRecordEntity>(u"生成apk"_s, 12, log, u"超次数失败全量日志待定"_s, false)};
    HistoryCard failed(m_record, entry, false);
    auto* reason = failed.findChild<QLabel*>(u"historyFailureReason"_s);
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), u"Execution failed for task ':app:compileReleaseKotlin'.\n> Type mismatch: <T>"_s);
    EXPECT_EQ(reason->textFormat(), Qt::PlainText) << "compiler text is never read as markup";
    // Above the settings and the build information in the card's column.
    auto* column = qobject_cast<QVBoxLayout*>(failed.findChild<QWidget*>(u"historyBody"_s)->layout());
    ASSERT_NE(column, nullptr);
    // Compared by index in the body's QVBoxLayout: the reason's container must come before the
    // setting card.
    EXPECT_LT(column->indexOf(reason->parentWidget()), column->indexOf(failed.jobSettingCard()));

    EXPECT_EQ(HistoryCard(m_record, entryWith(false, u"克隆失败\n权限不足"_s), false)
                  .findChild<QLabel*>(u"historyFailureReason"_s),
              nullptr)
        << "no reason line when the texts hold none";
}

TEST_F(HistoryCardTest, StageListOpenForFailuresWithIndentedJsonLogs)
{
    // A stage log that parses as JSON is re-indented with two spaces, while the second stage's
    // malformed text is shown as it is.
    const QString json = uR"({"code":0,"data":{"buildKey":"k1","list":[1,2]}})"_s;
    // The first stage costs 3723 seconds, shown as 1 hour, 2 minutes and 3 seconds (3600 + 120 +
    // 3). The second has no cost and is shown as zero seconds.
    auto stages = QList<StageRecordEntityPtr>{
        std::make_shared<StageRecordEntity>(u"工程克隆"_s, 3723, json, u"全量日志待定"_s, true),
        std::make_shared<StageRecordEntity>(u"生成apk"_s, std::nullopt, u"BUILD FAILED {oops"_s,
                                            u"超次数失败全量日志待定"_s, false),
    };
    auto failedEntry = entryWith(false, u"x"_s);
    failedEntry->stageRecordList = stages;
    HistoryCard failed(m_record, failedEntry, false);
    ASSERT_NE(failed.stageList(), nullptr);
    // For a failed entry the stage list starts open, while each stage inside it starts closed.
    EXPECT_TRUE(failed.stageList()->isExpanded());
    const QList<Expander*> items = failed.stageList()->findChildren<Expander*>(u"stageExpander"_s);
    ASSERT_EQ(items.size(), 2);
    EXPECT_FALSE(items.at(0)->isExpanded());
    QStringList names;
    QStringList costs;
    QStringList logs;
    QStringList fullLogs;
    for (Expander* item : items) {
        names.append(item->findChild<QLabel*>(u"stageName"_s)->text());
        costs.append(item->findChild<QLabel*>(u"stageCost"_s)->text());
        EXPECT_EQ(item->findChild<StageLogPanel*>(), nullptr) << "the log view is made when the stage opens";
        item->setExpanded(true);
        const auto* panel = item->findChild<StageLogPanel*>();
        ASSERT_NE(panel, nullptr);
        QList<int> rows;
        // Collects every row index, so rowsText returns the whole log for comparison.
        for (int row = 0; row < panel->model().rowCount(); ++row) {
            rows.append(row);
        }
        logs.append(panel->model().rowsText(rows));
        fullLogs.append(item->findChild<QLabel*>(u"stageFullLog"_s)->text());
        // Closing and reopening must reuse the panel built on the first opening, not add a second
        // one.
        item->setExpanded(false);
        item->setExpanded(true);
        EXPECT_EQ(item->findChildren<StageLogPanel*>().size(), 1) << "opened again, the same view";
    }
    // Stage names come back padded with five trailing spaces.
    EXPECT_EQ(names, (QStringList{u"工程克隆     "_s, u"生成apk     "_s}));
    EXPECT_EQ(costs, (QStringList{u"1小时2分3秒"_s, u"0秒"_s}));
    EXPECT_EQ(logs.at(0), u"{\n  \"code\": 0,\n  \"data\": {\n    \"buildKey\": \"k1\",\n    \"list\": [\n      1,\n"
                          u"      2\n    ]\n  }\n}"_s);
    EXPECT_EQ(logs.at(1), u"BUILD FAILED {oops"_s);
    EXPECT_EQ(fullLogs, (QStringList{u"全量日志待定"_s, u"超次数失败全量日志待定"_s}));

    auto okEntry = entryWith(true, u"x"_s);
    okEntry->stageRecordList = stages;
    HistoryCard succeeded(m_record, okEntry, false);
    EXPECT_FALSE(succeeded.stageList()->isExpanded());

    auto bare = entryWith(true, u"x"_s);
    bare->stageRecordList = QList<StageRecordEntityPtr>();
    // Both an empty stage list and no list at all give no stage list widget.
    EXPECT_EQ(HistoryCard(m_record, bare, false).stageList(), nullptr);
    EXPECT_EQ(HistoryCard(m_record, entryWith(true, u"x"_s), false).stageList(), nullptr);
}

TEST_F(HistoryCardTest, PointerOverAnUnreadCardMarksItReadInTheStoreOnce)
{
    auto project =
        std::make_shared<ProjectRecordEntity>(u"已读项目"_s, u"https://git.example.invalid/read.git"_s, u"main"_s);
    // A stored, unread entry with time 42, saved under a new project so the store lookup below can
    // find it.
    auto stored = std::make_shared<JobHistoryEntity>(true, u"结果"_s, 42, false);
    project->jobHistoryList = QList<JobHistoryEntityPtr>{stored};
    ASSERT_TRUE(ProjectRecordOperator::insert(project));
    // A copy with the same time and result, as a listing of another session would hand out.
    auto shown = std::make_shared<JobHistoryEntity>(*stored);
    shown->gitUrl = project->gitUrl;
    shown->branch = project->branch;

    // qInstallMessageHandler needs a plain function pointer, so the handler is a captureless
    // lambda that can reach only a static list.
    static QStringList writes;
    writes.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            // Only log lines that start with "setRead " count as writes to the store.
            if (text.startsWith(u"setRead "_s)) {
                writes.append(text);
            }
        });
    HistoryCard card(project, shown, false);
    card.show();
    EXPECT_NE(card.findChild<QLabel*>(u"newBadge"_s), nullptr);
    // Two enter events: the first marks the entry read and writes once, and the second finds it
    // already read and must not write again.
    for (int i = 0; i < 2; ++i) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&card, &enter);
    }
    // The previous handler is restored before the checks, so later output is logged normally.
    qInstallMessageHandler(previous);
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(shown->hasRead, true);
    // The stored entry, looked up again by git URL and branch, must be read too, even though the
    // card holds a separate copy.
    EXPECT_EQ(ProjectRecordOperator::find(project->gitUrl, project->branch)->jobHistoryList->first()->hasRead, true);
    EXPECT_NE(card.findChild<QLabel*>(u"newBadge"_s), nullptr) << "the card is not redrawn for it";
}

TEST(JobSettingCard, ShowsOnlyTheSettingsThatHaveValues)
{
    // Every field is filled: a four-line update log, a two-entry merge list, and a JDK path ending
    // in a newline that must be trimmed.
    auto setting = std::make_shared<PackageSetting>(
        u"第一行\n第二行\n第三行\n第四行"_s, u"app/build/outputs/apk/dev"_s, u"assembleDevDebug"_s, tavikzorbe(),
        QStringList{u"dev"_s, u"release"_s}, std::make_shared<EnvCheckResultEntity>(u"jdk"_s, u"/jdk/bin/java\n"_s));
    JobSettingCard card(setting);
    card.resize(500, 400);
    card.show();
    ASSERT_NE(card.expander(), nullptr);
    EXPECT_TRUE(card.expander()->isExpanded());
    QStringList labels;
    for (const QLabel* label : card.findChildren<QLabel*>(u"settingLabel"_s)) {
        labels.append(label->text());
    }
    // Labels follow this fixed order, not the order of the constructor's arguments.
    EXPECT_EQ(labels, (QStringList{u"打包命令 :"_s, u"更新日志 :"_s, u" JDK路径 :"_s, u"上传平台 :"_s, u"合并分支 :"_s,
                                   u"APK位置 :"_s}));
    const QList<ClampedLabel*> values = card.findChildren<ClampedLabel*>(u"settingValue"_s);
    ASSERT_EQ(values.size(), 6);
    EXPECT_EQ(values.at(2)->text(), u"/jdk/bin/java"_s);
    EXPECT_EQ(values.at(3)->text(), u"Tavikzorbe平台"_s);
    EXPECT_EQ(values.at(4)->text(), u"dev\nrelease"_s);
    // The update log stops after three lines, the merge list after one; both show all on hover.
    EXPECT_EQ(values.at(1)->shownLines().size(), 3);
    EXPECT_TRUE(values.at(1)->shownLines().last().endsWith(u"…"_s));
    EXPECT_EQ(values.at(1)->toolTip(), *setting->appUpdateLog);
    EXPECT_EQ(values.at(4)->shownLines().size(), 1);
    EXPECT_TRUE(values.at(4)->isCut());
    EXPECT_FALSE(values.at(0)->isCut());

    // Empty update log, no command, no merge list and no environment: only the platform and the
    // APK location remain, so an empty string also counts as no value.
    PackageSetting fast(QString(), u"/w/app.apk"_s, std::nullopt, pgy(), std::nullopt, nullptr);
    EXPECT_EQ(JobSettingCard::settingLines(fast),
              (QList<QPair<QString, QString>>{{u"上传平台 :"_s, u"蒲公英平台"_s}, {u"APK位置 :"_s, u"/w/app.apk"_s}}));
}

} // namespace
} // namespace velmora::test
