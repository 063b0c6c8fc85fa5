#include "ui/home/home_page.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "ui/comm/first_frame.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

QString HomePage::markdown()
{
    return QStringLiteral(R"(# 这是什么？

Velmora 是一款运行在 PC 上的桌面应用程序，目前只支持 Windows 系统。

它诞生的目的是 为了简化安卓工程师日常工作中的一些繁琐步骤。

举个例子：一名安卓工程师往往同时负责好几个工程，或者同一个工程的好几个分支。当他在工程 A 的 a1 分支上完成修改并自测之后，需要把 APK 交给测试同学，通常的做法是把 APK 上传到某个托管平台，或者放进网盘里。

当手头同时推进的功能分支越来越多时，就连工程的主力开发者也很快会分不清：刚刚交出去的那个 APK，究竟出自哪个工程、哪个分支。

如果对这些事情放任不管，安卓工程师的精力就会一点点消耗在这些毫无意义的步骤上。

这个 PC 程序被命名为“**Velmora**”，它是安卓开发者的私人助理，用来管理你所负责的工程以及它们的各个分支。

&nbsp;

&nbsp;

&nbsp;

# 有什么主要功能模块？

**“Velmora”** 的主要功能模块包括:

## 环境参数模块

安卓开发者的电脑上通常会安装 androidSdk、jdk、git、adb 或者 flutter。在这个模块中，Velmora 会检测本机已安装的 java（即 JDK）、git、adb 和 flutter 以及它们的版本，确认它们可以正常使用；自动检测失败的时候，也允许手动添加环境。

Velmora 还需要设置工作空间路径，它是 Velmora 进行工程管理的主要位置。

最后，可以设置 PGY 平台的 apiKey（用于把 APK 上传到蒲公英），或者 TavikZorbe 平台的参数（用于把 APK 上传到 TavikZorbe）。PGY 和 Zorbe 是目前支持的两种上传方案。

**阶段任务执行参数设置** 是作业工坊中单个阶段任务的执行参数，一般情况下无需修改。

## 工程管理模块

在 Velmora 中，一个 **gitUrl** 加上一个 **branch** 唯一确定一个 **工程**；同一个 gitUrl 的不同分支可以同时存在，方便管理同一个安卓工程的多个分支。

工程必须先激活：激活时会拉取该 gitUrl 的 `branch` 分支，使用 **gradle** 尝试构建，并找出所有以 **assemble** 开头的可用指令。

激活之后就可以打包：打包时必须从激活阶段找到的 `assemble` 指令中选择一个，并填写 APK 的查找路径（gradle 可以改变 APK 的输出位置）、本次打包的更新日志，以及上传平台（Tavikzorbe平台 或者 蒲公英平台）。

所有工程都展示在本模块的表格中，并在这里统一管理，包括激活和打包的进度。

## 打包工坊模块

这是最核心的模块：工程激活与打包的详细过程都展示在这里。

- 工坊的左侧是等待队列，可以有多个作业同时排队。
- 中间展示正在处理的作业：工程名、git 地址、分支名、更新日志、打包命令、上传方式等。
- 右侧是正在处理的作业的各个阶段。

工程激活的细分任务阶段为：

- git 克隆
- git 切换分支
- 可用assemble指令查询

工程打包的细分阶段为：

- git pull
- assemble命令执行
- apk文件检测
- apk上传
- 构建打包结果

如果一切顺利，打包结果构建完成，在工程管理模块的历史记录中可以查看打包历史。

如果打包过程中出现问题，也在打包历史中能看到失败的记录，)");
}

namespace {

// Markdown import leaves the blocks tight; give the text room to breathe.
void spaceOut(QTextDocument& document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat format = block.blockFormat();
        format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
        const int level = format.headingLevel();
        if (level == 1) {
            format.setTopMargin(18);
            format.setBottomMargin(10);
        } else if (level == 2) {
            format.setTopMargin(14);
            format.setBottomMargin(6);
        } else if (block.textList() == nullptr) {
            format.setBottomMargin(8);
        }
        QTextCursor cursor(block);
        cursor.setBlockFormat(format);
    }
}

} // namespace

HomePage::HomePage(QWidget* parent) : QWidget(parent), m_view(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("homePage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(m_view);

    m_view->setObjectName(QStringLiteral("homeMarkdown"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setTextInteractionFlags(Qt::NoTextInteraction);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->viewport()->setAutoFillBackground(false);
    m_view->setFont(appFont(16, QFont::Normal));
    // The document is made, and the view polished for its style sheet, only when the text is shown.
    const auto showText = [this] {
        m_view->setStyleSheet(QStringLiteral(
            "QTextBrowser { background: transparent; }"
            "QScrollBar:vertical { background: transparent; width: 10px; margin: 4px 2px 4px 0; }"
            "QScrollBar::handle:vertical { background: rgba(0, 0, 0, 0.28); border-radius: 3px; min-height: 40px; }"
            "QScrollBar::handle:vertical:hover { background: rgba(0, 0, 0, 0.45); }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        // Made apart from the view, which would lay the text out at once (at its first, tiny width too).
        auto* document = new QTextDocument(this);
        document->setDefaultFont(m_view->font());
        document->setDocumentMargin(16);
        document->setDefaultStyleSheet(QStringLiteral("h1 { color: #1b3a5c; } h2 { color: #275d8c; }"
                                                      " code { background: #eef1f5; color: #c7254e; }"));
        document->setMarkdown(markdown(), QTextDocument::MarkdownDialectGitHub);
        spaceOut(*document);
        // A newly set document opens at its start; moving the cursor there as well would scroll a view
        // that is still too small for the first line.
        m_view->setDocument(document);
        m_view->show();
    };
    // Laying out and drawing this much text in the brush-style font takes longer than the rest of the
    // window together; on a cold start the page shows its background in the first frame and the text
    // in the next.
    if (FirstFrame::pending()) {
        m_view->hide();
        FirstFrame::afterwards(m_view, showText);
    } else {
        showText();
    }
}

void HomePage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), mainPanelGradient(rect()));
}

} // namespace velmora
