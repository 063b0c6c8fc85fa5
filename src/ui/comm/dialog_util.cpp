/*
 * Builds the app's frameless modal dialog and its self-placing info bars. CustomDialog stacks a
 * padded body (title row, then a text in a scroll area or a caller's view) over an optional grey
 * action bar. The action bar's height is measured before the text is sized, so a long text scrolls
 * within the fixed 700 px cap. confirm applies judgePop before onConfirm, and Escape is swallowed.
 * InfoBar is a child frame of a page that re-centres at the page's bottom on each resize and
 * deletes itself on close or timeout.
 */
#include "ui/comm/dialog_util.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "ui/comm/glyphs.h"
#include "ui/comm/network_state_widget.h"
#include "ui/frame/app_models.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

// This cap is the dialog's maximum height and also the budget from which the text's scroll room is
// subtracted.
constexpr int kMaxDialogHeight = 700;
constexpr int kBodyMargin = 24;
constexpr int kInfoBarMargin = 20;

QString filledButtonCss(const QColor& accent)
{
    // Hover uses the accent with its value scaled by 1.12, and pressed uses it divided by 1.15.
    return QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px;"
                          " padding: 7px 18px; }"
                          "QPushButton:hover { background: %2; }"
                          "QPushButton:pressed { background: %3; }")
        .arg(accent.name(), accent.lighter(112).name(), accent.darker(115).name());
}

QString plainButtonCss()
{
    return QStringLiteral("QPushButton { background: white; color: black; border: 1px solid #d6d6d6;"
                          " border-radius: 5px; padding: 7px 18px; }"
                          "QPushButton:hover { background: #f6f6f6; }"
                          "QPushButton:pressed { background: #ededed; }");
}

QColor accentFor(const QWidget* widget)
{
    // Uses the theme accent when app models can be found from the widget, otherwise the system
    // accent.
    if (AppModels* models = AppModels::from(widget)) {
        return models->appTheme().accent().normal;
    }
    return systemAccentColor(loadSystemAccentColor()).normal;
}

} // namespace

CustomDialog::CustomDialog(QWidget* parent, const QString& title, const DialogContent& content,
                           CustomDialogOptions options)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_options(std::move(options))
{
    setObjectName(QStringLiteral("customDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);

    // The width is at least 240, so a maxWidth of 100 still gives a 240 px dialog.
    const int width = std::max(240, m_options.maxWidth);
    setFixedWidth(width);
    setMaximumHeight(kMaxDialogHeight);

    auto* column = new QVBoxLayout(this);
    // The 1 px margins keep children off the outline that paintEvent draws on the dialog's edge.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);

    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(kBodyMargin, 20, kBodyMargin, 20);
    bodyColumn->setSpacing(14);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    auto* titleLabel = new QLabel(title, body);
    titleLabel->setObjectName(QStringLiteral("dialogTitle"));
    titleLabel->setFont(appFont(20));
    titleRow->addWidget(titleLabel, 1);
    if (m_options.showLumbra) {
        // The badges appear only when app models are reachable from the parent; otherwise the
        // title row holds just the title.
        if (AppModels* models = AppModels::from(parent)) {
            titleRow->addWidget(new NetworkStateWidget(models->envParamModel(), body), 0, Qt::AlignRight);
        }
    }
    bodyColumn->addLayout(titleRow);

    int actionHeight = 0;
    QWidget* actions = nullptr;
    if (m_options.showActions) {
        actions = new QWidget(this);
        actions->setObjectName(QStringLiteral("dialogActions"));
        // Without auto-fill the grey Window colour set on the palette below would not be painted.
        actions->setAutoFillBackground(true);
        QPalette palette = actions->palette();
        palette.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
        actions->setPalette(palette);
        auto* actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(kBodyMargin, 18, kBodyMargin, 18);
        actionRow->setSpacing(8);
        m_confirm = new QPushButton(m_options.confirmText, actions);
        m_confirm->setObjectName(QStringLiteral("dialogConfirm"));
        m_confirm->setFont(appFont(15));
        m_confirm->setStyleSheet(filledButtonCss(accentFor(parent)));
        // As the default button, confirm is pressed by Enter.
        m_confirm->setDefault(true);
        connect(m_confirm, &QPushButton::clicked, this, &CustomDialog::confirm);
        actionRow->addWidget(m_confirm, 1);
        if (m_options.showCancel) {
            m_cancel = new QPushButton(QStringLiteral("取消"), actions);
            m_cancel->setObjectName(QStringLiteral("dialogCancel"));
            m_cancel->setFont(appFont(15, QFont::Normal));
            m_cancel->setStyleSheet(plainButtonCss());
            connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
            actionRow->addWidget(m_cancel, 1);
        }
        // Measured now because the text's scroll height below subtracts it.
        actionHeight = actions->sizeHint().height();
    }

    if (const auto* text = std::get_if<QString>(&content)) {
        auto* label = new QLabel(*text);
        label->setObjectName(QStringLiteral("dialogText"));
        label->setFont(appFont(18));
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        auto* scroll = new QScrollArea(body);
        scroll->setObjectName(QStringLiteral("dialogScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(label);
        scroll->viewport()->setAutoFillBackground(false);
        label->setAutoFillBackground(false);
        // Fit short texts exactly; longer ones scroll inside the dialog's 700 px.
        const int textWidth = width - 2 * kBodyMargin - 2 - scroll->verticalScrollBar()->sizeHint().width();
        // The room is 700 minus 2 for the outline, 40 for the body's top and bottom margins, 14
        // for the title gap, the title's height and the action bar. For example, a 30 px title and
        // a 70 px bar leave 544.
        const int room = kMaxDialogHeight - 2 - 40 - 14 - titleLabel->sizeHint().height() - actionHeight;
        // There are 4 px of slack, so a 60 px text gets 64. Anything taller than the room scrolls.
        scroll->setFixedHeight(std::min(label->heightForWidth(textWidth) + 4, room));
        bodyColumn->addWidget(scroll, 1);
    } else if (QWidget* view = std::get<QWidget*>(content)) {
        view->setParent(body);
        bodyColumn->addWidget(view, 1);
    }

    column->addWidget(body, 1);
    if (actions != nullptr) {
        column->addWidget(actions);
    }
}

void CustomDialog::confirm()
{
    // The hook may still be needed after the dialog has started closing.
    const std::function<void()> onConfirm = m_options.onConfirm;
    // When judgePop returns false the dialog stays open, but onConfirm below still runs.
    if (!m_options.judgePop || m_options.judgePop()) {
        accept();
    }
    if (onConfirm) {
        onConfirm();
    }
}

void CustomDialog::keyPressEvent(QKeyEvent* event)
{
    // Only the dialog's own buttons or content close it.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CustomDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The outline rectangle is shrunk by one pixel, so its right and bottom edges fall inside the
    // widget.
    painter.fillRect(rect(), Qt::white);
    painter.setPen(QColor(0xCF, 0xCF, 0xCF));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {

// The colours and icon that distinguish one severity's bar.
struct SeverityLook
{
    QColor background;
    QColor iconColor;
    Glyph icon;
};

SeverityLook lookFor(InfoSeverity severity)
{
    switch (severity) {
    case InfoSeverity::Info:
        return {QColor(0xF4, 0xF4, 0xF4), QColor(0x00, 0x5F, 0xB8), Glyph::Info};
    case InfoSeverity::Warning:
        return {QColor(0xFF, 0xF4, 0xCE), QColor(0x9D, 0x5D, 0x00), Glyph::Warning};
    case InfoSeverity::Error:
        return {QColor(0xFD, 0xE7, 0xE9), QColor(0xC4, 0x2B, 0x1C), Glyph::Error};
    case InfoSeverity::Success:
        break;
    }
    // Success falls through to this return, so every path, including a value outside the enum,
    // yields a look.
    return {QColor(0xDF, 0xF6, 0xDD), QColor(0x0F, 0x7B, 0x0F), Glyph::Success};
}

// The info bar; it keeps itself at the bottom centre of its page.
class InfoBar final : public QFrame
{
public:
    // As a child of page, the bar is drawn over the page's contents instead of in its own window.
    InfoBar(const QString& content, QWidget* page, const InfoOptions& options) : QFrame(page)
    {
        setObjectName(QStringLiteral("infoBar"));
        const SeverityLook look = lookFor(options.severity);
        setStyleSheet(QStringLiteral("QFrame#infoBar { background: %1; border: 1px solid %2; border-radius: 6px; }")
                          .arg(look.background.name(), look.background.darker(110).name()));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 10, 8, 10);
        row->setSpacing(10);
        auto* icon = new QLabel(this);
        icon->setPixmap(glyphPixmap(look.icon, look.iconColor, 20));
        auto* title = new QLabel(options.title, this);
        title->setObjectName(QStringLiteral("infoBarTitle"));
        title->setFont(appFont(15));
        auto* text = new QLabel(content, this);
        text->setObjectName(QStringLiteral("infoBarContent"));
        text->setFont(appFont(15, QFont::Normal));
        text->setWordWrap(true);
        auto* close = new QPushButton(this);
        close->setObjectName(QStringLiteral("infoBarClose"));
        close->setIcon(glyphIcon(Glyph::Dismiss, Qt::black, 20));
        close->setFixedSize(30, 30);
        close->setFlat(true);
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QPushButton::clicked, this, &QObject::deleteLater);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(title, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        row->addWidget(close, 0, Qt::AlignTop);
        // Watching the page lets the bar follow its size through resizes.
        page->installEventFilter(this);
        // The timer is bound to the bar, so it dies with a bar closed earlier by its cross.
        QTimer::singleShot(options.duration, this, &QObject::deleteLater);
        place();
        show();
        // raise keeps it above siblings created before it.
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            place();
        }
        return QFrame::eventFilter(watched, event);
    }

private:
    void place()
    {
        const QWidget* page = parentWidget();
        // The width is at least 360 or the bar's own hint, but never more than the page minus 20
        // px each side. For example, a 300 px page gives 260.
        const int width = std::min(page->width() - 2 * kInfoBarMargin, std::max(360, sizeHint().width()));
        // heightForWidth returns a non-positive value when the layout has no width-dependent
        // height, so the size hint is used instead.
        const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
        // Centred horizontally, with its bottom 20 px above the page's bottom.
        setGeometry((page->width() - width) / 2, page->height() - height - kInfoBarMargin, width, height);
    }
};

} // namespace

CustomDialog* DialogUtil::showCustomDialog(QWidget* page, const QString& title, const DialogContent& content,
                                           CustomDialogOptions options)
{
    auto* dialog = new CustomDialog(page, title, content, std::move(options));
    // open() shows the dialog window-modally and returns without waiting, unlike exec().
    dialog->open();
    return dialog;
}

QWidget* DialogUtil::showInfo(const QString& content, QWidget* page, InfoOptions options)
{
    // The bar is owned by page, and the caller may hold the pointer only until the bar deletes
    // itself.
    return new InfoBar(content, page, options);
}

} // namespace velmora
