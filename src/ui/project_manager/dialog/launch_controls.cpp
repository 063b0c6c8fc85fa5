/*
 * Reusable pieces for the project dialogs: a required-field label; radio lists for JDK and upload
 * platform, each holding the picked entity in m_choice as radios toggle; and a row with an error
 * line, OK and Cancel. Also here are projectFieldRow, which binds a line or multi-line box both
 * ways to a TextHolder, and closeHostDialog, which accepts or rejects the QDialog around a content
 * widget.
 */
#include "ui/project_manager/dialog/launch_controls.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "models/env/text_holder.h"
#include "store/records/upload_platforms.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

using namespace Qt::StringLiterals;

constexpr int kLabelWidth = 100;
constexpr int kMarkWidth = 20;
// Room a JDK name may take before it ends in an ellipsis.
constexpr int kJdkNameWidth = 520;

// A 100 px name plus a 20 px red star, the same widths projectFieldRow uses, so the boxes line up
// across rows.
QWidget* requiredLabel(const QString& text, QWidget* parent)
{
    auto* area = new QWidget(parent);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* label = new QLabel(text, area);
    label->setFont(appFont(18));
    label->setFixedWidth(kLabelWidth);
    auto* mark = new QLabel(u"*"_s, area);
    mark->setFont(appFont(18));
    mark->setStyleSheet(u"color: #e81123;"_s);
    mark->setFixedWidth(kMarkWidth);
    row->addWidget(label);
    row->addWidget(mark);
    return area;
}

// %1 becomes the widget type in all three selectors. The readOnly selector dims the text of fixed
// fields.
QString boxCss(const char* type)
{
    return u"%1 { background: #e6f4ea; color: black; border: 1px solid #cfe8d6; border-radius: 8px;"
           " padding: 6px 10px; }"
           "%1:focus { border: 1px solid #7fc79a; }"
           "%1[readOnly=\"true\"] { color: #3a3a3a; }"_s.arg(QLatin1String(type));
}

} // namespace

JdkChoice::JdkChoice(const QList<EnvCheckResultEntityPtr>& entries, EnvCheckResultEntityPtr current, QWidget* parent)
    : QWidget(parent), m_choice(std::move(current))
{
    setObjectName(u"jdkChoice"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(0);
    row->addWidget(requiredLabel(u"JavaHome"_s, this), 0, Qt::AlignTop);
    auto* list = new QVBoxLayout();
    list->setSpacing(6);
    // The group makes the radios exclusive. toggled fires for both the button turning off and the
    // one turning on, and the lambdas act only on the one turning on.
    auto* group = new QButtonGroup(this);
    for (const EnvCheckResultEntityPtr& entry : entries) {
        auto* button = new QRadioButton(this);
        button->setObjectName(u"jdkRadio"_s);
        button->setFont(appFont(18));
        // Names wider than 520 px end in an ellipsis; the tooltip keeps the full path.
        button->setText(button->fontMetrics().elidedText(entry->envName, Qt::ElideRight, kJdkNameWidth));
        button->setToolTip(entry->envPath);
        // Matched by envPath rather than pointer, so a stored preset finds its entry in a freshly
        // built list. If nothing matches, no radio is checked and m_choice keeps the preset.
        button->setChecked(m_choice && m_choice->envPath == entry->envPath);
        group->addButton(button);
        connect(button, &QRadioButton::toggled, this, [this, entry](bool on) {
            if (on) {
                m_choice = entry;
            }
        });
        list->addWidget(button);
        m_buttons.append(button);
    }
    list->addStretch(1);
    row->addLayout(list, 1);
}

PlatformChoice::PlatformChoice(UploadPlatformPtr current, int buttonFontSize, QWidget* parent)
    : QWidget(parent), m_choice(std::move(current))
{
    setObjectName(u"platformChoice"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(16);
    row->addWidget(requiredLabel(u"上传方式"_s, this), 0, Qt::AlignVCenter);
    auto* group = new QButtonGroup(this);
    // A platform is matched by its index field against its position in uploadPlatforms(): a preset
    // with index 1 checks the second radio.
    const QList<UploadPlatformPtr>& platforms = uploadPlatforms();
    for (qsizetype i = 0; i < platforms.size(); ++i) {
        const UploadPlatformPtr& platform = platforms.at(i);
        // A platform without a name gets an empty label.
        auto* button = new QRadioButton(platform->name.value_or(QString()), this);
        button->setObjectName(u"platformRadio"_s);
        button->setFont(appFont(buttonFontSize));
        button->setChecked(m_choice && m_choice->index == i);
        group->addButton(button);
        connect(button, &QRadioButton::toggled, this, [this, platform](bool on) {
            if (on) {
                m_choice = platform;
            }
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        m_buttons.append(button);
    }
    row->addStretch(1);
}

DialogButtonRow::DialogButtonRow(QWidget* parent)
    : QWidget(parent), m_error(new QLabel(this)), m_ok(new QPushButton(u"确定"_s, this)),
      m_cancel(new QPushButton(u"取消"_s, this))
{
    setObjectName(u"dialogButtonRow"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(10);
    m_error->setObjectName(u"dialogErrorText"_s);
    m_error->setFont(appFont(16));
    m_error->setStyleSheet(u"color: #e81123;"_s);
    m_ok->setObjectName(u"dialogOk"_s);
    m_ok->setFont(appFont(15));
    m_ok->setCursor(Qt::PointingHandCursor);
    m_ok->setStyleSheet(u"QPushButton { background: #0078d4; color: white; border: none; border-radius: 5px;"
                        " padding: 7px 22px; } QPushButton:hover { background: #1a86d9; }"
                        " QPushButton:pressed { background: #006cbe; }"_s);
    m_cancel->setObjectName(u"dialogCancel"_s);
    m_cancel->setFont(appFont(15, QFont::Normal));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(u"QPushButton { background: white; color: #0078d4; border: 1px solid #0078d4;"
                            " border-radius: 5px; padding: 7px 22px; } QPushButton:hover { background: #f3f8fd; }"_s);
    // The leading stretch pushes the error text, OK and Cancel to the right edge.
    row->addStretch(1);
    row->addWidget(m_error);
    row->addWidget(m_ok);
    row->addWidget(m_cancel);
}

void DialogButtonRow::setErrorText(const QString& text)
{
    m_error->setText(text);
}

QString DialogButtonRow::errorText() const
{
    return m_error->text();
}

QWidget* projectFieldRow(const QString& label, TextHolder& holder, int maxLines, bool must, bool editable,
                         QWidget* parent)
{
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(u"projectFieldRow"_s);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 10);
    row->setSpacing(0);
    auto* name = new QLabel(label, rowWidget);
    name->setObjectName(u"projectFieldLabel"_s);
    name->setFont(appFont(18));
    name->setFixedWidth(kLabelWidth);
    row->addWidget(name, 0, Qt::AlignTop);
    if (must) {
        auto* mark = new QLabel(u"*"_s, rowWidget);
        mark->setObjectName(u"projectFieldMark"_s);
        mark->setFont(appFont(18));
        mark->setStyleSheet(u"color: #e81123;"_s);
        mark->setFixedWidth(kMarkWidth);
        row->addWidget(mark, 0, Qt::AlignTop);
    }
    const QFont font = appFont(18);
    // Exactly one line gives a QLineEdit; any other count gives a QPlainTextEdit sized to that
    // many lines.
    if (maxLines == 1) {
        auto* box = new QLineEdit(holder.text(), rowWidget);
        box->setObjectName(u"projectFieldBox"_s);
        box->setFont(font);
        box->setStyleSheet(boxCss("QLineEdit"));
        box->setReadOnly(!editable);
        box->setMinimumHeight(38);
        // textEdited fires only for user edits, not for setText, so holder updates pushed into the
        // box are not echoed back.
        QObject::connect(box, &QLineEdit::textEdited, &holder, &TextHolder::setText);
        QObject::connect(&holder, &TextHolder::textChanged, box, [box](const QString& text) {
            // Text is replaced only when it differs, which keeps the cursor in place while typing.
            if (box->text() != text) {
                box->setText(text);
            }
        });
        row->addWidget(box, 1, Qt::AlignTop);
    } else {
        auto* box = new QPlainTextEdit(holder.text(), rowWidget);
        box->setObjectName(u"projectFieldBox"_s);
        box->setFont(font);
        box->setStyleSheet(boxCss("QPlainTextEdit"));
        box->setReadOnly(!editable);
        // Height is lines times line spacing plus 20 for padding and border. With a spacing of 24
        // and 4 lines, that gives 116 px.
        box->setFixedHeight(QFontMetrics(font).lineSpacing() * maxLines + 20);
        // This signal also fires for setPlainText, so a holder change comes straight back. The
        // comparison in the reverse lambda ends that round trip.
        QObject::connect(box, &QPlainTextEdit::textChanged, &holder,
                         [box, &holder] { holder.setText(box->toPlainText()); });
        QObject::connect(&holder, &TextHolder::textChanged, box, [box](const QString& text) {
            if (box->toPlainText() != text) {
                box->setPlainText(text);
            }
        });
        row->addWidget(box, 1, Qt::AlignTop);
    }
    return rowWidget;
}

void closeHostDialog(QWidget* content, bool accepted)
{
    // Goes by the content's top-level window. Content shown outside a QDialog is left as it is.
    if (auto* dialog = qobject_cast<QDialog*>(content->window())) {
        accepted ? dialog->accept() : dialog->reject();
    }
}

} // namespace velmora
