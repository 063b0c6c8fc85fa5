/*
 * Builds one label-and-box row and keeps its box and a TextHolder in step. Text the user types
 * goes to the holder, and holder changes come back into the box; each holder change re-runs the
 * address check that colours the border. The check is a free function keyed by the row's Check
 * value, and refreshCheck rewrites the style sheet only when the outcome differs from the last one
 * applied.
 */
#include "ui/env/env_text_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "core/url_check_util.h"
#include "models/env/text_holder.h"
#include "services/service_hosts.h"
#include "ui/comm/tool_tip_icon.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

// Returns whether `text` passes the row's check; None accepts everything, and HttpsUrl defers
// entirely to isHttpsUrl.
bool accepted(EnvTextRow::Check check, const QString& text)
{
    switch (check) {
    case EnvTextRow::Check::None:
        return true;
    case EnvTextRow::Check::HttpsUrl:
        return isHttpsUrl(text);
    case EnvTextRow::Check::ServiceHost: {
        // A blank service host is accepted, so the row shows no error when the field is left
        // empty.
        if (text.trimmed().isEmpty()) {
            return true;
        }
        // Addresses such as http://127.0.0.1:8080 are fine here, unlike for the storage endpoint.
        const QUrl url(ServiceHosts::baseAddress(text), QUrl::StrictMode);
        return url.isValid() && (url.scheme() == u"http"_s || url.scheme() == u"https"_s) && !url.host().isEmpty() &&
               url.userInfo().isEmpty() && !text.trimmed().contains(u' ');
    }
    }
    // Reached only for a value outside the enumerators, which is then accepted.
    return true;
}

} // namespace

EnvTextRow::EnvTextRow(const QString& label, TextHolder& holder, const QString& help, const QColor& accent, Check check,
                       bool masked, QWidget* parent)
    : QWidget(parent), m_holder(holder), m_edit(new QLineEdit(this)), m_check(check)
{
    // The refreshCheck style sheet targets the box by the "envTextBox" object name.
    setObjectName(u"envTextRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* labelArea = new QWidget(this);
    // A fixed width lines up the boxes of all rows, whatever each label's length.
    labelArea->setFixedWidth(150);
    auto* labelRow = new QHBoxLayout(labelArea);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(0);
    auto* text = new QLabel(label, labelArea);
    text->setObjectName(u"envTextLabel"_s);
    text->setFont(withVisibleWeight(appFont(19)));
    labelRow->addWidget(text);
    m_help = toolTipIcon(accent, help, labelArea);
    labelRow->addWidget(m_help);
    labelRow->addStretch(1);
    row->addWidget(labelArea);
    row->addSpacing(12);

    m_edit->setObjectName(u"envTextBox"_s);
    m_edit->setFont(withVisibleWeight(appFont(19)));
    m_edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_edit->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    // Fills the box before the connections exist; setText never emits textEdited, so this does not
    // write back to the holder.
    m_edit->setText(holder.text());
    row->addWidget(m_edit, 1);

    // Listens to textEdited rather than textChanged, so text set by code (including from the
    // holder) is not echoed back into the holder.
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& typed) { m_holder.setText(typed); });
    connect(&m_holder, &TextHolder::textChanged, this, [this](const QString& value) {
        // Skips setText when the value came from this box's own typing, which keeps the cursor
        // where the user left it.
        if (m_edit->text() != value) {
            m_edit->setText(value);
        }
        refreshCheck();
    });
    // First styling: m_styled is still false, so the style sheet is applied even when the text
    // passes.
    refreshCheck();
}

void EnvTextRow::refreshCheck()
{
    const bool error = !accepted(m_check, m_edit->text());
    // Re-applies the style sheet only when the error state flips, since each setStyleSheet
    // re-polishes the widget.
    if (m_styled && error == m_error) {
        return;
    }
    m_styled = true;
    m_error = error;
    // The border is red (the same value as kRedBorder) while the text is refused, and white
    // otherwise.
    m_edit->setStyleSheet(u"QLineEdit#envTextBox { background: transparent; border: 1px solid %1; "
                          "border-radius: 4px; padding: 4px 8px; }"_s.arg(error ? u"#e81123"_s : u"white"_s));
}

} // namespace velmora
