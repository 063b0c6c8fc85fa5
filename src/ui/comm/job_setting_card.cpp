/*
 * Shows a job's package setting as a collapsible section of label/value rows. settingLines picks
 * the fields and drops empty ones. The constructor lays out each kept row with a fixed-width label
 * and a clamped value, and hides the whole widget when the setting is null.
 */
#include "ui/comm/job_setting_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/comm/clamped_label.h"
#include "ui/comm/expander.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

using namespace Qt::StringLiterals;

const QColor kLightOrange(247, 99, 12, 26);
constexpr int kLabelWidth = 70;
constexpr int kGap = 10;
constexpr int kMargin = 16;

} // namespace

QList<QPair<QString, QString>> JobSettingCard::settingLines(const PackageSetting& setting)
{
    // Row order here is the display order. The JDK path is trimmed, so a path of only spaces is
    // dropped as empty.
    const QList<QPair<QString, QString>> all{
        {u"打包命令 :"_s, setting.selectedOrder.value_or(QString())},
        {u"更新日志 :"_s, setting.appUpdateLog.value_or(QString())},
        {u" JDK路径 :"_s, setting.jdk ? setting.jdk->envPath.trimmed() : QString()},
        {u"上传平台 :"_s,
         setting.selectedUploadPlatform ? setting.selectedUploadPlatform->name.value_or(QString()) : QString()},
        {u"合并分支 :"_s, setting.mergedList()},
        {u"APK位置 :"_s, setting.apkLocation.value_or(QString())},
    };
    QList<QPair<QString, QString>> shown;
    for (const auto& line : all) {
        if (!line.second.isEmpty()) {
            shown.append(line);
        }
    }
    return shown;
}

JobSettingCard::JobSettingCard(const PackageSettingPtr& setting, QWidget* parent) : QWidget(parent)
{
    setObjectName(u"jobSettingCard"_s);
    if (!setting) {
        setVisible(false);
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_expander = new Expander(u"查看作业配置"_s, appFont(15), kLightOrange, true, this);
    m_expander->setContentMargin(kMargin);
    auto* lines = new QWidget();
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(6);
    // 70 px unless the installed font needs more for the longest label: values stay aligned.
    const QFont labelFont = appFont(15);
    // Takes the larger of 70 and the width of "打包命令 :" plus 4, so every value starts at the same
    // x.
    const int labelWidth = std::max(kLabelWidth, QFontMetrics(labelFont).horizontalAdvance(u"打包命令 :"_s) + 4);
    for (const auto& [label, value] : settingLines(*setting)) {
        auto* line = new QHBoxLayout();
        line->setSpacing(kGap);
        auto* name = new QLabel(label, lines);
        name->setObjectName(u"settingLabel"_s);
        name->setFont(labelFont);
        name->setFixedWidth(labelWidth);
        // The update log may show 3 lines and all other values 1. The test matches the label text,
        // so it must stay equal to the label in settingLines.
        auto* shown = new ClampedLabel(value, label == u"更新日志 :"_s ? 3 : 1, lines);
        shown->setObjectName(u"settingValue"_s);
        shown->setFont(appFont(15));
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(shown, 1, Qt::AlignTop);
        linesColumn->addLayout(line);
    }
    m_expander->setContent(lines);
    column->addWidget(m_expander);
}

} // namespace velmora
