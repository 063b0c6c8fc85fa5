/*
 * Paints one stage as a clickable rounded card. The fill is the stage's state colour, dimmed while
 * the pointer is over it, and up to three centred lines come from the stage's name, its running
 * timer and its cost text. The card repaints on every TimerController change and on hover enter
 * and leave, so both the counter and the hover dimming stay current. It keeps a shared pointer to
 * its stage, so the page can drop its list without invalidating the card.
 */
#include "ui/work_shop/stage_task_card.h"

#include <QPainter>
#include <QPainterPath>

#include "core/text_util.h"
#include "ui/theme/app_theme.h"

namespace velmora {

StageTaskCard::StageTaskCard(TaskStagePtr stage, QWidget* parent) : QAbstractButton(parent), m_stage(std::move(stage))
{
    setObjectName(QStringLiteral("stageTaskCard"));
    setFixedWidth(kWidth);
    setCursor(Qt::PointingHandCursor);
    // WA_Hover gives the card hover events; underMouse then decides the dimming in
    // backgroundColor.
    setAttribute(Qt::WA_Hover);
    setToolTip(m_stage->stageName);
    // qOverload<> picks the argument-less update() from QWidget's overloads, so each timer change
    // repaints the whole card.
    connect(&m_stage->timerController, &TimerController::changed, this, qOverload<>(&QWidget::update));
}

QColor StageTaskCard::backgroundColor() const
{
    QColor color = QColor::fromRgba(statueColor(m_stage->stageStatue));
    if (underMouse()) {
        // Scales the state colour's own alpha: an opaque colour (1.0) becomes 0.8, one at 0.5
        // becomes 0.4.
        color.setAlphaF(color.alphaF() * 0.8F);
    }
    return color;
}

QString StageTaskCard::counterText() const
{
    const int seconds = m_stage->timerController.seconds();
    // Below one second the line is empty, and paintEvent then leaves it out entirely.
    return seconds < 1 ? QString() : QStringLiteral("执行耗时:") + formatSeconds(seconds);
}

QString StageTaskCard::costText() const
{
    return m_stage->stageCostTime.value_or(QString());
}

QSize StageTaskCard::sizeHint() const
{
    return {kWidth, 96};
}

void StageTaskCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the antialiased edge of the rounded shape inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, backgroundColor());

    struct Line
    {
        QString text;
        QFont font;
    };
    QList<Line> lines{{nameText(), withVisibleWeight(appFont(16))}};
    if (const QString counter = counterText(); !counter.isEmpty()) {
        lines.append({counter, appFont(13, QFont::Normal)});
    }
    if (const QString cost = costText(); !cost.isEmpty()) {
        lines.append({cost, withVisibleWeight(appFont(13))});
    }
    const QRect inner = rect().adjusted(8, 6, -8, -6);
    int total = 0;
    for (const Line& line : lines) {
        // Each line counts its font's height plus a 2-pixel gap; the total centres the block
        // vertically.
        total += QFontMetrics(line.font).height() + 2;
    }
    // With a 96-high card the inner rect is 84 high; a 60-high block starts 12 below its top, and
    // max(0, …) pins an overflowing block to the top.
    int y = inner.top() + std::max(0, (inner.height() - total) / 2);
    painter.setPen(Qt::white);
    for (const Line& line : lines) {
        const QFontMetrics metrics(line.font);
        painter.setFont(line.font);
        // Elided on the right to the inner width, so a long stage name ends in an ellipsis; the
        // tooltip holds it in full.
        const QString shown = metrics.elidedText(line.text, Qt::ElideRight, inner.width());
        painter.drawText(QRect(inner.left(), y, inner.width(), metrics.height()), Qt::AlignCenter, shown);
        y += metrics.height() + 2;
    }
}

void StageTaskCard::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    update();
}

void StageTaskCard::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    update();
}

} // namespace velmora
