/*
 * Checks the home page's fixed text and how it is shown. The heading sequence, the packaging
 * stages at the end of the last list, the final paragraph and several sentences must match. The
 * text scrolls only vertically in the one text view, cannot be selected, and sits 10 px inside the
 * page with a 16 px document margin. Under FirstFrame::hold the document stays empty and hidden
 * until the window's first frame. After that it must equal a page built without the hold.
 */
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include "ui/comm/first_frame.h"
#include "ui/home/home_page.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {
namespace {

TEST(HomePage, HeadingsAndListItemsAreTheFixedOnesInOrder)
{
    HomePage page;
    const QTextDocument* document = page.view()->document();
    QStringList headings;
    QStringList items;
    QString lastParagraph;
    // Headings are recorded as their level plus text, list items are collected, and each other
    // non-blank paragraph overwrites lastParagraph, so only the document's last one remains.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int level = block.blockFormat().headingLevel();
        if (level > 0) {
            headings.append(u"h%1 %2"_s.arg(level).arg(block.text()));
        } else if (block.textList() != nullptr) {
            items.append(block.text());
        } else if (!block.text().trimmed().isEmpty()) {
            lastParagraph = block.text();
        }
    }
    EXPECT_EQ(headings, (QStringList{u"h1 这是什么？"_s, u"h1 有什么主要功能模块？"_s, u"h2 环境参数模块"_s,
                                     u"h2 工程管理模块"_s, u"h2 打包工坊模块"_s}));
    const QStringList stages{u"git 克隆"_s, u"git 切换分支"_s,     u"可用assemble指令查询"_s,
                             u"git pull"_s, u"assemble命令执行"_s, u"apk文件检测"_s,
                             u"apk上传"_s,  u"构建打包结果"_s};
    // Only the last eight list items are compared, so earlier lists in the document are not
    // checked by this line.
    EXPECT_EQ(items.mid(items.size() - stages.size()), stages);
    EXPECT_EQ(lastParagraph, u"如果打包过程中出现问题，也在打包历史中能看到失败的记录，"_s);

    // Plain text is searched so that a sentence split over formatting runs is still found.
    const QString text = document->toPlainText();
    for (const QString& line : {u"它诞生的目的是 为了简化安卓工程师日常工作中的一些繁琐步骤。"_s,
                                u"工程激活的细分任务阶段为："_s, u"工程打包的细分阶段为："_s,
                                u"如果一切顺利，打包结果构建完成，在工程管理模块的历史记录中可以查看打包历史。"_s,
                                u"“Velmora” 的主要功能模块包括:"_s}) {
        EXPECT_TRUE(text.contains(line)) << line.toStdString();
    }
}

TEST(HomePage, LongTextScrollsInsideItsOwnViewAndCannotBeSelected)
{
    HomePage page;
    // A 500 by 400 page is small enough for the text to overflow and need a vertical scroll bar.
    page.resize(500, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.view()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0) << "the page opens at the top";
    EXPECT_EQ(page.view()->horizontalScrollBar()->maximum(), 0) << "the text wraps instead";
    EXPECT_EQ(page.findChildren<QAbstractScrollArea*>().size(), 1) << "no scroll area besides the text view";
    EXPECT_EQ(page.view()->textInteractionFlags(), Qt::NoTextInteraction);
    // A 10 px inset on every side: a 500 by 400 page gives a view at (10, 10) of 480 by 380.
    EXPECT_EQ(page.view()->geometry(), page.rect().adjusted(10, 10, -10, -10));
    EXPECT_EQ(page.view()->document()->documentMargin(), 16);
}

TEST(HomePage, OnAColdStartTheTextFollowsTheWindowsFirstFrameUnchanged)
{
    // Built without the hold, so it gives the expected text and fonts.
    const HomePage reference;
    // Held before the page is built, so the page defers its text.
    FirstFrame::hold();
    QWidget window;
    auto* page = new HomePage(&window);
    page->resize(500, 400);
    window.resize(500, 400);
    FirstFrame::releaseAfterFirstFrame(window);
    // Before the window is shown, the view is hidden and its document is empty.
    EXPECT_TRUE(page->view()->isHidden());
    EXPECT_TRUE(page->view()->document()->isEmpty()) << "no text is laid out before the first frame";

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->view()->isVisible(); }, 5000));
    EXPECT_EQ(page->view()->document()->toMarkdown(), reference.view()->document()->toMarkdown());
    EXPECT_EQ(page->view()->font(), reference.view()->font());
    EXPECT_EQ(page->view()->document()->defaultFont(), reference.view()->document()->defaultFont());
    EXPECT_EQ(page->view()->document()->documentMargin(), 16);
    // The scroll range appears only after layout, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->view()->verticalScrollBar()->maximum() > 0; }, 5000));
    EXPECT_EQ(page->view()->verticalScrollBar()->value(), 0) << "the page opens at the top";
    EXPECT_EQ(page->view()->geometry(), page->rect().adjusted(10, 10, -10, -10));
}

} // namespace
} // namespace velmora
