#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace velmora {

class AppTheme;
class ElidedLabel;
class EnvCheckWidget;
class EnvParamVm;
class EnvToolGroup;
class ExpandedInfoBar;
class HoverContainer;
class RoundedCard;

// One install of a tool on its card: the path over its version check, and the state icon. Green
// when it is the tool's default, blue otherwise. A tap asks for it to become the default.
class EnvCandidateTile final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvCandidateTile)

public:
    static constexpr QRgb kOtherBackground = 0x260078D4;   // blue, alpha 38
    static constexpr QRgb kDefaultBackground = 0x33107C10; // green, alpha 51
    static constexpr QRgb kDefaultBorder = 0x66107C10;     // green, alpha 102

    EnvCandidateTile(const QString& toolName, const QString& path, QWidget* parent = nullptr);

    const QString& path() const { return m_path; }
    EnvCheckWidget* checkWidget() const { return m_check; }
    RoundedCard* card() const { return m_card; }
    bool isDefault() const { return m_isDefault; }
    void setDefault(bool isDefault);

Q_SIGNALS:
    void tapped(const QString& path);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_path;
    RoundedCard* m_card;
    ElidedLabel* m_pathLabel;
    EnvCheckWidget* m_check;
    QLabel* m_stateIcon;
    bool m_isDefault = false;
};

// The card of one tool on the environment page (`toolName`, `toolDesc`, `downloadUrl` from its
// EnvToolGroup): header with the download icon and "手动添加", the closable info panel, and the
// installs in a horizontally scrolling row (an indeterminate bar while the search has not answered).
// It observes the group (list, search, checks) and the settings model (which install is the
// default).
class EnvGroupCard final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvGroupCard)

public:
    // Asks the user for one file; empty when cancelled.
    using FilePicker = std::function<QString(QWidget* parent, const QString& toolName)>;

    EnvGroupCard(EnvToolGroup& group, EnvParamVm& env, AppTheme& theme, QWidget* parent = nullptr);

    EnvToolGroup& group() const { return m_group; }
    // The tiles in list order.
    QList<EnvCandidateTile*> tiles() const;
    EnvCandidateTile* tile(const QString& path) const;
    bool infoVisible() const { return m_infoVisible; }
    ExpandedInfoBar* infoBar() const { return m_infoBar; }
    QPushButton* manualAddButton() const { return m_manualAdd; }
    QToolButton* downloadButton() const { return m_download; }
    QProgressBar* progressBar() const { return m_progress; }
    QScrollArea* candidateRow() const { return m_row; }

    void setFilePicker(FilePicker picker) { m_pickFile = std::move(picker); }
    // "手动添加": the picker, then the group's manual add.
    void manualAdd();
    // Re-marks the default install.
    void refreshDefaults();

private:
    void rebuildTiles();
    void showSearching();

    EnvToolGroup& m_group;
    EnvParamVm& m_env;
    bool m_infoVisible = true;
    ExpandedInfoBar* m_infoBar = nullptr;
    QPushButton* m_manualAdd = nullptr;
    QToolButton* m_download = nullptr;
    QProgressBar* m_progress = nullptr;
    QScrollArea* m_row = nullptr;
    QWidget* m_rowContent = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QList<EnvCandidateTile*> m_tiles;
    FilePicker m_pickFile;
};

} // namespace velmora
