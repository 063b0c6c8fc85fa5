#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include "models/env/env_folder_actions.h"
#include "ui/env/env_card.h"
#include "ui/env/env_folder_card.h"

class QComboBox;
class QPushButton;
class QScrollArea;

namespace velmora {

class AppTheme;
class EnvParamVm;
class EnvTextRow;
class EnvToolGroup;

// The page of route "/env": the four tool cards, the workspace and Android SDK folders, the stage
// limits, the upload credentials and the service addresses. It keeps no settings of its own: it reads
// them from the store and writes them through the settings model, which it observes. Right after its
// first display it fills the model's text boxes (EnvParamVm::init) and starts the four install
// searches. Made once, then kept by the frame.
class EnvPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvPage)

public:
    EnvPage(EnvParamVm& env, AppTheme& theme, QWidget* parent = nullptr);
    ~EnvPage() override;

    // The tool card of "java", "git", "adb" or "flutter", or null.
    EnvGroupCard* card(const QString& toolName) const;
    QList<EnvGroupCard*> cards() const { return m_cards; }
    EnvFolderCard* workspaceCard() const { return m_workspace; }
    EnvFolderCard* androidSdkCard() const { return m_androidSdk; }
    QComboBox* maxPeriodBox() const { return m_maxPeriod; }
    QComboBox* maxRetryBox() const { return m_maxRetry; }
    // The text row of a label ("_api_key", "end point ", "secret key", "pgyApiHost", …), or null.
    EnvTextRow* textRow(const QString& label) const;
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* randomAButton() const { return m_randomA; }
    QPushButton* openEnvButton() const { return m_openEnv; }
    QScrollArea* scrollArea() const { return m_scroll; }

    // The pickers of the "更换路径" and "手动添加" buttons (tests put stand-ins here).
    void setFolderPicker(const EnvFolderCard::FolderPicker& picker);
    void setFilePicker(const EnvGroupCard::FilePicker& picker);

    // The pick actions of the two folder cards.
    void _workspaceChoose(const QString& path);
    void _androidSdkChoose(const QString& path);
    // Shows an info bar over the page.
    void showMyInfo(const QString& content, const QString& title, NoticeSeverity severity = NoticeSeverity::Success);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* titleRow(const QString& title, QList<QPushButton*> buttons, int titleSize);
    QWidget* stageTaskCard();
    QWidget* settingsCard(const QString& objectName, const QString& title, const QList<EnvTextRow*>& rows);
    void refresh();
    ShowNotice noticeShower();

    EnvParamVm& m_env;
    AppTheme& m_theme;
    QList<EnvToolGroup*> m_groups;
    QList<EnvGroupCard*> m_cards;
    EnvFolderCard* m_workspace = nullptr;
    EnvFolderCard* m_androidSdk = nullptr;
    QComboBox* m_maxPeriod = nullptr;
    QComboBox* m_maxRetry = nullptr;
    QList<QPair<QString, EnvTextRow*>> m_rows;
    QPushButton* m_clear = nullptr;
    QPushButton* m_randomA = nullptr;
    QPushButton* m_openEnv = nullptr;
    QScrollArea* m_scroll = nullptr;
    bool m_shownOnce = false;
};

} // namespace velmora
