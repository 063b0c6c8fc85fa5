#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QTimer;

namespace velmora {

// A turning progress ring; it turns only while it is visible.
class ProgressRing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProgressRing)

public:
    explicit ProgressRing(QWidget* parent = nullptr);
    bool isTurning() const;
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_angle = 0;
};

// The version text of one install, 400 × 100: the whole text in an area that scrolls vertically, or a
// turning ring while there is no text yet.
class EnvCheckWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnvCheckWidget)

public:
    EnvCheckWidget(QString toolName, QString checkPath, QWidget* parent = nullptr);

    const QString& checkPath() const { return m_checkPath; }
    QString checkText() const { return m_checkText; }
    void setCheckText(const QString& text);
    // Whether the ring is what shows (no text yet).
    bool showsSpinner() const;

private:
    QString m_toolName;
    QString m_checkPath;
    QString m_checkText;
    QStackedLayout* m_stack;
    ProgressRing* m_ring;
    QScrollArea* m_scroll;
    QLabel* m_text;
};

} // namespace velmora
