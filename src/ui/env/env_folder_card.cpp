/*
 * Builds the card of one folder setting and keeps it in step with the settings model. The change
 * button runs the folder picker, a directory dialog unless replaced, and hands a non-empty result
 * to the pick callback; the card never writes the setting itself. refresh asks the model whether
 * the setting is empty, then either shows the value from the currentValue callback on the normal
 * background, or hides it and shows the setting's guide text on the error background. The
 * constructor calls refresh once; later calls come from the owner.
 */
#include "ui/env/env_folder_card.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/env/env_param_vm.h"
#include "ui/comm/elided_label.h"
#include "ui/env/env_style.h"
#include "ui/env/expanded_info_bar.h"
#include "ui/env/rounded_card.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

EnvFolderCard::EnvFolderCard(const QString& title, const QString& description, QString settingName,
                             std::function<QString()> currentValue, std::function<void(const QString&)> pick,
                             EnvParamVm& env, AppTheme& theme, QWidget* parent)
    : QWidget(parent), m_title(title), m_settingName(std::move(settingName)), m_currentValue(std::move(currentValue)),
      m_pick(std::move(pick)), m_env(env), m_theme(theme), m_body(new RoundedCard(this)),
      m_change(EnvStyle::filledButton(u"更换路径"_s, 18, theme.accent().normal, m_body)),
      m_value(new ElidedLabel(QString(), m_body)), m_guide(new QLabel(m_body)),
      m_pickFolder(
          [](QWidget* parent, const QString& caption) { return QFileDialog::getExistingDirectory(parent, caption); })
{
    // The setting name makes the object name unique per card, for example envFolderCard_android.
    setObjectName(u"envFolderCard_"_s + m_settingName);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 10);
    outer->addWidget(m_body);
    m_body->setRadius(6);
    m_body->setBorder(QColor::fromRgba(0xFFD2D0CE), 0.5);

    auto* column = new QVBoxLayout(m_body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    auto* header = new QHBoxLayout();
    auto* heading = new QLabel(title, m_body);
    heading->setObjectName(u"envFolderTitle"_s);
    heading->setFont(withVisibleWeight(appFont(30)));
    header->addWidget(heading);
    header->addStretch(1);
    m_change->setObjectName(u"envChangePath"_s);
    m_change->setIcon(EnvStyle::folderIcon(Qt::white, 28));
    m_change->setIconSize(QSize(28, 28));
    connect(m_change, &QPushButton::clicked, this, [this] {
        // A missing picker is treated like a cancel, so m_pick only ever receives a non-empty
        // path.
        const QString path = m_pickFolder ? m_pickFolder(this, m_title) : QString();
        if (!path.isEmpty()) {
            m_pick(path);
        }
    });
    header->addWidget(m_change);
    column->addLayout(header);
    column->addSpacing(15);
    column->addWidget(expandedInfoBar(description, {}, m_body));
    column->addSpacing(15);

    m_value->setObjectName(u"envFolderValue"_s);
    m_value->setFont(withVisibleWeight(appFont(29)));
    column->addWidget(m_value);
    column->addSpacing(5);
    m_guide->setObjectName(u"envFolderGuide"_s);
    m_guide->setFont(appFont(20));
    m_guide->setWordWrap(true);
    m_guide->setStyleSheet(u"color: #e81123;"_s);
    column->addWidget(m_guide);
    column->addSpacing(5);
    column->addStretch(1);
    // Sets the first background, value and guide; without it the card would show an empty value on
    // the normal background until the owner refreshes.
    refresh();
}

void EnvFolderCard::refresh()
{
    const bool unset = m_env.isEnvEmpty(m_settingName);
    m_body->setBackground(unset ? m_theme.errorBgColor() : m_theme.bgColor());
    // The value callback is called only while the setting is set, so it never has to cope with an
    // unset setting.
    const QString value = unset ? QString() : m_currentValue();
    m_value->setText(value);
    m_value->setToolTip(value);
    m_value->setVisible(!unset);
    // A setting without an entry in the guide map yields an empty string, so the guide line stays
    // hidden and only the red background marks it unset.
    const QString guide = unset ? m_env.envGuideMap().value(m_settingName) : QString();
    m_guide->setText(guide);
    m_guide->setVisible(!guide.isEmpty());
}

} // namespace velmora
