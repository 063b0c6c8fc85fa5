#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class CacheFilesVm;
class DownloadButton;
class DownloadButtonController;
class LoadingOverlay;
class TextHolder;

// The page of "/cash_files": the repository host, the folder path and the local save folder, the
// button that lists the folder and downloads all its files at once, and one bar per file while the
// batch runs. The page keeps no state of its own: it redraws from the model, which outlives it.
class CacheFilesPage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CacheFilesPage)

public:
    // Picks a folder (starting at `current`); the empty text when the user cancelled.
    using FolderPicker = std::function<QString(QWidget* parent, const QString& current)>;
    // Opens an address with the system (a folder in the file explorer); false when it could not.
    using UrlOpener = std::function<bool(const QUrl& url)>;

    // Runs the model's init (once per model).
    explicit CacheFilesPage(CacheFilesVm& vm, QWidget* parent = nullptr);
    ~CacheFilesPage() override;

    void setFolderPicker(FolderPicker picker) { m_pickFolder = std::move(picker); }
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    QLineEdit* hostBox() const { return m_hostBox; }
    QLineEdit* pathBox() const { return m_pathBox; }
    QLineEdit* saveFolderBox() const { return m_saveFolderBox; }
    QToolButton* folderButton() const { return m_folderButton; }
    QPushButton* saveFolderLink() const { return m_saveFolderLink; }
    QPushButton* mainButton() const { return m_mainButton; }
    QScrollArea* downloadList() const { return m_list; }
    LoadingOverlay* loadingOverlay() const { return m_overlay; }
    QList<DownloadButton*> downloadButtons() const { return m_buttons; }

    // Redraws from the model now.
    void refresh();

private:
    QWidget* buildCard();
    QWidget* inputRow(QWidget* label, const QColor& helpColor, const QString& help, QLineEdit* box, TextHolder& holder,
                      QWidget* extra);
    void rebuildList();
    void startBatch();
    void chooseFolder();
    void openSaveFolder();

    CacheFilesVm& m_vm;
    FolderPicker m_pickFolder;
    UrlOpener m_openUrl;
    QLineEdit* m_hostBox = nullptr;
    QLineEdit* m_pathBox = nullptr;
    QLineEdit* m_saveFolderBox = nullptr;
    QToolButton* m_folderButton = nullptr;
    QPushButton* m_saveFolderLink = nullptr;
    QPushButton* m_mainButton = nullptr;
    QScrollArea* m_list = nullptr;
    QVBoxLayout* m_listColumn = nullptr;
    QWidget* m_filler = nullptr;
    LoadingOverlay* m_overlay = nullptr;
    QList<DownloadButton*> m_buttons;
    QList<const DownloadButtonController*> m_shownBatch;
};

} // namespace velmora
