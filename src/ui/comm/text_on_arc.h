#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace velmora {

// The style of a result stamp. Only text and the two colours vary between stamps; the painter's
// geometry is fixed to the defaults below.
struct ArcStyle
{
    QString text;
    double radius = 60;
    double startAngle = 155;
    double textSweep = 180;
    QColor textColor;
    double fontSize = 20;
    QString fontFamily = QStringLiteral("STKAITI");
    QFont::Weight fontWeight = QFont::DemiBold;
    double textInset = 18;
    double strokeWidth = 4;
    QColor arcColor;
};

// Paints the circular seal into a 124 × 124 box: a faint disc, a ring open at the upper right, the
// characters of the text spread along an inner circle, and a five-pointed star in the middle.
// Angles are clockwise from 3 o'clock with y pointing down.
class TextOnArcPainter final
{
public:
    static constexpr double kBoxSize = 124;
    static constexpr double kRadius = 60;
    static constexpr double kTextRadius = 42;
    static constexpr double kStartAngle = 155;
    static constexpr double kSweepAngle = 180;
    static constexpr double kArcSweepAngle = 320;
    static constexpr double kStrokeWidth = 4;
    static constexpr double kFontSize = 20;

    // Where a character stands: its centre and its angle on the text circle, in degrees.
    struct Glyph
    {
        QString character;
        QPointF centre;
        double angle;
    };

    explicit TextOnArcPainter(ArcStyle style) : m_style(std::move(style)) {}

    // Characters i = 0..n-1 at 155° + i × 180° / n on the 42 px circle about the box's centre.
    static QList<Glyph> layoutText(const QString& text, const QSizeF& box = {kBoxSize, kBoxSize});
    // The star's outline: the top point, then the points k = 1..5 at k × 144°.
    static QList<QPointF> starPoints(const QSizeF& box = {kBoxSize, kBoxSize});

    void paint(QPainter& painter, const QSizeF& size) const;

private:
    ArcStyle m_style;
};

// The stamp view: 124 × 124 px painted by TextOnArcPainter.
class TextOnArcWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextOnArcWidget)

public:
    explicit TextOnArcWidget(ArcStyle style, QWidget* parent = nullptr);

    const ArcStyle& style() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArcStyle m_style;
};

} // namespace velmora
