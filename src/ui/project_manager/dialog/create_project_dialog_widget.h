#pragma once

#include <QWidget>

class QLabel;

namespace velmora {

class TextHolder;

// The content of the "新建工程" dialog: name, description (up to 4 lines), git URL and branch, each
// marked required, and the error line "这不是一个正确的git地址", visible exactly while the URL is
// neither empty nor a valid git address. The branch is set to "master" when the dialog is first
// shown. The four fields belong to whoever opens the dialog; they must outlive it.
class CreateProjectDialogWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CreateProjectDialogWidget)

public:
    CreateProjectDialogWidget(TextHolder& gitUrl, TextHolder& branch, TextHolder& projectName, TextHolder& projectDesc,
                              QWidget* parent = nullptr);

    bool gitUrlValid() const { return m_gitUrlValid; }
    QLabel* errorLine() const { return m_error; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void urlChanged(const QString& url);

    TextHolder& m_branch;
    QLabel* m_error;
    bool m_gitUrlValid = true;
    bool m_shown = false;
};

// The content of the "编辑工程" dialog: name and description editable; URL (2 lines) and branch shown
// but fixed, since together they are the project's identity. No marks.
class EditProjectDialogWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditProjectDialogWidget)

public:
    EditProjectDialogWidget(TextHolder& gitUrl, TextHolder& branch, TextHolder& projectName, TextHolder& projectDesc,
                            QWidget* parent = nullptr);
};

} // namespace velmora
