/*
 * Shows one tool group's candidate install paths as a row of tiles that scrolls sideways.
 * EnvGroupCard takes the candidates, the searching state and the check results from EnvToolGroup,
 * and takes from EnvParamVm which path is the default. Tapping a tile asks EnvParamVm to make its
 * path the default; refreshDefaults runs on EnvParamVm's changed signal and restyles the tiles.
 * Tiles are kept per path across rebuilds, each wrapped in a HoverContainer in the row. Manual
 * adding goes through the file picker held in m_pickFile.
 */
#include "ui/env/env_card.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/command_platform.h"
#include "models/env/env_param_vm.h"
#include "models/env/env_tool_group.h"
#include "ui/comm/elided_label.h"
#include "ui/comm/glyphs.h"
#include "ui/env/env_check_widget.h"
#include "ui/env/env_style.h"
#include "ui/env/expanded_info_bar.h"
#include "ui/env/hover_container.h"
#include "ui/env/rounded_card.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRowHeight = 228;

QString pickInstall(QWidget* parent, const QString& toolName)
{
    // Windows tools are programs or scripts by extension; elsewhere any file may be one.
    const QString filter = kHostPlatform == Platform::Windows ? u"程序 (*.exe *.bat)"_s : QString();
    // QFileDialog returns an empty string when the user cancels, which manualAdd treats as no
    // choice.
    return QFileDialog::getOpenFileName(parent, u"选择 "_s + toolName, QString(), filter);
}

} // namespace

EnvCandidateTile::EnvCandidateTile(const QString& toolName, const QString& path, QWidget* parent)
    : QWidget(parent), m_path(path), m_card(new RoundedCard(this)), m_pathLabel(new ElidedLabel(path, m_card)),
      m_check(new EnvCheckWidget(toolName, path, m_card)), m_stateIcon(new QLabel(m_card))
{
    setObjectName(u"envCandidateTile"_s);
    setCursor(Qt::PointingHandCursor);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    m_card->setRadius(5);

    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pathLabel->setObjectName(u"envCandidatePath"_s);
    QFont pathFont = appFont(22, QFont::Bold);
    m_pathLabel->setFont(pathFont);
    // A longer path is cut by the ElidedLabel; the tooltip keeps the whole path.
    m_pathLabel->setFixedWidth(400);
    m_pathLabel->setToolTip(path);
    column->addSpacing(8);
    column->addWidget(m_pathLabel);
    column->addSpacing(8);
    column->addWidget(m_check);
    row->addLayout(column);
    m_stateIcon->setObjectName(u"envCandidateState"_s);
    row->addWidget(m_stateIcon, 0, Qt::AlignCenter);
    row->addSpacing(8);
    // Every tile starts in the non-default look; EnvGroupCard's refreshDefaults switches it when
    // the model says so.
    setDefault(false);
}

void EnvCandidateTile::setDefault(bool isDefault)
{
    m_isDefault = isDefault;
    if (isDefault) {
        m_card->setBackground(QColor::fromRgba(kDefaultBackground));
        m_card->setBorder(QColor::fromRgba(kDefaultBorder), 1);
    } else {
        m_card->setBackground(QColor::fromRgba(kOtherBackground));
        m_card->setBorder(Qt::transparent, 0);
    }
    m_stateIcon->setPixmap(
        glyphPixmap(isDefault ? Glyph::Success : Glyph::Info, QColor::fromRgba(EnvStyle::kGrey), 30));
    // An empty tooltip removes the "默认" hint from a tile that is no longer the default.
    m_stateIcon->setToolTip(isDefault ? u"默认"_s : QString());
}

void EnvCandidateTile::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // A release outside the tile emits nothing, so a press dragged off the tile does not choose
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped(m_path);
    }
}

EnvGroupCard::EnvGroupCard(EnvToolGroup& group, EnvParamVm& env, AppTheme& theme, QWidget* parent)
    : QWidget(parent), m_group(group), m_env(env), m_pickFile(&pickInstall)
{
    setObjectName(u"envGroupCard_"_s + group.toolName());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto* card = new RoundedCard(this);
    card->setObjectName(u"envGroupCardBody"_s);
    card->setRadius(5);
    card->setBackground(theme.bgColor());
    outer->addWidget(card);

    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    auto* name = new QLabel(group.toolName(), card);
    name->setObjectName(u"envToolName"_s);
    name->setFont(withVisibleWeight(appFont(30)));
    header->addWidget(name);
    if (!group.downloadUrl().isEmpty()) {
        m_download = new QToolButton(card);
        m_download->setObjectName(u"envDownload"_s);
        m_download->setIcon(glyphIcon(Glyph::Download, QColor::fromRgba(EnvStyle::kBlue), 30));
        m_download->setIconSize(QSize(30, 30));
        m_download->setAutoRaise(true);
        m_download->setCursor(Qt::PointingHandCursor);
        m_download->setToolTip(u"点击进入下载地址"_s);
        connect(m_download, &QToolButton::clicked, this,
                [this] { QDesktopServices::openUrl(QUrl(m_group.downloadUrl())); });
        header->addWidget(m_download);
    }
    header->addStretch(1);
    m_manualAdd = EnvStyle::filledButton(u"手动添加"_s, 16, theme.accent().normal, card);
    m_manualAdd->setObjectName(u"envManualAdd"_s);
    m_manualAdd->setIcon(EnvStyle::plusIcon(Qt::white, 16));
    connect(m_manualAdd, &QPushButton::clicked, this, &EnvGroupCard::manualAdd);
    header->addWidget(m_manualAdd);
    column->addLayout(header);

    m_infoBar = expandedInfoBar(
        group.toolName() + u"环境变量将用于"_s + group.toolDesc(),
        [this] {
            m_infoVisible = false;
            m_infoBar->hide();
        },
        card);
    column->addWidget(m_infoBar);

    m_progress = new QProgressBar(card);
    m_progress->setObjectName(u"envSearchProgress"_s);
    // A range of 0 to 0 turns the bar into a busy indicator with no value.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    column->addWidget(m_progress);

    m_row = new QScrollArea(card);
    m_row->setObjectName(u"envCandidateRow"_s);
    m_row->setFixedHeight(kRowHeight);
    m_row->setFrameShape(QFrame::NoFrame);
    m_row->setWidgetResizable(true);
    // Tiles run in one line, so only the horizontal bar can appear.
    m_row->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_row->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_row->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // Created without a parent; setWidget hands it to the scroll area.
    m_rowContent = new QWidget();
    m_rowLayout = new QHBoxLayout(m_rowContent);
    m_rowLayout->setContentsMargins(0, 0, 0, 0);
    m_rowLayout->setSpacing(4);
    // The trailing stretch keeps the tiles packed at the left.
    m_rowLayout->addStretch(1);
    m_row->setWidget(m_rowContent);
    // Both are left unfilled so the card's background shows through the row.
    m_row->viewport()->setAutoFillBackground(false);
    m_rowContent->setAutoFillBackground(false);
    column->addWidget(m_row);

    connect(&m_group, &EnvToolGroup::candidatesChanged, this, &EnvGroupCard::rebuildTiles);
    connect(&m_group, &EnvToolGroup::searchingChanged, this, &EnvGroupCard::showSearching);
    // Only a tile that already exists gets the new check text; a path with no tile gets its text
    // at the next rebuild.
    connect(&m_group, &EnvToolGroup::checkChanged, this, [this](const QString& path) {
        if (EnvCandidateTile* shown = tile(path)) {
            shown->checkWidget()->setCheckText(m_group.checkText(path));
        }
    });
    connect(&m_env, &EnvParamVm::changed, this, &EnvGroupCard::refreshDefaults);
    // The first calls set the searching view and the tiles from the group's current state.
    showSearching();
    rebuildTiles();
}

QList<EnvCandidateTile*> EnvGroupCard::tiles() const
{
    return m_tiles;
}

EnvCandidateTile* EnvGroupCard::tile(const QString& path) const
{
    for (EnvCandidateTile* shown : m_tiles) {
        // A linear search by path; if two tiles had the same path, the first would be returned.
        if (shown->path() == path) {
            return shown;
        }
    }
    return nullptr;
}

void EnvGroupCard::showSearching()
{
    m_progress->setVisible(m_group.searching());
    m_row->setVisible(!m_group.searching());
}

void EnvGroupCard::rebuildTiles()
{
    // Tiles are kept per path, so a tile keeps its check view when the list only moves.
    QList<EnvCandidateTile*> next;
    // Example: candidates [a, b] becoming [b, c] keep b's tile, make one for c and delete a's
    // container.
    for (const QString& path : m_group.candidates()) {
        EnvCandidateTile* shown = tile(path);
        if (shown == nullptr) {
            shown = new EnvCandidateTile(m_group.toolName(), path, m_rowContent);
            // The tap is connected only when the tile is made, so a reused tile is never connected
            // twice.
            connect(shown, &EnvCandidateTile::tapped, this,
                    [this](const QString& tapped) { m_env.setEnv(m_group.toolName(), tapped); });
        }
        shown->checkWidget()->setCheckText(m_group.checkText(path));
        next.append(shown);
    }
    for (EnvCandidateTile* old : m_tiles) {
        if (!next.contains(old)) {
            // Every tile in m_tiles was wrapped by the loop below, so its parent is its
            // HoverContainer; it is hidden at once, and deleting it later takes the tile with it.
            old->parentWidget()->hide();
            old->parentWidget()->deleteLater();
        }
    }
    while (m_rowLayout->count() > 0) {
        // Deleting a layout item leaves its widget alive, so the kept containers can be added
        // again below.
        delete m_rowLayout->takeAt(0);
    }
    m_tiles = next;
    for (EnvCandidateTile* shown : m_tiles) {
        auto* hover = qobject_cast<HoverContainer*>(shown->parentWidget());
        if (hover == nullptr) {
            // A new tile's parent is still m_rowContent, so the cast fails and the tile gets a
            // container; a kept tile reuses the one it has.
            hover = new HoverContainer(shown, m_rowContent);
        }
        m_rowLayout->addWidget(hover);
    }
    // The stretch was removed with the other items and goes back at the end.
    m_rowLayout->addStretch(1);
    // New tiles start in the non-default look, so the defaults are applied again after every
    // rebuild.
    refreshDefaults();
}

void EnvGroupCard::refreshDefaults()
{
    for (EnvCandidateTile* shown : m_tiles) {
        const bool isDefault = m_env.judgeEnv(m_group.toolName(), shown->path());
        // Only tiles whose state changed are restyled.
        if (isDefault != shown->isDefault()) {
            shown->setDefault(isDefault);
        }
    }
}

void EnvGroupCard::manualAdd()
{
    // With no picker the path is empty and the add is skipped, as on a cancel.
    const QString path = m_pickFile ? m_pickFile(this, m_group.toolName()) : QString();
    if (path.isEmpty()) {
        return;
    }
    // The tile itself comes from the group's candidatesChanged signal, which triggers
    // rebuildTiles.
    m_group.manualAdd(path);
}

} // namespace velmora
