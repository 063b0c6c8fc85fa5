#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace velmora {

// A modal loading layer over its parent widget: it covers the parent whole, dims it, swallows the
// pointer and keyboard input meant for what lies beneath, and shows a turning ring over a text.
// Hidden until showWith(); follows the parent's size.
class LoadingOverlay final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingOverlay)

public:
    explicit LoadingOverlay(QWidget* parent);

    void showWith(const QString& text);
    void dismiss();
    QString text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_text;
    QTimer m_spin;
    int m_angle = 0;
};

} // namespace velmora
