#pragma once

#include <QList>
#include <QWidget>
#include <functional>

#include "store/records/env_check_result_entity.h"
#include "store/records/upload_platform.h"

class QLabel;
class QPushButton;
class QRadioButton;

namespace velmora {

class TextHolder;

// Controls the project dialogs share. Object names (for tests and style): "jdkRadio",
// "platformRadio", "dialogErrorText", "dialogOk", "dialogCancel", "projectFieldBox".

// "JavaHome" with a red "*", then one radio button per JDK entry (labelled with its envName, cut with
// an ellipsis), on for the entry whose envPath equals the current choice's. Turning a button on makes
// its entry the choice.
class JdkChoice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JdkChoice)

public:
    JdkChoice(const QList<EnvCheckResultEntityPtr>& entries, EnvCheckResultEntityPtr current,
              QWidget* parent = nullptr);

    EnvCheckResultEntityPtr choice() const { return m_choice; }
    QList<QRadioButton*> buttons() const { return m_buttons; }

private:
    QList<QRadioButton*> m_buttons;
    EnvCheckResultEntityPtr m_choice;
};

// "上传方式" with a red "*", then one radio button per fixed upload platform in index order, on for
// the chosen platform's index.
class PlatformChoice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlatformChoice)

public:
    PlatformChoice(UploadPlatformPtr current, int buttonFontSize, QWidget* parent = nullptr);

    UploadPlatformPtr choice() const { return m_choice; }
    QList<QRadioButton*> buttons() const { return m_buttons; }

private:
    QList<QRadioButton*> m_buttons;
    UploadPlatformPtr m_choice;
};

// The right-aligned row that ends each dialog: the error text, a filled "确定", an outlined "取消".
class DialogButtonRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogButtonRow)

public:
    explicit DialogButtonRow(QWidget* parent = nullptr);

    void setErrorText(const QString& text);
    QString errorText() const;
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_error;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// A row of the create and edit dialogs: a 100 px label (18 semi-bold), a 20 px mark area with a red
// "*" when `must`, and a box (18 semi-bold, pale green, rounded) bound both ways to `holder`.
// maxLines 1 gives a single-line box; more a multi-line box that tall. A box that is not editable
// only shows the text.
QWidget* projectFieldRow(const QString& label, TextHolder& holder, int maxLines, bool must, bool editable,
                         QWidget* parent);

// Closes the dialog that shows `content` (accepted or rejected).
void closeHostDialog(QWidget* content, bool accepted);

} // namespace velmora
