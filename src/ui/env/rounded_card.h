#pragma once

#include <QColor>
#include <QFrame>

namespace velmora {

// A frame that paints its own rounded background and border, so a border thinner than a pixel
// (the folder cards' 0.5 px) and a translucent background look the same on every style.
class RoundedCard : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundedCard)

public:
    explicit RoundedCard(QWidget* parent = nullptr) : QFrame(parent) {}

    QColor background() const { return m_background; }
    QColor borderColor() const { return m_borderColor; }
    void setBackground(const QColor& color);
    void setBorder(const QColor& color, qreal width);
    void setRadius(qreal radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_background = Qt::transparent;
    QColor m_borderColor = Qt::transparent;
    qreal m_borderWidth = 0;
    qreal m_radius = 5;
};

} // namespace velmora
