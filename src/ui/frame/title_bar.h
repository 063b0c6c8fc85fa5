#pragma once

#include <QLabel>
#include <QPoint>
#include <QWidget>

namespace velmora {

class EnvParamVm;
class WindowButtons;

// A label that moves the window when dragged and maximises or restores it on a double click. Text
// wider than the label is shortened in the middle, so both ends of a long path stay readable.
class DragArea final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DragArea)

public:
    explicit DragArea(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Set while moving by hand, where the window system cannot move the window itself.
    bool m_dragging = false;
    QPoint m_grabOffset;
};

// The frame's title bar, 50 high: the workspace title centred in a drag area, the network badges,
// 8 px of space and the caption buttons.
class TitleBar final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TitleBar)

public:
    TitleBar(EnvParamVm& env, QWidget* parent = nullptr);

    void setWorkspace(const QString& root);
    QString workspaceText() const;
    WindowButtons* windowButtons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DragArea* m_workspace;
    WindowButtons* m_buttons;
};

} // namespace velmora
