#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace velmora {

// Wraps one view and draws a 3 px frame with corner radius 8 around it, 5 px outside it. The frame
// turns green when the pointer enters and transparent when it leaves, over 150 ms.
class HoverContainer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HoverContainer)

public:
    static constexpr QRgb kHoverColor = 0xFF107C10;
    static constexpr int kDurationMs = 150;

    // Takes ownership of `content`.
    explicit HoverContainer(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The colour the frame is drawn in now.
    QColor frameColor() const { return m_color; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animateTo(const QColor& target);

    QWidget* m_content;
    QVariantAnimation* m_animation;
    QColor m_color = QColor(0, 0, 0, 0);
};

} // namespace velmora
