/*
 * Builds the card for one stored job history entry and carries its few live behaviours. The
 * constructor stacks a fixed-height header and a body below it. The body holds the address, branch
 * and time, an optional failure reason, the settings and build info, the lazily filled stage list
 * and an optional button row. The constructor then floats the result stamp above all of these.
 * resizeEvent keeps the stamp in the top-right corner, and paintEvent draws the grey rounded
 * background with a darker header band. The static helpers turn jobResult into a MyAppInfo and
 * pull an APK path out of a failure text; enterEvent marks the entry read.
 */
#include "ui/comm/history_card.h"

#include <QDateTime>
#include <QEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/text_util.h"
#include "models/device/device_install.h"
#include "models/workshop/build_failure.h"
#include "models/workshop/log_export.h"
#include "store/project_record/project_record_operator.h"
#include "ui/comm/app_info_card.h"
#include "ui/comm/device_install_button.h"
#include "ui/comm/expander.h"
#include "ui/comm/job_setting_card.h"
#include "ui/comm/stage_log_panel.h"
#include "ui/comm/text_on_arc.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

using namespace Qt::StringLiterals;

// Used both for the header's fixed height and for the band paintEvent fills, so the two stay the
// same height.
constexpr int kHeaderHeight = 50;
constexpr int kBodyMargin = 12;
constexpr int kStampInset = 20;
constexpr int kCorner = 8;
const QColor kHeaderGrey(0xE1, 0xE1, 0xE1);
const QColor kBodyGrey(0xF3, 0xF3, 0xF3);
const QColor kTeal(0x00, 0x80, 0x80);
const QColor kBlue = QColor::fromRgba(0xFF0078D4);
// These stage header tints have alpha 26 of 255, about 10 % opacity.
const QColor kLightGreen(16, 124, 16, 26);
const QColor kLightRed(232, 17, 35, 26);
const QColor kDarkestGreen(0x05, 0x3D, 0x05);
const QColor kDarkestRed(0x6E, 0x0B, 0x14);

// Starts from appFont, replaces its family list with appFontFamilies, and passes the result
// through withVisibleWeight.
QFont kaiFont(int size, QFont::Weight weight = QFont::DemiBold)
{
    QFont font = appFont(size, weight);
    font.setFamilies(appFontFamilies());
    return withVisibleWeight(font);
}

// "label :   value": the label black, the value in the table's teal.
QWidget* bodyLine(const QString& label, const QString& value, const QString& objectName, QWidget* parent)
{
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* name = new QLabel(label + u" :   "_s, line);
    name->setFont(kaiFont(18));
    name->setStyleSheet(u"color: black;"_s);
    // The value label carries objectName so callers can find it again, as the failure reason does.
    // Stretch 1 lets it take the rest of the row and wrap there. Both labels are top-aligned, so
    // the name stays on the first line.
    auto* shown = new QLabel(value, line);
    shown->setObjectName(objectName);
    shown->setFont(kaiFont(19, QFont::Bold));
    shown->setStyleSheet(u"color: %1;"_s.arg(kTeal.name()));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(true);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(shown, 1, Qt::AlignTop);
    return line;
}

QLabel* logLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Set before the text, so log output containing '<' or '&' is shown literally and never parsed
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(kaiFont(15));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setStyleSheet(u"QLabel { color: black; selection-background-color: rgba(16, 124, 16, 90);"
                         " selection-color: black; }"_s);
    return label;
}

} // namespace

MyAppInfo HistoryCard::appInfoOf(const JobHistoryEntity& entry)
{
    // A missing jobResult, or one that does not parse, falls through to the code below. errMessage
    // then copies jobResult, so it stays empty when jobResult was absent.
    if (entry.jobResult) {
        if (Result<MyAppInfo> info = MyAppInfo::fromJsonString(*entry.jobResult)) {
            return *info;
        }
    }
    MyAppInfo info;
    info.errMessage = entry.jobResult;
    return info;
}

bool HistoryCard::_needFastUpload(const MyAppInfo& info)
{
    // Only the presence of both brackets is checked, not their order: "a]b[c" passes here and is
    // rejected later by getApkPath.
    return info.errMessage && info.errMessage->contains(u'[') && info.errMessage->contains(u']');
}

std::optional<QString> HistoryCard::getApkPath(const MyAppInfo& info)
{
    if (!_needFastUpload(info)) {
        return std::nullopt;
    }
    const QString& text = *info.errMessage;
    const qsizetype open = text.indexOf(u'[');
    // The close bracket is searched for only after the open one. For "a]b[c", open is 3 and no "]"
    // follows, so the result is empty.
    const qsizetype close = text.indexOf(u']', open + 1);
    if (close < 0) {
        return std::nullopt;
    }
    // For "失败 [/tmp/a.apk] x", open is 3 and close is 14, which gives "/tmp/a.apk". "[]" gives an
    // empty path. The file test runs at call time, so a deleted APK yields nothing.
    const QString path = text.mid(open + 1, close - open - 1);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    return path;
}

QString HistoryCard::stampText(const JobHistoryEntity& entry)
{
    // An absent or empty jobType both give "执行". An absent success counts as failure, so the stamp
    // then says "失败".
    const QString kind = entry.jobType.value_or(QString()).isEmpty() ? u"执行"_s : *entry.jobType;
    return kind + (entry.success.value_or(false) ? u"成功"_s : u"失败"_s);
}

HistoryCard::HistoryCard(ProjectRecordEntityPtr record, JobHistoryEntityPtr entry, bool showProjectName,
                         QWidget* parent)
    : QWidget(parent), m_record(std::move(record)), m_entry(std::move(entry)), m_info(appInfoOf(*m_entry))
{
    setObjectName(u"historyCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(showProjectName));

    auto* body = new QWidget(this);
    body->setObjectName(u"historyBody"_s);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(kBodyMargin, kBodyMargin, kBodyMargin, kBodyMargin);
    bodyColumn->setSpacing(8);
    bodyColumn->addWidget(bodyLine(u"git地址"_s, m_entry->gitUrl, u"historyGitUrl"_s, body));
    bodyColumn->addWidget(bodyLine(u"分支名"_s, m_entry->branch, u"historyBranch"_s, body));
    // An absent build time becomes 0, which is the epoch shown in local time.
    const QString built =
        QDateTime::fromMSecsSinceEpoch(m_entry->buildTime.value_or(0)).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    bodyColumn->addWidget(bodyLine(u"构建时间"_s, built, u"historyBuildTime"_s, body));
    // Why a job failed comes before its settings and the long failure text.
    if (const std::optional<QString> reason = jobFailureReason(*m_entry)) {
        QWidget* line = bodyLine(u"失败原因"_s, *reason, u"historyFailureReason"_s, body);
        // The value label is found by the objectName that bodyLine gave it.
        auto* shown = line->findChild<QLabel*>(u"historyFailureReason"_s);
        shown->setTextFormat(Qt::PlainText);
        // A long class name in the reason must not widen the whole card; the full text stays in the
        // error details.
        shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        bodyColumn->addWidget(line);
    }
    m_setting = new JobSettingCard(m_entry->jobSetting, body);
    bodyColumn->addWidget(m_setting);
    m_appInfo = new AppInfoCard(m_info, false, body);
    bodyColumn->addWidget(m_appInfo);
    if (QWidget* stages = buildStageList()) {
        bodyColumn->addWidget(stages);
    }
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addStretch(1);
    // The install button needs a stored record; without one, only the fast-upload button can
    // appear.
    if (const std::optional<QString> built = m_record ? DeviceInstall::builtApk(*m_record, *m_entry) : std::nullopt) {
        m_install = new DeviceInstallButton(*built, body);
        buttons->addWidget(m_install);
    }
    if (const std::optional<QString> apk = getApkPath(m_info)) {
        auto* button = new QPushButton(u"快速上传"_s, body);
        button->setObjectName(u"fastUploadButton"_s);
        button->setFont(appFont(15));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(u"QPushButton { background: #0078d4; color: white; border: none; border-radius: 5px;"
                              " padding: 7px 18px; } QPushButton:hover { background: #1a86d9; }"
                              " QPushButton:pressed { background: #006cbe; }"_s);
        // The path is copied into the lambda, so the signal carries the APK found when the card
        // was built, even if the file is gone by the time of the click.
        connect(button, &QPushButton::clicked, this,
                [this, path = *apk] { Q_EMIT fastUploadRequested(m_record, path); });
        buttons->addWidget(button);
        m_fastUpload = button;
    }
    // The stretch is the layout's first item, so a count above 1 means a button was added.
    // Otherwise the unused layout, never attached to a parent, is deleted here.
    if (buttons->count() > 1) {
        bodyColumn->addLayout(buttons);
    } else {
        delete buttons;
    }
    column->addWidget(body);

    const bool success = m_entry->success.value_or(false);
    ArcStyle style;
    style.text = stampText(*m_entry);
    style.textColor = success ? kDarkestGreen : kDarkestRed;
    style.arcColor = style.textColor;
    // The stamp is not in a layout; resizeEvent places it. raise keeps it above the body, and it
    // ignores the mouse so clicks reach the buttons under it.
    m_stamp = new TextOnArcWidget(style, this);
    m_stamp->setObjectName(u"historyStamp"_s);
    m_stamp->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stamp->raise();
}

QWidget* HistoryCard::buildHeader(bool showProjectName)
{
    auto* header = new QWidget(this);
    header->setObjectName(u"historyHeader"_s);
    header->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kBodyMargin, 0, kBodyMargin, 0);
    row->setSpacing(10);
    // Read state is taken once, here; marking the entry read later does not remove the badge.
    if (!m_entry->isRead()) {
        auto* badge = new QLabel(u"NEW"_s, header);
        badge->setObjectName(u"newBadge"_s);
        badge->setFont(appFont(16));
        badge->setStyleSheet(u"QLabel { color: white; background: #e81123; border-radius: 9px; padding: 1px 8px; }"_s);
        row->addWidget(badge, 0, Qt::AlignVCenter);
    }
    if (showProjectName) {
        auto* name = new QLabel(m_entry->projectName, header);
        name->setObjectName(u"historyProjectName"_s);
        name->setFont(appFont(25));
        name->setStyleSheet(u"color: black;"_s);
        row->addWidget(name, 0, Qt::AlignVCenter);
    }
    // The stretch keeps the badge and name on the left.
    row->addStretch(1);
    return header;
}

QWidget* HistoryCard::buildStageList()
{
    // Returns null for an absent or empty list, so the constructor adds nothing and stageList()
    // stays null.
    if (!m_entry->stageRecordList || m_entry->stageRecordList->isEmpty()) {
        return nullptr;
    }
    const bool failed = !m_entry->success.value_or(false);
    m_stages = new Expander(u"阶段日志详情"_s, kaiFont(15), QColor(0, 0, 0, 10), failed, this);
    m_stages->setObjectName(u"stageList"_s);
    auto* list = new QWidget();
    auto* listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(6);
    for (const StageRecordEntityPtr& stage : *m_entry->stageRecordList) {
        // Null entries in the list are skipped and get no row.
        if (!stage) {
            continue;
        }
        const bool ok = stage->success.value_or(false);
        auto* item = new Expander(ok ? kLightGreen : kLightRed, false, list);
        item->setObjectName(u"stageExpander"_s);
        auto* name = new QLabel(stage->stageName.value_or(QString()) + u"     "_s, item->header());
        name->setObjectName(u"stageName"_s);
        name->setFont(kaiFont(16));
        name->setStyleSheet(u"color: black; background: transparent;"_s);
        // An absent cost time is shown as formatSeconds(0).
        auto* cost = new QLabel(formatSeconds(stage->costTime.value_or(0)), item->header());
        cost->setObjectName(u"stageCost"_s);
        cost->setFont(kaiFont(16));
        cost->setStyleSheet(u"color: %1; background: transparent;"_s.arg(kBlue.name()));
        item->headerRow()->addWidget(name);
        item->headerRow()->addWidget(cost);
        item->headerRow()->addStretch(1);

        // The log view is made when the stage is first opened: a card holds many stages, most never read.
        auto* card = new QFrame();
        card->setObjectName(u"stageLogCard"_s);
        card->setStyleSheet(u"QFrame#stageLogCard { background: white; border-radius: 6px; }"_s);
        auto* cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 10, 12, 10);
        cardColumn->setSpacing(10);
        item->setContent(card);
        // The StageLogPanel check makes this run only once. Without it, a second expand, or the
        // immediate call below followed by the signal, would add a second panel and log.
        const auto fill = [this, card, cardColumn, stage] {
            if (card->findChild<StageLogPanel*>()) {
                return;
            }
            // The job-log callback captures a copy of the entry pointer, not this.
            const JobHistoryEntityPtr entry = m_entry;
            auto* panel = new StageLogPanel(
                stageLogText(*stage), stage->stageName.value_or(QString()), [entry] { return jobLogText(*entry); },
                card);
            cardColumn->addWidget(panel);
            cardColumn->addWidget(logLabel(stage->fullLog.value_or(QString()), u"stageFullLog"_s, card));
        };
        // An item that is already open at construction is filled now, because expandedChanged will
        // not report that state.
        if (item->isExpanded()) {
            fill();
        }
        // The connection's context is card, so the connection ends when the card widget is
        // destroyed.
        connect(item, &Expander::expandedChanged, card, [fill](bool expanded) {
            if (expanded) {
                fill();
            }
        });
        listColumn->addWidget(item);
    }
    m_stages->setContent(list);
    return m_stages;
}

void HistoryCard::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // This runs every time the pointer enters, not only the first time; the header is not rebuilt.
    ProjectRecordOperator::setReadV2(m_entry);
}

void HistoryCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // For a card 800 wide and a stamp 120 wide, the stamp goes to x = 800 − 20 − 120 = 660, y =
    // 20. Raising it again keeps it above any children shown since.
    m_stamp->move(width() - kStampInset - m_stamp->width(), kStampInset);
    m_stamp->raise();
}

void HistoryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The whole card is filled first. The header band is then clipped to the same rounded path, so
    // its top corners follow the card's radius of 8. save and restore drop the clip afterwards.
    card.addRoundedRect(QRectF(rect()), kCorner, kCorner);
    painter.fillPath(card, kBodyGrey);
    painter.save();
    painter.setClipPath(card);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), kHeaderGrey);
    painter.restore();
}

} // namespace velmora
