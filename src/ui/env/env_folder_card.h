#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace velmora {

class AppTheme;
class ElidedLabel;
class EnvParamVm;
class RoundedCard;

// A folder setting of the environment page (the workspace, the Android SDK): its title with
// "更换路径", the description, and the current value; pale red with the guide text of the setting
// (when it has one) while it is unset.
class EnvFolderCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvFolderCard)

public:
    // Asks the user for a folder; empty when cancelled.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& title)>;

    EnvFolderCard(const QString& title, const QString& description, QString settingName,
                  std::function<QString()> currentValue, std::function<void(const QString&)> pick, EnvParamVm& env,
                  AppTheme& theme, QWidget* parent = nullptr);

    const QString& settingName() const { return m_settingName; }
    RoundedCard* body() const { return m_body; }
    QPushButton* changeButton() const { return m_change; }
    // The value line (hidden while unset) and the guide line (shown only while unset with a guide).
    ElidedLabel* valueLabel() const { return m_value; }
    QLabel* guideLabel() const { return m_guide; }

    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }
    // Re-reads the setting.
    void refresh();

private:
    QString m_title;
    QString m_settingName;
    std::function<QString()> m_currentValue;
    std::function<void(const QString&)> m_pick;
    EnvParamVm& m_env;
    AppTheme& m_theme;
    RoundedCard* m_body;
    QPushButton* m_change;
    ElidedLabel* m_value;
    QLabel* m_guide;
    FolderPicker m_pickFolder;
};

} // namespace velmora
