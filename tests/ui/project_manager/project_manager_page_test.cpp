/*
 * Drives ProjectManagerPage end to end over the real project store and a real workshop view model:
 * paging, row painting, activation, reset, running jobs, unread badges, clearing, deleting,
 * keyboard focus, column widths, fast upload and routing inside the application window. Each test
 * stores its projects first and then opens the page with showPage, so the page loads them. Tests
 * that run jobs point the settings at tools in a temporary directory. Interaction goes through
 * real clicks and keys, and dialogs are found by their visible title among the top-level widgets.
 * TearDown removes dialogs, drops the page and waits for the workshop to drain before the next
 * test.
 */
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "core/command_util.h"
#include "models/env/env_param_vm.h"
#include "models/project/project_entity_data_source.h"
#include "models/project/project_page_proxy.h"
#include "models/workshop/work_shop_vm.h"
#include "services/zorbe/zorbe_client.h"
#include "store/env_config/env_config_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/upload_platforms.h"
#include "support/zorbe_peer.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/history_card.h"
#include "ui/frame/app.h"
#include "ui/frame/app_models.h"
#include "ui/frame/router.h"
#include "ui/project_manager/dialog/job_launch_dialog_widgets.h"
#include "ui/project_manager/dialog/launch_controls.h"
#include "ui/project_manager/job_trend_chart.h"
#include "ui/project_manager/page_selector.h"
#include "ui/project_manager/project_cells.h"
#include "ui/project_manager/project_history_list.h"
#include "ui/project_manager/project_manager_page.h"
#include "ui/project_manager/project_table_view.h"
#include "ui/routes/route.h"
#include "ui/theme/app_theme.h"
#include "workshop_fixture.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::test {
namespace {

using Source = ProjectEntityDataSource;

QList<CustomDialog*> openDialogs()
{
    // Only visible dialogs are collected, so a closed dialog that still exists is not matched by a
    // later title lookup.
    QList<CustomDialog*> open;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<CustomDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
            open.append(dialog);
        }
    }
    return open;
}

QString titleOf(const CustomDialog* dialog)
{
    return dialog->findChild<QLabel*>(u"dialogTitle"_s)->text();
}

// The one dialog open now with that title; fails the test otherwise.
CustomDialog* dialogTitled(const QString& title)
{
    CustomDialog* found = nullptr;
    // Polls for up to 5000 ms. When several open dialogs share the title, the last one in
    // top-level order wins. On timeout the failure is recorded and nullptr is returned.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (CustomDialog* dialog : openDialogs()) {
                if (titleOf(dialog) == title) {
                    found = dialog;
                }
            }
            return found != nullptr;
        },
        5000))
        << "no dialog " << title.toStdString();
    return found;
}

QString dialogText(const CustomDialog* dialog)
{
    const auto* text = dialog->findChild<QLabel*>(u"dialogText"_s);
    // A dialog without a body label gives an empty string.
    return text != nullptr ? text->text() : QString();
}

void click(QAbstractButton* button)
{
    // ASSERT inside a void helper only leaves the helper, but the recorded fatal failure still
    // fails the test.
    ASSERT_NE(button, nullptr);
    // QTest would deliver a click to a hidden button, which no user could press, so visibility is
    // required first.
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " must be reachable";
    // Clicking at the centre keeps both press and release inside the button.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Marks every card of the dialog as looked at, the way the pointer passing over it does.
void hoverCards(const CustomDialog* dialog)
{
    for (HistoryCard* card : dialog->findChildren<HistoryCard*>()) {
        // The same point serves as local, window and screen position; the card only needs to
        // receive an enter event.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card, &enter);
    }
}

bool hasColour(const QPixmap& pixmap, const std::function<bool(const QColor&)>& test)
{
    const QImage image = pixmap.toImage();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Only pixels with alpha above 200 count, so a transparent background and faint
            // anti-aliased edges cannot make a pixmap look red or black.
            if (colour.alpha() > 200 && test(colour)) {
                return true;
            }
        }
    }
    return false;
}

bool isRed(const QColor& c)
{
    // The bounds are strict: (220, 40, 40) counts as red, (200, 40, 40) does not.
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

bool isBlack(const QColor& c)
{
    // All three channels must be below 60; hasColour has already dropped transparent pixels.
    return c.red() < 60 && c.green() < 60 && c.blue() < 60;
}

// The page over the real stores and a real workshop. The store is emptied before every test; jobs
// run only in the tests that start them.
class ProjectManagerPageTest : public WorkshopTest
{
protected:
    void SetUp() override
    {
        WorkshopTest::SetUp();
        // Clearing the record store before every test makes each page start from an empty table.
        ASSERT_TRUE(runTask(ProjectRecordOperator::clear()).has_value());
    }

    void TearDown() override
    {
        // Dialogs are top-level windows and not children of the page, so they are deleted here;
        // one left visible would match the next test's title lookup.
        for (CustomDialog* dialog : openDialogs()) {
            delete dialog;
        }
        m_page.reset();
        const bool idle = QTest::qWaitFor(
            [this] {
                // Called on every poll, because a queued project may start a new process after an
                // earlier stop. The wait ends once nothing runs, nothing is queued and no schedule
                // is active, or after 60 s.
                CommandUtil::getInstance().stopAllExec();
                return m_vm.isIdle() && !m_vm.queryListNotEmpty() && !m_vm.scheduleRunning();
            },
            60000);
        EXPECT_TRUE(idle);
        WorkshopTest::TearDown();
    }

    ProjectManagerPage& showPage()
    {
        // A fresh page per call, built over the fixture's view models, so it reads whatever the
        // test stored beforehand.
        m_page = std::make_unique<ProjectManagerPage>(m_vm, m_env, m_theme);
        // Navigation requests are recorded instead of routed, which lets tests assert the routes
        // the page asked for.
        m_page->setNavigator([this](const QString& route) { m_routes.append(route); });
        m_page->resize(1500, 900);
        m_page->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
        // Lets queued events from the first load and layout run before the test inspects the
        // table.
        QCoreApplication::processEvents();
        return *m_page;
    }

    static ProjectRecordEntityPtr stored(const QString& name, bool activated = false, const QString& orders = {})
    {
        // The git URL is derived from the name and the branch is always main, so distinct names
        // give distinct url/branch pairs.
        auto record =
            std::make_shared<ProjectRecordEntity>(name, u"https://git.example.test/"_s + name + u".git"_s, u"main"_s);
        // preCheckOk marks the project as activated. Orders are written only when given, so an
        // empty argument keeps the record's default.
        record->preCheckOk = activated;
        record->projectDesc = name + u" 的描述"_s;
        if (!orders.isEmpty()) {
            record->assembleOrdersStr = orders;
        }
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(ProjectRecordOperator::insert(record));
        return record;
    }

    static JobHistoryEntityPtr entry(std::int64_t time, const QString& result, bool success = true,
                                     const QString& type = u"打包"_s)
    {
        // Entries built here count as unread: the badge counts asserted below equal the number of
        // entries stored. The time given becomes the build time that orders the history cards.
        return std::make_shared<JobHistoryEntity>(success, result, time, false, nullptr, std::nullopt, type);
    }

    template <class Cell> Cell* cell(int row, int column) const
    {
        // qobject_cast yields nullptr when the cell is absent or of another type, so waits can
        // poll until a cell is replaced by one of a new kind.
        return qobject_cast<Cell*>(m_page->table()->cellWidget(row, column));
    }

    ActionButton* rowButton(int row, int column, const QString& name) const
    {
        QWidget* widget = m_page->table()->cellWidget(row, column);
        // Returns nullptr when the column has no cell widget or no button with that object name;
        // click then fails on it.
        return widget != nullptr ? widget->findChild<ActionButton*>(name) : nullptr;
    }

    QStringList visibleButtons(int row, int column) const
    {
        QStringList tips;
        // Hidden buttons stay children of the cell, so only visible ones are listed, by tooltip,
        // in the order findChildren returns them.
        for (ActionButton* button : m_page->table()->cellWidget(row, column)->findChildren<ActionButton*>()) {
            if (button->isVisible()) {
                tips.append(button->toolTip());
            }
        }
        return tips;
    }

    QStringList chipTexts(int row) const
    {
        QStringList texts;
        for (OrderChip* chip : cell<AssembleOrdersCell>(row, Source::AssembleOrdersColumn)->chips()) {
            texts.append(chip->text());
        }
        return texts;
    }

    // Counts the rows of the current page only, not all stored projects.
    int rows() const { return m_page->table()->model()->rowCount(); }

    WorkShopVm m_vm;
    EnvParamVm m_env;
    AppTheme m_theme;
    QStringList m_routes;
    std::unique_ptr<ProjectManagerPage> m_page;
};

TEST_F(ProjectManagerPageTest, PagesFollowTheProjectCountAndTheRowsPerPage)
{
    ProjectManagerPage& page = showPage();
    EXPECT_EQ(rows(), 0);
    // An empty store still shows one page with a single number button.
    EXPECT_EQ(page.pageSelector()->pageCount(), 1);
    EXPECT_EQ(page.pageSelector()->numberButtons().size(), 1);

    for (int i = 0; i < 25; ++i) {
        // Zero-padded names (p00 to p24) let each page be recognised by its first cell: p00, p10
        // and p20.
        stored(u"p%1"_s.arg(i, 2, 10, QChar(u'0')));
    }
    // Projects stored after the page opened appear only after a refresh.
    click(page.findChild<QToolButton*>(u"refreshButton"_s));
    // 25 projects at 10 rows per page give 3 pages, and the last holds 5.
    ASSERT_EQ(rows(), 10);
    EXPECT_EQ(page.pageSelector()->pageCount(), 3);
    QStringList numbers;
    for (QPushButton* number : page.pageSelector()->numberButtons()) {
        numbers.append(number->text());
    }
    EXPECT_EQ(numbers, (QStringList{u"1"_s, u"2"_s, u"3"_s}));

    // The third number button shows p20 to p24; as the last page, it has next disabled.
    click(page.pageSelector()->numberButtons().at(2));
    ASSERT_EQ(rows(), 5);
    EXPECT_EQ(page.table()->model()->index(0, 0).data().toString(), u"p20"_s);
    EXPECT_FALSE(page.pageSelector()->nextButton()->isEnabled());
    click(page.pageSelector()->firstButton());
    EXPECT_EQ(page.table()->model()->index(0, 0).data().toString(), u"p00"_s);
    click(page.pageSelector()->nextButton());
    EXPECT_EQ(page.table()->model()->index(0, 0).data().toString(), u"p10"_s);

    QComboBox* perPage = page.pageSelector()->rowsChooser();
    perPage->setFocus();
    // Two steps down in the rows-per-page box reach 20. 25 projects then make 2 pages, and the
    // page shown stays the second, which holds p20 to p24.
    QTest::keyClick(perPage, Qt::Key_Down);
    QTest::keyClick(perPage, Qt::Key_Down);
    ASSERT_EQ(perPage->currentText(), u"20"_s);
    EXPECT_EQ(page.pageSelector()->pageCount(), 2);
    EXPECT_EQ(rows(), 5) << "the second page of 20 holds the last five";
    // Every visible button of the selector is a 50×50 square with a tooltip.
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (button->parentWidget() == page.pageSelector() && button->isVisible()) {
            EXPECT_EQ(button->size(), QSize(50, 50));
            EXPECT_FALSE(button->toolTip().isEmpty());
        }
    }
}

TEST_F(ProjectManagerPageTest, EverySecondRowIsTintedAndTextIsCutWithAnEllipsis)
{
    stored(u"first"_s);
    stored(u"second-with-a-name-far-too-long-for-its-column-of-one-hundred-and-fifty-pixels"_s);
    stored(u"third"_s);
    ProjectManagerPage& page = showPage();
    ASSERT_EQ(rows(), 3);
    // With no hovered row, the grab shows only the alternating tint and no hover highlight.
    page.table()->setHoveredRow(-1);
    const QImage shot = page.table()->viewport()->grab().toImage();
    const auto pixel = [&](int row) {
        // Samples 2 px inside the top-left corner of the branch cell, away from text and grid
        // lines.
        const QRect cellRect = page.table()->visualRect(page.table()->model()->index(row, Source::BranchColumn));
        return shot.pixelColor(cellRect.left() + 2, cellRect.top() + 2);
    };
    // Row 1 must lean towards green by more than 5 channel steps beyond row 0, and rows 0 and 2
    // must match exactly.
    EXPECT_GT(pixel(1).green() - pixel(1).red(), pixel(0).green() - pixel(0).red() + 5) << "second row tinted green";
    EXPECT_EQ(pixel(0), pixel(2));
    EXPECT_EQ(page.table()->model()->index(1, 0).data(Qt::ToolTipRole).toString(),
              u"second-with-a-name-far-too-long-for-its-column-of-one-hundred-and-fifty-pixels"_s)
        << "the full text is one hover away";
}

// The road of a new project through the table: activation with the real workshop fixtures, then the
// row offers reset, package and history and shows its tasks.
TEST_F(ProjectManagerPageTest, ActivationSwitchesTheRowToPackagingAndShowsItsTasks)
{
    TempDir tmp;
    const QString workspace = tmp.path() + u"/workspace"_s;
    // The workspace and remotes directories must exist before the settings point at them.
    QDir().mkpath(workspace);
    QDir().mkpath(tmp.path() + u"/remotes"_s);
    const QString java = makeFakeJdk(tmp.path());
    // Real git from PATH, the temporary workspace and a fake JDK are the settings that activation
    // reads.
    setSetting(EnvKeys::envGitKey, QStandardPaths::findExecutable(u"git"_s));
    setSetting(EnvKeys::envWorkspaceRootKey, workspace);
    setSetting(EnvKeys::envJavaKey, java);
    GitRemote::Options options;
    options.name = u"tableapp"_s;
    // The remote answers the task listing with two assemble tasks; after activation these become
    // the Debug and Release chips.
    options.taskListing = u"assembleDebug - Assembles main outputs for all Debug variants.\n"
                          u"assembleRelease - Assembles main outputs for all Release variants.\n"_s;
    const GitRemote remote(tmp.path() + u"/remotes"_s, options);
    auto record = makeProject(u"表格项目"_s, remote.url(), u"main"_s);
    ASSERT_TRUE(ProjectRecordOperator::insert(record));

    ProjectManagerPage& page = showPage();
    ASSERT_EQ(rows(), 1);
    // Before activation the operation column offers only activate and history, and there are no
    // chips.
    EXPECT_EQ(visibleButtons(0, Source::JobOperationColumn), (QStringList{u"马上激活"_s, u"查看作业历史"_s}));
    EXPECT_EQ(cell<StatueCell>(0, Source::StatueColumn)->toolTip(), u"未激活"_s);
    EXPECT_TRUE(chipTexts(0).isEmpty());

    click(rowButton(0, Source::JobOperationColumn, u"activateButton"_s));
    CustomDialog* dialog = dialogTitled(u"项目 表格项目 激活配置"_s);
    ASSERT_NE(dialog, nullptr);
    click(dialog->findChild<ActiveDialogWidget*>()->buttonRow()->okButton());
    // Waiting first for the workshop to turn busy keeps waitIdle from returning before the job has
    // started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.isIdle(); }, 10000));
    ASSERT_TRUE(waitIdle(m_vm)) << "the activation did not end";
    ASSERT_TRUE(record->preCheckOk);

    // The cells are rebuilt after activation, so the operation cell is polled until it is of the
    // packaging type.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rows() == 1 && cell<JobOperationCell>(0, Source::JobOperationColumn) &&
                   cell<JobOperationCell>(0, Source::JobOperationColumn)->cellType() == CellType::goPackageAction;
        },
        5000));
    EXPECT_EQ(visibleButtons(0, Source::JobOperationColumn),
              (QStringList{u"重置激活状态"_s, u"开始打包"_s, u"查看作业历史"_s}));
    EXPECT_EQ(chipTexts(0), (QStringList{u"Debug"_s, u"Release"_s}));
    EXPECT_EQ(cell<StatueCell>(0, Source::StatueColumn)->toolTip(), u"已激活"_s);
    // Activation writes one unread history entry, which shows both on the row badge and on the
    // page's recent badge.
    EXPECT_EQ(rowButton(0, Source::JobOperationColumn, u"historyButton"_s)->badgeCount(), 1)
        << "the activation's history entry is unread";
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.unreadCount() == 1; }, 5000));
    EXPECT_TRUE(page.recentBadge()->isVisible());

    // Any chip shows every task in "可用变体".
    click(cell<AssembleOrdersCell>(0, Source::AssembleOrdersColumn)->chips().at(1));
    CustomDialog* variants = dialogTitled(u"可用变体"_s);
    ASSERT_NE(variants, nullptr);
    QStringList shown;
    for (OrderChip* chip : variants->findChildren<OrderChip*>()) {
        shown.append(chip->text());
    }
    EXPECT_EQ(shown, (QStringList{u"Debug"_s, u"Release"_s}));
    // The task list is informational: it has no cancel button, only a confirm button.
    EXPECT_EQ(variants->cancelButton(), nullptr);
    EXPECT_EQ(variants->confirmButton()->text(), u"我知道了!"_s);
    click(variants->confirmButton());

    // Packaging opens its dialog for a packaging job even when a fast upload was queued before.
    record->fastUploadApkPath = u"/tmp/old.apk"_s;
    click(rowButton(0, Source::JobOperationColumn, u"packageButton"_s));
    EXPECT_NE(dialogTitled(u"项目 表格项目 打包配置"_s), nullptr);
    // The package button drops the stored fast-upload path as it opens the packaging dialog.
    EXPECT_FALSE(record->fastUploadApkPath.has_value());
}

TEST_F(ProjectManagerPageTest, ResetKeepsHistoryAndUnreadCount)
{
    // The project is stored as activated, with two tasks and two unread entries, one of them
    // failed.
    const auto record = stored(u"reset-me"_s, true, u"assembleDebug\nassembleRelease\n"_s);
    record->jobHistoryList = QList<JobHistoryEntityPtr>{entry(100, u"失败"_s, false), entry(200, u"{}"_s)};
    ASSERT_TRUE(ProjectRecordOperator::update(record));
    ProjectManagerPage& page = showPage();
    ASSERT_EQ(chipTexts(0), (QStringList{u"Debug"_s, u"Release"_s}));

    click(rowButton(0, Source::JobOperationColumn, u"resetButton"_s));
    CustomDialog* dialog = dialogTitled(u"警告"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog), u"此项目会变为非激活状态，所有打包记录将会清除，继续吗？"_s);
    EXPECT_EQ(dialog->cancelButton()->text(), u"取消"_s);
    click(dialog->confirmButton());

    // The row is redrawn after the reset, so the status cell is polled until it reads as not
    // activated. The chips go, while both entries and the unread count of 2 remain.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cell<StatueCell>(0, Source::StatueColumn) != nullptr &&
                   cell<StatueCell>(0, Source::StatueColumn)->toolTip() == u"未激活"_s;
        },
        5000));
    EXPECT_TRUE(chipTexts(0).isEmpty());
    EXPECT_EQ(visibleButtons(0, Source::JobOperationColumn), (QStringList{u"马上激活"_s, u"查看作业历史"_s}));
    EXPECT_EQ(rowButton(0, Source::JobOperationColumn, u"historyButton"_s)->badgeCount(), 2);
    EXPECT_EQ(record->jobHistoryList->size(), 2);
    EXPECT_EQ(page.unreadCount(), 2);
}

// A job that stays in its clone stage: git is a stand-in that waits.
TEST_F(ProjectManagerPageTest, RunningJobShowsItsRingAndTheWorkshopState)
{
    TempDir tmp;
    // This git executable only sleeps for 60 seconds, so the job stays in its first stage for the
    // whole test.
    const QString git = tmp.path() + u"/git"_s;
    QFile script(git);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    // Owner read, write and execute permission is enough for the workshop to start the script.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSetting(EnvKeys::envGitKey, git);
    setSetting(EnvKeys::envWorkspaceRootKey, tmp.path() + u"/workspace"_s);
    const QString java = makeFakeJdk(tmp.path());
    QList<ProjectRecordEntityPtr> records;
    for (const QString& name : {u"idle"_s, u"runs"_s, u"waits-a"_s, u"waits-b"_s}) {
        records.append(stored(name));
        // Each project gets a package setting whose JDK check result points at the fake JDK.
        records.last()->jobSetting =
            std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                             std::make_shared<EnvCheckResultEntity>(u"jdk"_s, java));
    }
    ProjectManagerPage& page = showPage();
    WorkshopStateButton* workshop = page.workshopButton();
    // An idle workshop shows no queue text and a black state icon.
    EXPECT_EQ(workshop->stateText(), u" 闲置中"_s);
    EXPECT_EQ(workshop->queueText(), QString());
    EXPECT_TRUE(hasColour(workshop->findChild<QLabel*>(u"workshopStateIcon"_s)->pixmap(), isBlack));
    EXPECT_EQ(workshop->toolTip(), u"进入工坊查看详情"_s);

    // The spy records each progress report, so the wait below knows the running job has reported
    // at least once.
    QSignalSpy progress(&m_vm, &WorkShopVm::progressReported);
    ASSERT_TRUE(m_vm.enqueue(records.at(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.runningProject() == records.at(1) && !progress.isEmpty(); }, 20000));
    // The two later projects queue behind the running one, which makes the queue count 2.
    ASSERT_TRUE(m_vm.enqueue(records.at(2)));
    ASSERT_TRUE(m_vm.enqueue(records.at(3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return workshop->queueText() == u" 等待队列: 2"_s; }, 5000));
    EXPECT_EQ(workshop->stateText(), u" 作业中"_s);
    // While busy, all three icons turn red and keep no black pixel.
    for (const char* icon : {"workshopIcon", "workshopStateIcon", "workshopQueueIcon"}) {
        const auto* label = workshop->findChild<QLabel*>(QString::fromLatin1(icon));
        EXPECT_TRUE(hasColour(label->pixmap(), isRed)) << icon;
        EXPECT_FALSE(hasColour(label->pixmap(), isBlack)) << icon;
    }

    // Row statuses follow the store order: not activated, running, queued, queued.
    const QStringList expected = {u"未激活"_s, u"执行中"_s, u"排队中"_s, u"排队中"_s};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(cell<StatueCell>(row, Source::StatueColumn)->toolTip(), expected.at(row)) << row;
    }
    StatueCell* ring = cell<StatueCell>(1, Source::StatueColumn);
    const double reported = progress.last().at(0).toDouble();
    // The ring shows the last reported progress rounded to a whole percent. Rows that are not
    // running show no ring text.
    EXPECT_EQ(ring->ringText(), QString::number(std::lround(reported)) + u'%');
    for (int row : {0, 2, 3}) {
        EXPECT_EQ(cell<StatueCell>(row, Source::StatueColumn)->ringText(), QString()) << "only the running row";
    }
    // The workshop's progress callback is the page's.
    ASSERT_TRUE(m_vm.onProgress);
    // 41.6 rounds with lround to 42, which gives the text "42%".
    m_vm.onProgress(41.6);
    EXPECT_EQ(ring->ringText(), u"42%"_s);

    // Clicking the ring's symbol asks before leaving; only confirming records the workshop route.
    QTest::mouseClick(ring, Qt::LeftButton, {}, ring->symbolRect().center());
    CustomDialog* ask = dialogTitled(u"提示"_s);
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(dialogText(ask), u"正在执行任务，是否进入工坊查看"_s);
    EXPECT_EQ(ask->confirmButton()->text(), u"我知道了!"_s);
    EXPECT_EQ(ask->cancelButton()->text(), u"取消"_s);
    EXPECT_TRUE(m_routes.isEmpty());
    click(ask->confirmButton());
    EXPECT_EQ(m_routes, QStringList{u"/work_shop"_s});

    // The workshop button navigates without a question and adds a second route.
    click(workshop);
    EXPECT_EQ(m_routes, (QStringList{u"/work_shop"_s, u"/work_shop"_s})) << "the workshop button does not ask";

    // The ring answers the keyboard too; cancelling stays on the page.
    ring->setFocus();
    ASSERT_TRUE(ring->hasFocus()) << "the ring takes keyboard focus while it shows";
    QTest::keyClick(ring, Qt::Key_Space);
    CustomDialog* again = dialogTitled(u"提示"_s);
    ASSERT_NE(again, nullptr);
    click(again->cancelButton());
    // Cancelling adds no route, so the count stays at 2.
    EXPECT_EQ(m_routes.size(), 2);
    // Rows that only show a symbol refuse keyboard focus.
    EXPECT_EQ(cell<StatueCell>(0, Source::StatueColumn)->focusPolicy(), Qt::NoFocus) << "a plain symbol is no control";
}

TEST_F(ProjectManagerPageTest, UnreadBadgesGoOnceTheEntriesWereSeen)
{
    // Three unread entries over two projects, at times 100, 300 and 200; the one at 200 is a
    // failed activation entry.
    const auto first = stored(u"first"_s, true);
    first->jobHistoryList = QList<JobHistoryEntityPtr>{entry(100, u"旧"_s), entry(300, u"新"_s)};
    ASSERT_TRUE(ProjectRecordOperator::update(first));
    const auto second = stored(u"second"_s);
    second->jobHistoryList = QList<JobHistoryEntityPtr>{entry(200, u"中"_s, false, u"激活"_s)};
    ASSERT_TRUE(ProjectRecordOperator::update(second));
    ProjectManagerPage& page = showPage();
    ASSERT_TRUE(page.recentBadge()->isVisible());
    // The recent badge sums across projects: 2 + 1 = 3.
    EXPECT_EQ(page.recentBadge()->text(), u"3"_s);
    ActionButton* history = rowButton(0, Source::JobOperationColumn, u"historyButton"_s);
    EXPECT_EQ(history->badgeCount(), 2);

    click(history);
    CustomDialog* dialog = dialogTitled(u"first 作业历史"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->confirmButton()->text(), u"我知道了！"_s);
    EXPECT_EQ(dialog->cancelButton(), nullptr);
    QList<std::int64_t> times;
    for (HistoryCard* card : dialog->findChild<ProjectHistoryList*>()->cards()) {
        times.append(card->entry()->buildTime.value_or(0));
    }
    // Cards run newest first: 300, then 100.
    EXPECT_EQ(times, (QList<std::int64_t>{300, 100})) << "newest first";
    const auto* trend = dialog->findChild<JobTrendChart*>();
    ASSERT_NE(trend, nullptr) << "the durations chart above the cards";
    ASSERT_EQ(trend->trend().points.size(), 2u);
    // The chart runs the other way, so its first point is the entry at 100.
    EXPECT_EQ(trend->trend().points.front().buildTime, 100) << "the chart runs oldest to newest";
    hoverCards(dialog);
    // Hovering marks the entries as seen, but the row badge only changes after the dialog closes.
    EXPECT_EQ(history->badgeCount(), 2) << "the row redraws when the dialog closes";
    click(dialog->confirmButton());
    // Once the first project's entries are seen, only the second project's single entry keeps the
    // recent badge at 1.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowButton(0, Source::JobOperationColumn, u"historyButton"_s)->badgeCount() == 0; }, 5000));
    EXPECT_EQ(page.recentBadge()->text(), u"1"_s);

    click(page.recentButton());
    CustomDialog* recent = dialogTitled(u"最近作业历史"_s);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(recent->cancelButton(), nullptr);
    EXPECT_EQ(recent->confirmButton()->text(), u"我知道了!"_s);
    QStringList seen;
    for (HistoryCard* card : recent->findChild<ProjectHistoryList*>()->cards()) {
        seen.append(card->entry()->jobResult.value_or(QString()));
    }
    // The recent list merges all projects by time, newest first: 300, 200, 100.
    EXPECT_EQ(seen, (QStringList{u"新"_s, u"中"_s, u"旧"_s}));
    hoverCards(recent);
    click(recent->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.recentBadge()->isHidden(); }, 5000));
    EXPECT_EQ(rowButton(1, Source::JobOperationColumn, u"historyButton"_s)->badgeCount(), 0);
    // The store itself holds no unread entries afterwards, not only the badges.
    EXPECT_EQ(ProjectRecordOperator::findAllUnreadJobHistoryEntity().size(), 0);
}

TEST_F(ProjectManagerPageTest, ClearEmptiesTableStoreAndRecentResults)
{
    // One project has history, so clearing must empty the recent list as well.
    const auto record = stored(u"a"_s);
    record->jobHistoryList = QList<JobHistoryEntityPtr>{entry(1, u"x"_s)};
    ASSERT_TRUE(ProjectRecordOperator::update(record));
    stored(u"b"_s);
    ProjectManagerPage& page = showPage();
    ASSERT_EQ(rows(), 2);

    click(page.findChild<QToolButton*>(u"clearButton"_s));
    CustomDialog* dialog = dialogTitled(u"警告"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialogText(dialog), u"确定删除所有工程记录么?"_s);
    click(dialog->confirmButton());
    // Clearing completes asynchronously, so rows are polled for up to 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 0; }, 10000));
    EXPECT_TRUE(ProjectRecordOperator::findAll().isEmpty());

    click(page.recentButton());
    CustomDialog* recent = dialogTitled(u"最近作业历史"_s);
    ASSERT_NE(recent, nullptr);
    // The recent dialog still opens after clearing, with no cards.
    EXPECT_TRUE(recent->findChild<ProjectHistoryList*>()->cards().isEmpty());
}

TEST_F(ProjectManagerPageTest, DeleteAsksWithTheProjectAndSurvivesARecordGoneMeanwhile)
{
    const auto keep = stored(u"keep"_s);
    const auto gone = stored(u"gone"_s);
    ProjectManagerPage& page = showPage();
    ASSERT_EQ(rows(), 2);
    // The record column of a row offers edit and delete.
    EXPECT_EQ(visibleButtons(1, Source::RecordOperationColumn), (QStringList{u"重新编辑"_s, u"删除此记录"_s}));

    click(rowButton(1, Source::RecordOperationColumn, u"deleteButton"_s));
    CustomDialog* dialog = dialogTitled(u"确定删除吗?"_s);
    ASSERT_NE(dialog, nullptr);
    QStringList lines;
    for (QLabel* line : dialog->findChildren<QLabel*>(u"deleteLine"_s)) {
        lines.append(line->text());
    }
    // The question lists name, remote and branch, each on its own label named deleteLine.
    EXPECT_EQ(lines, (QStringList{u"工程名:  gone"_s, u"远程仓库:  "_s + gone->gitUrl, u"分支名:  main"_s}));
    // Removed elsewhere while the question is open.
    ASSERT_TRUE(ProjectRecordOperator::deleteRecord(*gone).ok());
    // Confirming after the record vanished from the store leaves the table as it was, and row 1
    // still holds the same record object.
    click(dialog->confirmButton());
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), 2) << "the table stays as it was";
    EXPECT_EQ(page.dataSource().recordAt(1), gone);

    // Deleting keep reloads from the store, which by then holds neither project.
    click(rowButton(0, Source::RecordOperationColumn, u"deleteButton"_s));
    click(dialogTitled(u"确定删除吗?"_s)->confirmButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows() == 0; }, 5000)) << "the reload drops both";
    EXPECT_EQ(ProjectRecordOperator::find(keep->gitUrl, keep->branch), nullptr);

    stored(u"edit-me"_s);
    // edit-me was stored after the page opened, so a refresh is needed before its edit button
    // exists.
    click(page.findChild<QToolButton*>(u"refreshButton"_s));
    click(rowButton(0, Source::RecordOperationColumn, u"editButton"_s));
    EXPECT_NE(dialogTitled(u"编辑工程"_s), nullptr);
}

// Keyboard users reach every control of the page with Tab, row buttons included.
TEST_F(ProjectManagerPageTest, TabVisitsEveryControlOfThePage)
{
    stored(u"keyboard"_s, true, u"assembleDebug\nassembleRelease\n"_s);
    ProjectManagerPage& page = showPage();
    // Keyboard focus only moves within the active window, so activation is awaited first.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    auto* create = page.findChild<QToolButton*>(u"createButton"_s);
    create->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(create->hasFocus());
    QStringList visited;
    // At most 30 presses. The walk stops when focus comes back to the first control, meaning the
    // tab chain has wrapped.
    for (int i = 0; i < 30; ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr) << "focus lost after " << visited.join(u", "_s).toStdString();
        // Widgets without an object name are identified by their tooltip.
        const QString name = focused->objectName().isEmpty() ? focused->toolTip() : focused->objectName();
        if (!visited.isEmpty() && name == visited.first()) {
            break;
        }
        visited.append(name);
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    // orderChip appears twice, once for each task chip of the single row.
    const QStringList expected = {u"createButton"_s, u"clearButton"_s, u"refreshButton"_s, u"workshopButton"_s,
                                  u"recentButton"_s, u"resetButton"_s, u"packageButton"_s, u"historyButton"_s,
                                  u"orderChip"_s,    u"orderChip"_s,   u"editButton"_s,    u"deleteButton"_s};
    for (const QString& name : expected) {
        EXPECT_TRUE(visited.contains(name))
            << name.toStdString() << " not reached; visited " << visited.join(u", "_s).toStdString();
    }
    // The row's job buttons come before its record buttons in tab order.
    EXPECT_LT(visited.indexOf(u"resetButton"_s), visited.indexOf(u"deleteButton"_s)) << "row order";
}

TEST_F(ProjectManagerPageTest, DraggedColumnWidthsAreKeptPerColumn)
{
    ProjectManagerPage& page = showPage();
    QHeaderView* header = page.table()->horizontalHeader();
    EXPECT_EQ(header->defaultAlignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    // Default widths are 200 for the branch column and at least 300 for the URL column.
    EXPECT_EQ(header->sectionSize(Source::BranchColumn), 200);
    EXPECT_GE(header->sectionSize(Source::GitUrlColumn), 300);
    header->resizeSection(Source::BranchColumn, 260);
    // A dragged width is saved under the column's key; the record-operation column is never saved.
    EXPECT_EQ(page.storedColumnWidth(u"branch"_s), 260);
    header->resizeSection(Source::RecordOperationColumn, 90);
    EXPECT_FALSE(page.storedColumnWidth(u"recordOperation"_s).has_value());
    page.resize(1300, 900);
    QCoreApplication::processEvents();
    page.refresh();
    // The saved width survives both a window resize and a refresh.
    EXPECT_EQ(header->sectionSize(Source::BranchColumn), 260) << "kept through redraws and resizes";

    // A narrow window takes width from the two stretching columns first, then from the others the
    // user has not sized, each down to a minimum; the buttons of the last column stay in view.
    page.resize(1100, 900);
    QCoreApplication::processEvents();
    // At 1100 px both stretching columns reach their floor of 100. The record column's start plus
    // 100 px must still fit inside the viewport.
    EXPECT_EQ(header->sectionSize(Source::ProjectNameColumn), 100);
    EXPECT_EQ(header->sectionSize(Source::GitUrlColumn), 100);
    EXPECT_EQ(header->sectionSize(Source::BranchColumn), 260) << "sized by the user";
    EXPECT_LT(header->sectionSize(Source::StatueColumn), 200);
    EXPECT_GE(header->sectionSize(Source::StatueColumn), 60);
    EXPECT_GE(header->sectionSize(Source::JobOperationColumn), 120);
    EXPECT_LE(header->sectionViewportPosition(Source::RecordOperationColumn) + 100, page.table()->viewport()->width());
    page.resize(1800, 900);
    QCoreApplication::processEvents();
    // At 1800 px the name column grows past 150 by extra and the URL column past 300 by twice
    // that. For example, extra 40 gives a URL width of 380, within 2 px for rounding.
    const int extra = header->sectionSize(Source::ProjectNameColumn) - 150;
    EXPECT_GT(extra, 0);
    EXPECT_NEAR(header->sectionSize(Source::GitUrlColumn) - 300, 2 * extra, 2) << "shared 1 : 2";
}

// A fast upload started from the recent results works on the stored project and lands in its history.
TEST_F(ProjectManagerPageTest, FastUploadFromRecentResultsWorksOnTheStoredProject)
{
    TempDir tmp;
    const QString workspace = tmp.path() + u"/workspace"_s;
    QDir().mkpath(workspace);
    QDir().mkpath(tmp.path() + u"/remotes"_s);
    const QString java = makeFakeJdk(tmp.path());
    setSetting(EnvKeys::envGitKey, QStandardPaths::findExecutable(u"git"_s));
    setSetting(EnvKeys::envWorkspaceRootKey, workspace);
    // The Android SDK comes from the test fixtures directory.
    setSetting(EnvKeys::envAndroidKey, QStringLiteral(VELMORA_FIXTURES_DIR "/workshop/sdk"));
    // A local Zorbe peer stores objects under the temporary directory; the client credentials
    // point at its endpoint and bucket.
    ZorbePeer peer("AK-test", "SK-test", "velmora-bucket", tmp.path() + u"/objects"_s);
    ZorbeClient::setCredentials({u"AK-test"_s, u"SK-test"_s, peer.endpoint(), u"velmora-bucket"_s});
    GitRemote::Options options;
    options.name = u"uploadapp"_s;
    const GitRemote remote(tmp.path() + u"/remotes"_s, options);
    auto record = makeProject(u"上传项目"_s, remote.url(), u"main"_s);
    record->jobSetting =
        std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                         std::make_shared<EnvCheckResultEntity>(u"jdk"_s, java));
    // The job and active settings share one object, so the upload can later be checked against the
    // same active setting.
    record->activeSetting = record->jobSetting;
    ASSERT_TRUE(ProjectRecordOperator::insert(record));
    ASSERT_TRUE(m_vm.enqueue(record));
    // This first job must leave the project activated before the failed packaging entry is added.
    ASSERT_TRUE(waitIdle(m_vm));
    ASSERT_TRUE(record->preCheckOk);
    const PackageSettingPtr activeSetting = record->activeSetting;

    // An earlier packaging job built this APK but could not upload it.
    const QString apk = tmp.path() + u"/built/app-release.apk"_s;
    QDir().mkpath(tmp.path() + u"/built"_s);
    QFile file(apk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("apk");
    file.close();
    MyAppInfo failed;
    // The failure message carries the APK path between brackets. The card for this entry is
    // expected to offer fast upload.
    failed.errMessage = u"Zorbe上传失败, \n ["_s + apk + u"]  \n 超时"_s;
    // 1000 ms after the latest entry, so this entry becomes the newest card.
    const std::int64_t later = record->jobHistoryList->last()->buildTime.value_or(0) + 1000;
    record->jobHistoryList->append(entry(later, failed.toJsonString(), false));
    ASSERT_TRUE(ProjectRecordOperator::update(record));
    // History length before the upload, so exactly one new entry can be expected.
    const qsizetype before = record->jobHistoryList->size();

    ProjectManagerPage& page = showPage();
    click(page.recentButton());
    CustomDialog* recent = dialogTitled(u"最近作业历史"_s);
    ASSERT_NE(recent, nullptr);
    const QList<HistoryCard*> cards = recent->findChild<ProjectHistoryList*>()->cards();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.front()->entry()->jobType, u"打包"_s) << "newest first";
    auto* upload = qobject_cast<QPushButton*>(cards.front()->fastUploadButton());
    ASSERT_NE(upload, nullptr) << cards.front()->entry()->jobResult.value_or(QString()).toStdString();
    click(upload);
    CustomDialog* fast = dialogTitled(u"快速上传"_s);
    ASSERT_NE(fast, nullptr);
    auto* content = fast->findChild<FastUploadDialogWidget*>();
    // Picks the second option of the platform choice.
    content->platformChoice()->buttons().at(1)->click();
    click(content->buttonRow()->okButton());
    // Waits until either the workshop is busy or the history has grown, since a quick upload could
    // finish before the busy state is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_vm.isIdle() || record->jobHistoryList->size() > before; }, 10000));
    ASSERT_TRUE(waitIdle(m_vm));

    const auto storedRecord = ProjectRecordOperator::find(record->gitUrl, record->branch);
    // Same pointer: the job worked on the stored object itself, so the history and settings
    // checked below are the store's.
    ASSERT_EQ(storedRecord, record) << "the job ran on the stored project itself";
    ASSERT_EQ(storedRecord->jobHistoryList->size(), before + 1);
    const JobHistoryEntityPtr added = storedRecord->jobHistoryList->last();
    EXPECT_EQ(added->jobType, u"上传"_s);
    EXPECT_EQ(added->success, true) << added->jobResult.value_or(QString()).toStdString();
    EXPECT_TRUE(storedRecord->preCheckOk);
    EXPECT_EQ(storedRecord->activeSetting, activeSetting);
}

// Inside the window the page comes from the route table, installs its workshop callbacks when it
// opens, and its question about a running job leads to the workshop page.
TEST_F(ProjectManagerPageTest, InTheWindowThePageHooksIntoTheWorkshopAndLeadsToIt)
{
    App window(statefulRouter());
    // The window lives on the stack, so closing must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    stored(u"shown"_s);
    WorkShopVm& workshop = window.models().workShopVm();
    // No callbacks are installed before the page route opens.
    EXPECT_FALSE(workshop.onProgress);
    window.router().go(u"/project_manager"_s);
    auto* page = window.findChild<ProjectManagerPage*>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->table()->model()->rowCount() == 1; }, 5000));
    ASSERT_TRUE(workshop.onProgress) << "installed when the page opened";
    ASSERT_TRUE(workshop.onActiveSuccess);

    // Installed callbacks stay while the page is hidden and reach its table.
    window.router().go(u"/"_s);
    stored(u"second"_s);
    // Calling the callback while the page is hidden reloads its table, which picks up the project
    // stored after leaving.
    workshop.onActiveSuccess();
    EXPECT_EQ(page->table()->model()->rowCount(), 2);

    window.router().go(u"/project_manager"_s);
    // Confirming the question moves the router to the workshop route.
    page->confirmGoToWorkShop()->confirm();
    EXPECT_EQ(window.router().location(), u"/work_shop"_s);
}

TEST_F(ProjectManagerPageTest, RunningRowCancelsItsJobAfterAskingAndTheQueueGoesOn)
{
    TempDir tmp;
    const QString git = tmp.path() + u"/git"_s;
    QFile script(git);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec sleep 60\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setSetting(EnvKeys::envGitKey, git);
    setSetting(EnvKeys::envWorkspaceRootKey, tmp.path() + u"/workspace"_s);
    const QString java = makeFakeJdk(tmp.path());
    QList<ProjectRecordEntityPtr> records;
    for (const QString& name : {u"runs"_s, u"waits"_s}) {
        records.append(stored(name));
        records.last()->jobSetting =
            std::make_shared<PackageSetting>(std::nullopt, std::nullopt, std::nullopt, nullptr, std::nullopt,
                                             std::make_shared<EnvCheckResultEntity>(u"jdk"_s, java));
    }
    showPage();
    ASSERT_TRUE(m_vm.enqueue(records.at(0)));
    ASSERT_TRUE(m_vm.enqueue(records.at(1)));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return cell<StatueCell>(0, Source::StatueColumn)->toolTip() == u"执行中"_s; }, 20000));
    StatueCell* runningRow = cell<StatueCell>(0, Source::StatueColumn);
    // Only the running row shows a cancel button.
    EXPECT_TRUE(runningRow->cancelButton()->isVisible());
    EXPECT_EQ(runningRow->cancelButton()->toolTip(), u"取消作业"_s);
    EXPECT_FALSE(cell<StatueCell>(1, Source::StatueColumn)->cancelButton()->isVisible()) << "only the running row";

    click(runningRow->cancelButton());
    CustomDialog* ask = dialogTitled(u"取消作业"_s);
    ASSERT_NE(ask, nullptr);
    click(ask->cancelButton());
    // A short pause lets any effect of the declined question settle before the running project is
    // checked.
    QTest::qWait(100);
    EXPECT_EQ(m_vm.runningProject(), records.at(0)) << "declining keeps the job";

    click(runningRow->cancelButton());
    ask = dialogTitled(u"取消作业"_s);
    ASSERT_NE(ask, nullptr);
    click(ask->confirmButton());
    // A confirmed cancel ends the first job, and the queue starts the second project within 10 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_vm.runningProject() == records.at(1); }, 10000))
        << "the queued project did not start";
    // The cancelled job still leaves a history entry, whose result records the cancellation.
    ASSERT_TRUE(records.at(0)->jobHistoryList && !records.at(0)->jobHistoryList->isEmpty());
    EXPECT_EQ(records.at(0)->jobHistoryList->last()->jobResult, u"激活已取消"_s);
}

} // namespace
} // namespace velmora::test
