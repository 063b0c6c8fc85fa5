#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;

namespace velmora {

class TextHolder;

// A text row of the environment page: a 150 px label area with the label and a help icon, then a
// single-line box that takes the remaining width, bound both ways to a model's text holder (typing is
// stored by the model as it happens). With an address check the box's border is red while the text
// is not accepted; the text is stored all the same.
class EnvTextRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvTextRow)

public:
    enum class Check
    {
        None,
        // An http or https address; the empty text is refused too.
        HttpsUrl,
        // A service host: empty (the default server), a host name or an http(s) base address (an IP
        // address and a port allowed).
        ServiceHost,
    };
    static constexpr QRgb kRedBorder = 0xFFE81123;

    EnvTextRow(const QString& label, TextHolder& holder, const QString& help, const QColor& accent,
               Check check = Check::None, bool masked = false, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    QWidget* helpIcon() const { return m_help; }
    // Whether the border shows the text as refused.
    bool showsError() const { return m_error; }
    // Re-evaluates the address check of the current text.
    void refreshCheck();

private:
    TextHolder& m_holder;
    QLineEdit* m_edit;
    QWidget* m_help;
    Check m_check;
    bool m_error = false;
    bool m_styled = false;
};

} // namespace velmora
