/*
 * Builds the cache files page from a CacheFilesVm: an input card whose three rows are bound both
 * ways to the model's text holders, a main button that starts the batch, and a scrolling column of
 * one DownloadButton per file. Every change signal from the model runs refresh. It locks the host
 * and path boxes during a download, relabels and recolours the main button, rebuilds the bars only
 * when the set of controllers changed, and swaps the list for an empty filler. Folder picking and
 * opening go through the replaceable m_pickFolder and m_openUrl rather than calling the dialogs
 * directly.
 */
#include "ui/cash_files/cache_files_page.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/cache_files/cache_files_vm.h"
#include "ui/cash_files/download_button.h"
#include "ui/cash_files/loading_overlay.h"
#include "ui/comm/dialog_util.h"
#include "ui/comm/tool_tip_icon.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

// Fixed width of each row's label area, so the three boxes start at the same x whatever the label.
constexpr int kLabelAreaWidth = 220;
const QColor kTeal = QColor::fromRgba(0xFF00B294);
const QColor kBlue = QColor::fromRgba(0xFF0078D4);
const QColor kGrey = QColor::fromRgba(0xFF323130);
const QColor kDarkestTeal = QColor::fromRgba(0xFF006E5B);

// A folder outline, drawn so it matches the other line icons at any scale.
QIcon folderIcon(const QColor& color)
{
    // Drawn once on a 48 px canvas that the button shows at 26 px. The path traces the tab from
    // (6,12) to the step at (23,16), then the body down to (42,38), and the line at y 21 marks the
    // flap.
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(6, 12);
    path.lineTo(19, 12);
    path.lineTo(23, 16);
    path.lineTo(42, 16);
    path.lineTo(42, 38);
    path.lineTo(6, 38);
    path.closeSubpath();
    painter.drawPath(path);
    painter.drawLine(QPointF(6, 21), QPointF(42, 21));
    return QIcon(pixmap);
}

QString boxStyle()
{
    // The readOnly attribute selector gives a locked box a fainter background; it only takes
    // effect after setLocked polishes the box again.
    return QStringLiteral("QLineEdit { border: 1px solid white; border-radius: 4px; padding: 2px 8px;"
                          " background: rgba(255, 255, 255, 90); }"
                          " QLineEdit[readOnly=\"true\"] { background: rgba(255, 255, 255, 50); }");
}

// Style sheets read the read-only state when a widget is polished: polish again after a change.
void setLocked(QLineEdit* box, bool locked)
{
    // Does nothing when the state is unchanged, because refresh calls this on every model change
    // and polishing each time would restyle the box needlessly.
    if (box->isReadOnly() == locked) {
        return;
    }
    box->setReadOnly(locked);
    box->style()->unpolish(box);
    box->style()->polish(box);
}

} // namespace

CacheFilesPage::CacheFilesPage(CacheFilesVm& vm, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_pickFolder([](QWidget* owner, const QString& current) {
          return QFileDialog::getExistingDirectory(owner, QStringLiteral("选择存放目录"), current);
      }),
      m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("cacheFilesPage"));
    m_vm.init();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 15, 15, 15);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("缓存文件管理模块"), this);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setFont(appFont(30));
    column->addWidget(title);
    column->addSpacing(12);
    column->addWidget(buildCard());
    column->addSpacing(12);

    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("downloadList"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* listBody = new QWidget(m_list);
    m_listColumn = new QVBoxLayout(listBody);
    // 30 px right of each bar and 15 px below it.
    m_listColumn->setContentsMargins(0, 0, 30, 15);
    m_listColumn->setSpacing(15);
    // The stretch stays last, so the bars that rebuildList inserts pack at the top.
    m_listColumn->addStretch(1);
    m_list->setWidget(listBody);
    column->addWidget(m_list, 1);
    // The list and this filler share stretch factor 1 and refresh shows exactly one of them, so
    // the card keeps its place at the top whether or not a batch runs.
    m_filler = new QWidget(this);
    column->addWidget(m_filler, 1);

    // Parented to the page but not added to the column layout.
    m_overlay = new LoadingOverlay(this);
    connect(&m_vm, &CacheFilesVm::changed, this, &CacheFilesPage::refresh);
    // First draw from the model, before any change signal arrives.
    refresh();
}

CacheFilesPage::~CacheFilesPage() = default;

QWidget* CacheFilesPage::buildCard()
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("inputCard"));
    card->setStyleSheet(QStringLiteral("QFrame#inputCard { background: rgba(16, 124, 16, 51); border-radius: 4px; }"));
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(12, 12, 12, 12);
    rows->setSpacing(8);

    m_hostBox = new QLineEdit(card);
    m_hostBox->setObjectName(QStringLiteral("hostBox"));
    m_pathBox = new QLineEdit(card);
    m_pathBox->setObjectName(QStringLiteral("pathBox"));
    m_saveFolderBox = new QLineEdit(card);
    m_saveFolderBox->setObjectName(QStringLiteral("saveFolderBox"));
    // Stays read-only for good, since refresh never unlocks it, so the save folder changes only
    // through chooseFolder and the model.
    m_saveFolderBox->setReadOnly(true);

    auto* hostLabel = new QLabel(QStringLiteral("Host"), card);
    auto* pathLabel = new QLabel(QStringLiteral("Path"), card);
    m_saveFolderLink = new QPushButton(QStringLiteral("文件保存路径"), card);
    m_saveFolderLink->setObjectName(QStringLiteral("saveFolderLink"));
    m_saveFolderLink->setFlat(true);
    m_saveFolderLink->setCursor(Qt::PointingHandCursor);
    m_saveFolderLink->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-decoration: underline; border: none;"
                                                   " background: transparent; padding: 0; text-align: left; }")
                                        .arg(kBlue.name()));
    connect(m_saveFolderLink, &QPushButton::clicked, this, &CacheFilesPage::openSaveFolder);

    m_folderButton = new QToolButton(card);
    m_folderButton->setObjectName(QStringLiteral("folderButton"));
    m_folderButton->setIcon(folderIcon(palette().color(QPalette::WindowText)));
    m_folderButton->setIconSize(QSize(26, 26));
    m_folderButton->setAutoRaise(true);
    m_folderButton->setToolTip(QStringLiteral("选择存放目录"));
    connect(m_folderButton, &QToolButton::clicked, this, &CacheFilesPage::chooseFolder);

    // Only the save folder row gets an extra widget, the folder button; the other rows pass
    // nullptr.
    rows->addWidget(
        inputRow(hostLabel, kTeal, QStringLiteral("输入仓库的host"), m_hostBox, m_vm.hostController(), nullptr));
    rows->addWidget(
        inputRow(pathLabel, kTeal, QStringLiteral("输入仓库的path"), m_pathBox, m_vm.pathController(), nullptr));
    rows->addWidget(inputRow(m_saveFolderLink, kBlue, QStringLiteral("点击打开目录"), m_saveFolderBox,
                             m_vm.saveFolderController(), m_folderButton));
    rows->addSpacing(4);

    m_mainButton = new QPushButton(card);
    m_mainButton->setObjectName(QStringLiteral("mainButton"));
    m_mainButton->setFont(appFont(22));
    m_mainButton->setCursor(Qt::PointingHandCursor);
    m_mainButton->setMinimumHeight(44);
    connect(m_mainButton, &QPushButton::clicked, this, &CacheFilesPage::startBatch);
    rows->addWidget(m_mainButton, 0, Qt::AlignRight);
    return card;
}

QWidget* CacheFilesPage::inputRow(QWidget* label, const QColor& helpColor, const QString& help, QLineEdit* box,
                                  TextHolder& holder, QWidget* extra)
{
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto* labelArea = new QWidget(row);
    labelArea->setFixedWidth(kLabelAreaWidth);
    auto* labelLine = new QHBoxLayout(labelArea);
    labelLine->setContentsMargins(0, 0, 0, 0);
    labelLine->setSpacing(0);
    label->setFont(appFont(22));
    labelLine->addWidget(label);
    labelLine->addWidget(toolTipIcon(helpColor, help, labelArea));
    labelLine->addStretch(1);
    line->addWidget(labelArea);

    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setFont(appFont(22));
    box->setStyleSheet(boxStyle());
    box->setText(holder.text());
    // textEdited fires for user typing but not for setText, so a change coming from the holder is
    // not sent back to it. The comparison below also keeps the cursor in place when the text
    // already matches.
    connect(box, &QLineEdit::textEdited, &holder, &TextHolder::setText);
    connect(&holder, &TextHolder::textChanged, box, [box](const QString& text) {
        if (box->text() != text) {
            box->setText(text);
        }
    });
    line->addWidget(box, 1);
    if (extra != nullptr) {
        line->addSpacing(6);
        line->addWidget(extra);
    }
    return row;
}

void CacheFilesPage::refresh()
{
    const bool downloading = m_vm.downloading();
    setLocked(m_hostBox, downloading);
    setLocked(m_pathBox, downloading);
    // For example, with 3 of 10 files still to go the label gets 3/10, taking uncompletedCount
    // first and then totalCount.
    const QString text = downloading
                             ? QStringLiteral("下载中 %1/%2").arg(m_vm.uncompletedCount()).arg(m_vm.totalCount())
                             : QStringLiteral("开始批量下载");
    if (m_mainButton->text() != text) {
        m_mainButton->setText(text);
    }
    // A new style sheet polishes the button again: only when the colour changes (not per file).
    const QString style = QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                         " border-radius: 4px; padding: 6px 22px; }")
                              .arg((m_vm.enableDownload() ? kBlue : kGrey).name());
    if (m_mainButton->styleSheet() != style) {
        m_mainButton->setStyleSheet(style);
    }
    rebuildList();
    // Visibility is set after rebuildList, so the bars are already in place when the list appears.
    m_list->setVisible(downloading);
    m_filler->setVisible(!downloading);
}

void CacheFilesPage::rebuildList()
{
    QList<const DownloadButtonController*> batch;
    for (const CacheFilesVm::Entry& entry : m_vm.downloadControllerMap()) {
        batch.append(entry.controller.get());
    }
    // Compared by controller pointer and order, so repeated refreshes during one batch keep the
    // same bars; only a different set or order of controllers rebuilds them.
    if (batch == m_shownBatch) {
        return;
    }
    m_shownBatch = batch;
    qDeleteAll(m_buttons);
    m_buttons.clear();
    QWidget* body = m_list->widget();
    for (const CacheFilesVm::Entry& entry : m_vm.downloadControllerMap()) {
        auto* button = new DownloadButton(kDarkestTeal, entry.controller, entry.name, body);
        // count() - 1 inserts each bar just before the trailing stretch, which keeps the model's
        // order.
        m_listColumn->insertWidget(m_listColumn->count() - 1, button, 0, Qt::AlignLeft);
        m_buttons.append(button);
    }
}

void CacheFilesPage::startBatch()
{
    // The model outlives the page: its answer may come when the page is gone.
    const QPointer<CacheFilesPage> page(this);
    m_vm.startBatch(
        [page](bool loading) {
            if (!page) {
                return;
            }
            // true shows the overlay with the fetching text, and false dismisses it.
            if (loading) {
                page->m_overlay->showWith(QStringLiteral("正在获取文件列表"));
            } else {
                page->m_overlay->dismiss();
            }
        },
        [page](const QString& message) {
            if (page) {
                DialogUtil::showCustomDialog(page, QStringLiteral("提示"), message);
            }
        });
}

void CacheFilesPage::chooseFolder()
{
    // The picker starts at the model's current save folder; a cancelled pick returns empty text
    // and leaves the model untouched.
    const QString chosen = m_pickFolder(this, m_vm.saveFolder());
    if (!chosen.isEmpty()) {
        // Stored with native separators through the holder, whose textChanged then updates the
        // read-only box.
        m_vm.saveFolderController().setText(QDir::toNativeSeparators(chosen));
    }
}

void CacheFilesPage::openSaveFolder()
{
    const QString folder = m_vm.saveFolder();
    // The explorer of some desktops opens nothing for a missing folder yet reports success.
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !m_openUrl(QUrl::fromLocalFile(folder))) {
        // An empty, missing or non-directory folder and an opener that reports failure all end in
        // the same error notice.
        InfoOptions options;
        options.severity = InfoSeverity::Error;
        DialogUtil::showInfo(QStringLiteral("打开资源浏览器失败，目录可能不存在..."), this, options);
    }
}

} // namespace velmora
