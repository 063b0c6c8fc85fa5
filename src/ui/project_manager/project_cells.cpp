/*
 * Provides the hand-painted cells of the project table: a tool button with a count badge, a status
 * cell, two row action cells, and a scrolling strip of assemble-order chips. StatueCell draws one
 * of three glyphs, or, while running, a progress ring with its percentage and a cancel button to
 * its right. It emits ringClicked on a left click on the ring, or on Space, Return or Enter while
 * it has focus. JobOperationCell picks which action buttons show from its cell type, and
 * AssembleOrdersCell rebuilds its chips when the order list changes. Most setters return early
 * when nothing shown would change.
 */
#include "ui/project_manager/project_cells.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "ui/comm/glyphs.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonSize = 30;
constexpr int kSymbolSize = 30;
// The left inset shared by the centred rows, the status symbol and the order strip.
constexpr int kCellPadding = 5;

QHBoxLayout* centredRow(QWidget* owner)
{
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(kCellPadding, 0, 0, 0);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignCenter);
    return row;
}

// Keyboard focus made visible on the hand-drawn controls.
void paintFocusRing(QWidget& widget, qreal radius)
{
    // Draws nothing without focus. Both callers paint it last, so the ring lies over their own
    // drawing.
    if (!widget.hasFocus()) {
        return;
    }
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ProjectColors::kFocus, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(widget.rect()).adjusted(1, 1, -1, -1), radius, radius);
}

} // namespace

// Replaces the alpha rather than scaling it, so an already translucent colour comes back at
// exactly `opacity`.
QColor ProjectColors::faded(const QColor& color, qreal opacity)
{
    QColor result = color;
    result.setAlphaF(opacity);
    return result;
}

ActionButton::ActionButton(ProjectGlyph glyph, const QString& toolTip, const QString& objectName, QWidget* parent)
    : QToolButton(parent)
{
    setObjectName(objectName);
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    // Icons are green at 80% opacity; StatueCell replaces its cancel button's icon right after
    // construction.
    setIcon(projectGlyphIcon(glyph, ProjectColors::faded(ProjectColors::kGreen, 0.8), 22));
    setIconSize(QSize(22, 22));
    setFixedSize(kButtonSize, kButtonSize);
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
}

void ActionButton::setBadgeCount(int count)
{
    // An unchanged count skips the repaint.
    if (count == m_badge) {
        return;
    }
    m_badge = count;
    update();
}

void ActionButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    paintFocusRing(*this, 6);
    // A count of zero or less draws no badge.
    if (m_badge <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = appFont(9, QFont::Bold);
    painter.setFont(font);
    const QString text = QString::number(m_badge);
    // The badge is 14 px high and at least 14 px wide, widening to the digits plus 6 px so longer
    // counts fit. It sits in the top-right corner, and at 14 px wide its radius of 7 makes it a
    // circle.
    const int diameter = std::max(14, painter.fontMetrics().horizontalAdvance(text) + 6);
    const QRect badge(width() - diameter, 0, diameter, 14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ProjectColors::kRed);
    painter.drawRoundedRect(badge, 7, 7);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

StatueCell::StatueCell(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"statueCell"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_cancel = new ActionButton(ProjectGlyph::Delete, u"取消作业"_s, u"cancelJobButton"_s, this);
    m_cancel->setIcon(glyphIcon(Glyph::Dismiss, ProjectColors::kRed, 22));
    m_cancel->hide();
    connect(m_cancel, &QToolButton::clicked, this, &StatueCell::cancelClicked);
    // This first call always runs in full, because its early return needs a non-empty tool tip and
    // none is set yet.
    setStatue(ProjectRecordStatue::unchecked, 0);
}

void StatueCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCancel();
}

void StatueCell::placeCancel()
{
    const QRect symbol = symbolRect();
    // Places the cancel button 8 px right of the symbol, centred on it vertically. It runs on
    // every resize and status change, so the button follows the symbol.
    m_cancel->move(symbol.right() + 8, symbol.center().y() - m_cancel->height() / 2);
}

QRect StatueCell::symbolRect() const
{
    // Centres the symbol in the width left after the padding; a 100 px wide cell gives 5 + (100 −
    // 5 − 30) / 2 = 37.
    const int left = kCellPadding + (width() - kCellPadding - kSymbolSize) / 2;
    return {left, (height() - kSymbolSize) / 2, kSymbolSize, kSymbolSize};
}

QString StatueCell::ringText() const
{
    return m_statue == ProjectRecordStatue::running ? QString::number(m_shownProgress) + u'%' : QString();
}

void StatueCell::setStatue(ProjectRecordStatue statue, double progress)
{
    // Progress is rounded to whole percent before the comparison, so 41.4 after 41.2 changes
    // nothing and returns early.
    const int shown = static_cast<int>(std::lround(progress));
    if (statue == m_statue && shown == m_shownProgress && !toolTip().isEmpty()) {
        return;
    }
    m_statue = statue;
    m_shownProgress = shown;
    m_cancel->setVisible(statue == ProjectRecordStatue::running);
    placeCancel();
    setToolTip(ProjectEntityDataSource::statueName(statue));
    setAccessibleName(toolTip());
    setCursor(statue == ProjectRecordStatue::running ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The ring is a control: reachable by keyboard while it shows.
    setFocusPolicy(statue == ProjectRecordStatue::running ? Qt::TabFocus : Qt::NoFocus);
    // Only the symbol area is repainted.
    update(symbolRect());
}

void StatueCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect symbol = symbolRect();
    switch (m_statue) {
    case ProjectRecordStatue::unchecked:
        paintProjectGlyph(painter, ProjectGlyph::NotActivated, symbol, ProjectColors::faded(ProjectColors::kRed, 0.5));
        return;
    case ProjectRecordStatue::waiting:
        paintProjectGlyph(painter, ProjectGlyph::Waiting, symbol, ProjectColors::kDarkestYellow);
        return;
    case ProjectRecordStatue::checked:
        paintProjectGlyph(painter, ProjectGlyph::Activated, symbol, ProjectColors::kGreen);
        return;
    case ProjectRecordStatue::running:
        break;
    }
    // While running, draws a faint full track, then an arc from twelve o'clock that runs clockwise
    // because the span is negative. Qt arcs count sixteenths of a degree, so 25% gives −(25 × 360
    // × 16 / 100) = −1440, a quarter turn.
    const QRectF ring = QRectF(symbol).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(ProjectColors::faded(ProjectColors::kBlue, 0.2), 4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ProjectColors::kBlue, 4, Qt::SolidLine, Qt::FlatCap));
    const int span = -static_cast<int>(std::lround(std::clamp(m_shownProgress, 0, 100) * 360 * 16 / 100.0));
    painter.drawArc(ring, 90 * 16, span);
    painter.setFont(appFont(8, QFont::Black));
    painter.setPen(Qt::black);
    painter.drawText(symbol, Qt::AlignCenter, ringText());
    // While running, focus shows as a circle just outside the symbol instead of paintFocusRing's
    // rounded rectangle.
    if (hasFocus()) {
        painter.setPen(QPen(ProjectColors::kFocus, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(symbol).adjusted(-2, -2, 2, 2));
    }
}

void StatueCell::keyPressEvent(QKeyEvent* event)
{
    // The keys act only while running; every other key, and these keys in other states, go to
    // QWidget.
    const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (press && m_statue == ProjectRecordStatue::running) {
        Q_EMIT ringClicked();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void StatueCell::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so the focus circle appears; focusOutEvent below does the same to remove it.
    update();
}

void StatueCell::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void StatueCell::mouseReleaseEvent(QMouseEvent* event)
{
    // Only a left release inside the symbol while running counts; any other release goes to
    // QWidget.
    if (event->button() == Qt::LeftButton && m_statue == ProjectRecordStatue::running &&
        symbolRect().contains(event->position().toPoint())) {
        Q_EMIT ringClicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

JobOperationCell::JobOperationCell(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"jobOperationCell"_s);
    m_row = centredRow(this);
    m_activate = new ActionButton(ProjectGlyph::Activate, u"马上激活"_s, u"activateButton"_s, this);
    m_reset = new ActionButton(ProjectGlyph::Reset, u"重置激活状态"_s, u"resetButton"_s, this);
    m_package = new ActionButton(ProjectGlyph::Package, u"开始打包"_s, u"packageButton"_s, this);
    m_history = new ActionButton(ProjectGlyph::History, u"查看作业历史"_s, u"historyButton"_s, this);
    for (QWidget* button : {static_cast<QWidget*>(m_activate), static_cast<QWidget*>(m_reset),
                            static_cast<QWidget*>(m_package), static_cast<QWidget*>(m_history)}) {
        m_row->addWidget(button);
    }
    connect(m_activate, &QToolButton::clicked, this, &JobOperationCell::activateClicked);
    connect(m_reset, &QToolButton::clicked, this, &JobOperationCell::resetClicked);
    connect(m_package, &QToolButton::clicked, this, &JobOperationCell::packageClicked);
    connect(m_history, &QToolButton::clicked, this, &JobOperationCell::historyClicked);
    rebuild();
}

// Visibility is rebuilt only when the type changes. The activate tool tip is replaced only for
// goPreCheck with non-empty text, so other calls keep the last one. The badge is passed on every
// call, and ActionButton skips unchanged counts.
void JobOperationCell::setCell(CellType type, const QString& activateToolTip, int unreadCount)
{
    if (type != m_type) {
        m_type = type;
        rebuild();
    }
    if (type == CellType::goPreCheck && !activateToolTip.isEmpty() && m_activate->toolTip() != activateToolTip) {
        m_activate->setToolTip(activateToolTip);
        m_activate->setAccessibleName(activateToolTip);
    }
    m_history->setBadgeCount(unreadCount);
}

void JobOperationCell::rebuild()
{
    // goPackageAction shows reset and package and hides activate; every other type shows only
    // activate. History is never hidden here.
    const bool activated = m_type == CellType::goPackageAction;
    m_activate->setVisible(!activated);
    m_reset->setVisible(activated);
    m_package->setVisible(activated);
}

RecordActionCell::RecordActionCell(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"recordActionCell"_s);
    QHBoxLayout* row = centredRow(this);
    auto* edit = new ActionButton(ProjectGlyph::Edit, u"重新编辑"_s, u"editButton"_s, this);
    auto* remove = new ActionButton(ProjectGlyph::Delete, u"删除此记录"_s, u"deleteButton"_s, this);
    row->addWidget(edit);
    row->addWidget(remove);
    connect(edit, &QToolButton::clicked, this, &RecordActionCell::editClicked);
    connect(remove, &QToolButton::clicked, this, &RecordActionCell::deleteClicked);
}

OrderChip::OrderChip(const QString& order, QWidget* parent) : QToolButton(parent), m_order(order)
{
    setObjectName(u"orderChip"_s);
    // The button shows the label, while the raw order stays in the tool tip and in m_order.
    const QString label = ProjectEntityDataSource::assembleOrderLabel(order);
    setText(label);
    setToolTip(order);
    setAccessibleName(label);
    setFont(withVisibleWeight(appFont(14)));
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes entering and leaving the chip repaint it, which the underMouse colour in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
}

QSize OrderChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text width plus 12 and line height plus 6 leave 6 px and 3 px of room on each side.
    return {metrics.horizontalAdvance(text()) + 12, metrics.height() + 6};
}

void OrderChip::paintEvent(QPaintEvent*)
{
    // Drawn by hand: a style sheet per chip costs more than the table can spend on a page turn.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(underMouse() ? QColor(0x81, 0xD4, 0xFA) : ProjectColors::kLightBlue);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    painter.setPen(QColor(0x1A, 0x1A, 0x1A));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    // The painter is ended before paintFocusRing opens its own painter on the same widget.
    painter.end();
    paintFocusRing(*this, 4);
}

AssembleOrdersCell::AssembleOrdersCell(QWidget* parent) : QScrollArea(parent)
{
    setObjectName(u"assembleOrdersCell"_s);
    // Its chips take the focus, not the strip.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The strip follows the viewport, and the 6 px horizontal bar appears only when the chips need
    // more width than the viewport has.
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setFixedHeight(6);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_strip = new QWidget(this);
    m_strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(kCellPadding, 0, 0, 0);
    m_row->setSpacing(5);
    m_row->setAlignment(Qt::AlignCenter);
    setWidget(m_strip);
    m_strip->setAutoFillBackground(false);
}

void AssembleOrdersCell::setOrders(const QStringList& orders)
{
    // Skips the rebuild when the list is equal and whether chips exist matches whether orders
    // exist. An equal non-empty list with no chips, or chips left over an empty list, still
    // rebuilds.
    if (orders == m_orders && !chips().isEmpty() == !orders.isEmpty()) {
        return;
    }
    m_orders = orders;
    // Old chips are deleted at once, which also removes them from the layout, before the new ones
    // are added in list order.
    for (OrderChip* chip : chips()) {
        delete chip;
    }
    for (const QString& order : orders) {
        auto* chip = new OrderChip(order, m_strip);
        // Every chip feeds the same chipClicked signal, which carries no order.
        connect(chip, &QToolButton::clicked, this, &AssembleOrdersCell::chipClicked);
        m_row->addWidget(chip);
    }
}

QList<OrderChip*> AssembleOrdersCell::chips() const
{
    // Only the strip's direct children count as chips.
    return m_strip->findChildren<OrderChip*>(Qt::FindDirectChildrenOnly);
}

} // namespace velmora
