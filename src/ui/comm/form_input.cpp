/*
 * Builds the labelled form rows. Every row shares a fixed label column with a required mark.
 * FormInputRow binds a single-line or multi-line box two-way to a TextHolder, and guards each
 * direction against echoing an unchanged text back. FormChooseRow offers a packaging-command combo
 * box and passes the user's choice to a callback, refusing an empty one with a toast. Boxes share
 * one stylesheet that uses the main panel gradient.
 */
#include "ui/comm/form_input.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>

#include "models/env/text_holder.h"
#include "models/toast/toast_util.h"
#include "ui/comm/tool_tip_icon.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/gradients.h"

namespace velmora {

namespace {

constexpr int kLabelWidth = 100;
constexpr int kMarkWidth = 20;
constexpr int kRowGap = 10;

// The mark column is always 20 px wide, blank when not required, so boxes line up across rows.
QWidget* labelArea(const QString& text, bool must, QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new QLabel(text, area);
    label->setObjectName(QStringLiteral("formLabel"));
    label->setFont(appFont(18));
    label->setFixedWidth(kLabelWidth);
    label->setWordWrap(true);
    auto* mark = new QLabel(must ? QStringLiteral("*") : QString(), area);
    mark->setObjectName(QStringLiteral("formMustMark"));
    mark->setFont(appFont(18));
    mark->setStyleSheet(QStringLiteral("color: #e81123;"));
    mark->setFixedWidth(kMarkWidth);
    row->addWidget(label);
    row->addWidget(mark);
    return area;
}

QString boxCss(const char* type)
{
    return QStringLiteral("%1 { background: %2; color: black; border: 1px solid white; border-radius: 8px;"
                          " padding: 6px 10px; }"
                          "%1:focus { border: 1px solid #7fb2e5; }"
                          "%1:disabled { color: #444444; }")
        .arg(QLatin1String(type), mainPanelGradientCss());
}

// Line height 1.5 for every block of a multi-line box.
void applyLineHeight(QPlainTextEdit& edit)
{
    QTextCursor cursor(edit.document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    // The proportional height of 150 means 1.5 times the normal line spacing.
    format.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    cursor.mergeBlockFormat(format);
}

} // namespace

FormInputRow::FormInputRow(const QString& label, const QString& hint, TextHolder& controller,
                           const InputOptions& options, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("formInputRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, kRowGap);
    row->setSpacing(0);
    const Qt::Alignment align = options.crossAxisAlignment;
    row->addWidget(labelArea(label, options.must, this), 0, align);

    const QFont boxFont = appFont(15);
    QWidget* box = nullptr;
    // Exactly one line gives a QLineEdit; any other value gives a multi-line box.
    if (options.maxLines == 1) {
        m_line = new QLineEdit(controller.text(), this);
        m_line->setPlaceholderText(hint);
        m_line->setFont(boxFont);
        m_line->setStyleSheet(boxCss("QLineEdit"));
        m_line->setEnabled(options.enable);
        m_line->setMinimumHeight(36);
        // textEdited fires only for user edits, so a programmatic setText does not write back into
        // the controller.
        connect(m_line, &QLineEdit::textEdited, &controller, &TextHolder::setText);
        connect(&controller, &TextHolder::textChanged, m_line, [line = m_line](const QString& text) {
            // The comparison stops a controller change from resetting the text, and with it the
            // cursor, when the text already matches.
            if (line->text() != text) {
                line->setText(text);
            }
        });
        box = m_line;
    } else {
        m_multi = new QPlainTextEdit(controller.text(), this);
        m_multi->setPlaceholderText(hint);
        m_multi->setFont(boxFont);
        m_multi->setStyleSheet(boxCss("QPlainTextEdit"));
        m_multi->setReadOnly(!options.enable);
        m_multi->setEnabled(options.enable);
        applyLineHeight(*m_multi);
        // At least two lines. The height is line spacing times 1.5 per line plus 18 for padding
        // and border; for example, spacing 20 and 3 lines gives 90 + 18 = 108.
        const int lines = std::max(2, options.maxLines);
        m_multi->setFixedHeight(static_cast<int>(QFontMetrics(boxFont).lineSpacing() * 1.5 * lines) + 18);
        // textChanged also fires on programmatic changes, and the loop ends because the reverse
        // handler finds the texts equal.
        connect(m_multi, &QPlainTextEdit::textChanged, &controller,
                [edit = m_multi, &controller] { controller.setText(edit->toPlainText()); });
        connect(&controller, &TextHolder::textChanged, m_multi, [edit = m_multi](const QString& text) {
            if (edit->toPlainText() != text) {
                edit->setPlainText(text);
                // setPlainText rebuilds the document's blocks, so the line height has to be
                // applied again.
                applyLineHeight(*edit);
            }
        });
        box = m_multi;
    }
    box->setObjectName(QStringLiteral("formBox"));
    row->addWidget(box, 1, align);
    if (options.suffix != nullptr) {
        // The suffix widget is reparented into the row, which then owns it.
        options.suffix->setParent(this);
        row->addSpacing(8);
        row->addWidget(options.suffix, 0, align);
    }
    if (!options.toolTip.isEmpty()) {
        m_help = toolTipIcon(kHelpBlue, options.toolTip, this);
        row->addWidget(m_help, 0, align);
    }
}

FormChooseRow::FormChooseRow(const QStringList& options, const std::optional<QString>& current,
                             std::function<void(const QString&)> onChosen, QWidget* parent)
    : QWidget(parent), m_combo(new QComboBox(this)), m_onChosen(std::move(onChosen))
{
    setObjectName(QStringLiteral("formChooseRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, kRowGap);
    row->setSpacing(0);
    row->addWidget(labelArea(QStringLiteral("打包命令"), true, this), 0, Qt::AlignVCenter);

    m_combo->setObjectName(QStringLiteral("chooseBox"));
    m_combo->setFont(appFont(16));
    m_combo->setPlaceholderText(QStringLiteral("你必须选择一个打包命令"));
    m_combo->addItems(options);
    // A current value missing from options gives index -1, so nothing is selected and the
    // placeholder shows.
    m_combo->setCurrentIndex(current ? static_cast<int>(options.indexOf(*current)) : -1);
    m_combo->setMinimumHeight(36);
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only on a user choice, not when the index is set above.
    connect(m_combo, &QComboBox::activated, this, &FormChooseRow::picked);
    row->addWidget(m_combo, 0, Qt::AlignVCenter);

    m_help = toolTipIcon(kHelpBlue, QStringLiteral("注意：如果选择的命令会打出多个apk包，会导致任务失败"), this);
    row->addWidget(m_help, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

void FormChooseRow::picked(int index)
{
    // A negative index or an empty item text both count as no choice.
    const QString command = index >= 0 ? m_combo->itemText(index) : QString();
    if (command.isEmpty()) {
        ToastUtil::showPrettyToast(QStringLiteral("你必须选择一个打包命令"));
        return;
    }
    if (m_onChosen) {
        m_onChosen(command);
    }
}

} // namespace velmora
