#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace velmora {

class TextHolder;

struct InputOptions
{
    Qt::Alignment crossAxisAlignment = Qt::AlignTop;
    bool enable = true;
    // 1 gives a single-line box; any other value a multi-line box of that many visible lines.
    int maxLines = 1;
    // Marks the field as required with a red "*" (visual only).
    bool must = false;
    // Placed right after the box (a button, say); the row takes ownership.
    QWidget* suffix = nullptr;
    // Help text; a help icon follows the box when it is not empty.
    QString toolTip;
};

// A labelled text box bound both ways to `controller`: typing changes the holder, and a new holder
// text shows in the box. The row validates nothing.
class FormInputRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormInputRow)

public:
    FormInputRow(const QString& label, const QString& hint, TextHolder& controller, const InputOptions& options,
                 QWidget* parent = nullptr);

    // Exactly one of these is set, after maxLines.
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_multi; }
    // The help icon, or null when there is no help text.
    QWidget* helpIcon() const { return m_help; }

private:
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_multi = nullptr;
    QWidget* m_help = nullptr;
};

// The assemble-command chooser: a drop-down of `options` in their order showing `current` (or the
// placeholder "你必须选择一个打包命令" when there is none) and a help icon. A pick passes its
// command to `onChosen`; a pick without a value shows a toast instead.
class FormChooseRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FormChooseRow)

public:
    FormChooseRow(const QStringList& options, const std::optional<QString>& current,
                  std::function<void(const QString&)> onChosen, QWidget* parent = nullptr);

    QComboBox* comboBox() const { return m_combo; }
    QWidget* helpIcon() const { return m_help; }

private:
    void picked(int index);

    QComboBox* m_combo;
    QWidget* m_help;
    std::function<void(const QString&)> m_onChosen;
};

namespace FormInput {
inline FormInputRow* input(const QString& label, const QString& hint, TextHolder& controller,
                           const InputOptions& options = {}, QWidget* parent = nullptr)
{
    return new FormInputRow(label, hint, controller, options, parent);
}
inline FormChooseRow* choose(const QStringList& options, const std::optional<QString>& current,
                             std::function<void(const QString&)> onChosen, QWidget* parent = nullptr)
{
    return new FormChooseRow(options, current, std::move(onChosen), parent);
}
} // namespace FormInput

} // namespace velmora
