/*
 * Builds a widget for a build-info record, choosing its form once in the constructor through
 * formFor and filling it with the matching build method. The error and variant forms place their
 * content in an Expander whose body is a scroll area of fixed height. The details form lays out
 * rows from detailLines, plus a QR view on the right when there is a download address. paintEvent
 * draws the card background only in the details form.
 */
#include "ui/comm/app_info_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include "core/text_util.h"
#include "ui/comm/cached_network_image.h"
#include "ui/comm/expander.h"
#include "ui/comm/flow_layout.h"
#include "ui/comm/qr_code_view.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

using namespace Qt::StringLiterals;

const QColor kLightRed(232, 17, 35, 26);
const QColor kLightGreen(16, 124, 16, 26);
const QColor kChipGreen(16, 124, 16, 102);
const QColor kLightBlue(0, 120, 212, 26);
const QColor kValueGrey = QColor::fromRgba(0xFF24292E);
constexpr int kErrorBodyHeight = 500;
constexpr int kVariantsBodyHeight = 471;
constexpr int kLabelWidth = 70;
constexpr int kValueWidth = 400;
constexpr int kQrSize = 150;

// Wraps content in a frameless scroll area of fixed height that scrolls only vertically.
// widgetResizable keeps the content at the viewport's width, so wrapped labels and the flow layout
// fit it. Transparent backgrounds let the section's colour show through.
QScrollArea* scrolling(QWidget* inner, int height, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    scroll->setFixedHeight(height);
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    return scroll;
}

// A variant chip: the task name on a rounded green patch.
class Chip final : public QLabel
{
public:
    // The contents margins give the text its padding inside the green patch.
    Chip(const QString& text, QWidget* parent) : QLabel(text, parent)
    {
        setObjectName(u"variantChip"_s);
        setFont(appFont(15));
        setContentsMargins(12, 5, 12, 5);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The painter lives in its own scope, so it ends before QLabel::paintEvent opens its
            // own painter on this widget.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(path, kChipGreen);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

AppInfoCard::Form AppInfoCard::formFor(const MyAppInfo& info)
{
    // The order of checks sets the priority: an error message wins even when variants are present.
    if (!empty(info.errMessage)) {
        return Form::ErrorDetails;
    }
    // A list that is present but empty falls through to the details form.
    if (info.assembleOrders && !info.assembleOrders->isEmpty()) {
        return Form::Variants;
    }
    return Form::Details;
}

QList<QPair<QString, QString>> AppInfoCard::detailLines(const MyAppInfo& info)
{
    const QList<QPair<QString, std::optional<QString>>> all{
        {u"App名称"_s, info.buildName},
        {u"App版本"_s, info.buildVersion},
        {u"编译版本"_s, info.buildVersionNo},
        {u"上传批次"_s, info.buildBuildVersion},
        {u"App包名"_s, info.buildIdentifier},
        {u"应用描述"_s, info.buildDescription},
        {u"更新日志"_s, info.buildUpdateDescription},
        {u"更新时间"_s, info.buildUpdated},
        {u"下载地址"_s, info.buildQRCodeURL},
    };
    QList<QPair<QString, QString>> shown;
    for (const auto& [label, value] : all) {
        // The order of `all` is the display order; absent or empty values and the literal "[]" are
        // skipped.
        if (!empty(value) && *value != u"[]"_s) {
            shown.append({label, *value});
        }
    }
    return shown;
}

AppInfoCard::AppInfoCard(const MyAppInfo& info, bool expanded, QWidget* parent)
    : QWidget(parent), m_info(info), m_form(formFor(info))
{
    setObjectName(u"appInfoCard"_s);
    switch (m_form) {
    case Form::ErrorDetails:
        buildErrorDetails(expanded);
        break;
    case Form::Variants:
        buildVariants(expanded);
        break;
    case Form::Details:
        buildDetails();
        break;
    }
}

void AppInfoCard::buildErrorDetails(bool expanded)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_expander = new Expander(u"查看错误详情"_s, appFont(16), kLightRed, expanded, this);
    auto* lines = new QWidget();
    auto* linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(12, 8, 12, 8);
    linesColumn->setSpacing(4);
    // formFor picks this form only when errMessage is not empty, which this dereference relies on.
    // Each line of the message becomes its own wrapped, selectable label.
    for (const QString& text : m_info.errMessage->split(u'\n')) {
        auto* line = new QLabel(text, lines);
        line->setObjectName(u"errorLine"_s);
        line->setFont(appFont(16));
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        linesColumn->addWidget(line);
    }
    // The stretch keeps a short message at the top of the 500-pixel body.
    linesColumn->addStretch(1);
    m_expander->setContent(scrolling(lines, kErrorBodyHeight, m_expander));
    column->addWidget(m_expander);
}

void AppInfoCard::buildVariants(bool expanded)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_expander = new Expander(u"可用变体"_s, appFont(16), kLightGreen, expanded, this);
    auto* chips = new QWidget();
    auto* flow = new FlowLayout(chips, 8);
    flow->setContentsMargins(12, 10, 12, 10);
    for (const QString& task : *m_info.assembleOrders) {
        // The copy is needed because remove changes the string in place; every occurrence goes,
        // e.g. "assembleRelease" becomes "Release".
        flow->addWidget(new Chip(QString(task).remove(u"assemble"_s), chips));
    }
    m_expander->setContent(scrolling(chips, kVariantsBodyHeight, m_expander));
    column->addWidget(m_expander);
}

void AppInfoCard::buildDetails()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(16);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(6);
    for (const auto& [label, value] : detailLines(m_info)) {
        auto* line = new QHBoxLayout();
        line->setSpacing(4);
        auto* name = new QLabel(label, this);
        name->setObjectName(u"detailLabel"_s);
        name->setFont(appFont(16));
        // Fixed label and value widths line up the colons and values of every row.
        name->setFixedWidth(kLabelWidth);
        name->setStyleSheet(u"color: black;"_s);
        auto* colon = new QLabel(u":"_s, this);
        colon->setFont(appFont(16));
        auto* shown = new QLabel(this);
        shown->setObjectName(u"detailValue"_s);
        shown->setFont(appFont(15));
        shown->setFixedWidth(kValueWidth);
        shown->setStyleSheet(u"color: %1;"_s.arg(kValueGrey.name()));
        shown->setWordWrap(true);
        if (label == u"下载地址"_s) {
            // Addresses have no place to wrap: show one line with the whole address on hover, and
            // let a click open it.
            const QString elided = shown->fontMetrics().elidedText(value, Qt::ElideMiddle, kValueWidth);
            // Both the link and its visible text are HTML-escaped, so characters such as & or < in
            // an address do not break the markup. The text is elided to the value width in the
            // label's 15-point font.
            shown->setText(u"<a href=\"%1\">%2</a>"_s.arg(value.toHtmlEscaped(), elided.toHtmlEscaped()));
            shown->setTextFormat(Qt::RichText);
            shown->setOpenExternalLinks(true);
            shown->setToolTip(value);
            shown->setProperty("address", value);
        } else {
            shown->setText(value);
            // Plain text shows any markup inside a value literally.
            shown->setTextFormat(Qt::PlainText);
            shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        line->addWidget(name, 0, Qt::AlignTop);
        line->addWidget(colon, 0, Qt::AlignTop);
        line->addWidget(shown, 0, Qt::AlignTop);
        line->addStretch(1);
        lines->addLayout(line);
    }
    lines->addStretch(1);
    row->addLayout(lines, 1);

    const QString address = m_info.buildQRCodeURL.value_or(QString());
    // uploadPlatform "0" takes the fetched picture; any other value draws a code from the address
    // itself.
    if (empty(m_info.errMessage) && !address.isEmpty()) {
        if (m_info.uploadPlatform == u"0"_s) {
            m_qrImage = new CachedNetworkImage(QUrl(address), kQrSize, this);
            row->addWidget(m_qrImage, 0, Qt::AlignTop);
        } else {
            m_qrCode = new QrCodeView(address, kQrSize, this);
            row->addWidget(m_qrCode, 0, Qt::AlignTop);
        }
    }
}

void AppInfoCard::paintEvent(QPaintEvent*)
{
    // The other forms draw nothing here; their Expander supplies the colour.
    if (m_form != Form::Details) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the antialiased edge inside the widget.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(card, kLightBlue);
}

} // namespace velmora
