/*
 * Builds FormInputRow and FormChooseRow widgets and checks them against their options and their
 * bound state. An input row links its editor and a TextHolder both ways: each keystroke updates
 * the holder, and setting the holder updates the box. maxLines picks a single-line or multi-line
 * editor, while enable, must, suffix and toolTip shape the rest of the row. A choose row lists
 * commands with an optional current choice. It calls its callback on a valid pick and asks
 * ToastNotifier for a toast when the activated index is -1.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "models/env/text_holder.h"
#include "models/toast/toast_util.h"
#include "ui/comm/form_input.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

TEST(FormInput, HelpIconAppearsOnlyForANonEmptyToolTip)
{
    struct Row
    {
        const char* name;
        QString toolTip;
        bool icon;
    };
    // A null and an empty tooltip both give no help icon; only non-empty text gives one.
    const Row rows[] = {{"absent", QString(), false}, {"empty", u""_s, false}, {"present", u"分支名"_s, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TextHolder holder;
        InputOptions options;
        options.toolTip = row.toolTip;
        // The test owns the returned row through unique_ptr, so it is deleted at the end of each
        // iteration.
        std::unique_ptr<FormInputRow> input(FormInput::input(u"分支"_s, u"请输入"_s, holder, options));
        ASSERT_EQ(input->helpIcon() != nullptr, row.icon);
        if (row.icon) {
            EXPECT_EQ(input->helpIcon()->toolTip(), row.toolTip);
        }
    }
}

TEST(FormInput, SingleLineBoxAndHolderFollowEachOther)
{
    TextHolder holder;
    holder.setText(u"main"_s);
    InputOptions options;
    options.must = true;
    // The suffix button is created without a parent and handed over through the options. The
    // geometry check below expects it to be laid out to the right of the line edit.
    options.suffix = new QPushButton(u"选择"_s);
    FormInputRow row(u"分支"_s, u"请输入分支"_s, holder, options);
    row.resize(600, 60);
    row.show();
    ASSERT_NE(row.lineEdit(), nullptr);
    EXPECT_EQ(row.textEdit(), nullptr);
    EXPECT_EQ(row.lineEdit()->text(), u"main"_s);
    EXPECT_EQ(row.lineEdit()->placeholderText(), u"请输入分支"_s);
    EXPECT_EQ(row.findChild<QLabel*>(u"formMustMark"_s)->text(), u"*"_s);
    EXPECT_GT(options.suffix->geometry().left(), row.lineEdit()->geometry().right());

    // Cleared first, so each typed key emits one textChanged carrying the running text, e.g. d,
    // de, dev.
    row.lineEdit()->clear();
    QStringList seen;
    QObject::connect(&holder, &TextHolder::textChanged, &row, [&seen](const QString& text) { seen.append(text); });
    QTest::keyClicks(row.lineEdit(), u"dev"_s);
    EXPECT_EQ(seen, (QStringList{u"d"_s, u"de"_s, u"dev"_s}));
    holder.setText(u"release"_s);
    EXPECT_EQ(row.lineEdit()->text(), u"release"_s);
}

TEST(FormInput, SeveralLinesGiveAMultiLineBoxThatTakesLineBreaks)
{
    TextHolder holder;
    InputOptions options;
    options.maxLines = 3;
    FormInputRow row(u"更新日志"_s, u"请输入"_s, holder, options);
    row.show();
    ASSERT_NE(row.textEdit(), nullptr);
    EXPECT_EQ(row.lineEdit(), nullptr);
    // The must-mark label exists even when the field is optional; it just holds empty text.
    EXPECT_EQ(row.findChild<QLabel*>(u"formMustMark"_s)->text(), u""_s);
    QTest::keyClicks(row.textEdit(), u"a"_s);
    QTest::keyClick(row.textEdit(), Qt::Key_Return);
    QTest::keyClicks(row.textEdit(), u"b"_s);
    EXPECT_EQ(holder.text(), u"a\nb"_s);
}

TEST(FormInput, DisabledBoxOnlyShowsItsValue)
{
    TextHolder holder;
    holder.setText(u"git://host/app.git"_s);
    InputOptions options;
    options.enable = false;
    FormInputRow row(u"地址"_s, u""_s, holder, options);
    row.show();
    EXPECT_FALSE(row.lineEdit()->isEnabled());
    // Key clicks on a disabled edit are ignored, so the holder keeps its original value.
    QTest::keyClicks(row.lineEdit(), u"x"_s);
    EXPECT_EQ(holder.text(), u"git://host/app.git"_s);
}

TEST(FormChoose, ShowsTheChoiceOrThePlaceholderAndReportsPicks)
{
    const QStringList commands{u"assembleDebug"_s, u"assembleRelease"_s};
    QStringList chosen;
    FormChooseRow empty(commands, std::nullopt, [&chosen](const QString& command) { chosen.append(command); });
    EXPECT_EQ(empty.comboBox()->currentIndex(), -1);
    EXPECT_EQ(empty.comboBox()->placeholderText(), u"你必须选择一个打包命令"_s);
    ASSERT_NE(empty.helpIcon(), nullptr);
    EXPECT_EQ(empty.helpIcon()->toolTip(), u"注意：如果选择的命令会打出多个apk包，会导致任务失败"_s);
    EXPECT_EQ(empty.comboBox()->count(), 2);
    EXPECT_EQ(empty.comboBox()->itemText(0), u"assembleDebug"_s);

    empty.comboBox()->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, so the test emits it by hand as a user's pick
    // would.
    Q_EMIT empty.comboBox()->activated(1);
    EXPECT_EQ(chosen, QStringList{u"assembleRelease"_s});

    // A pick without a value: a toast instead of the callback.
    QStringList toasts;
    QObject context;
    QObject::connect(&ToastNotifier::instance(), &ToastNotifier::toastRequested, &context,
                     [&toasts](const QString& text, bool) { toasts.append(text); });
    // Index -1 means no choice: the callback is skipped, and a toast repeats the placeholder text
    // instead.
    Q_EMIT empty.comboBox()->activated(-1);
    EXPECT_EQ(chosen.size(), 1);
    EXPECT_EQ(toasts, QStringList{u"你必须选择一个打包命令"_s});

    FormChooseRow current(commands, u"assembleRelease"_s, [](const QString&) {});
    EXPECT_EQ(current.comboBox()->currentText(), u"assembleRelease"_s);
}

} // namespace
} // namespace velmora
