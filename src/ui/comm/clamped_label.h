#pragma once

#include <QWidget>

namespace velmora {

// A text wrapped at the widget's width and cut after `maxLines` lines, the last shown line ending
// in an ellipsis when text remains. Hovering shows the whole text in a tooltip.
class ClampedLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClampedLabel)

public:
    ClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setTextColor(const QColor& color);
    // The lines as they are drawn at the current width.
    QStringList shownLines() const;
    bool isCut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The lines of the text at `width`, at most maxLines; `cut` tells whether text was left over.
    QStringList layoutLines(int width, bool* cut) const;

    QString m_text;
    int m_maxLines;
    QColor m_color;
};

} // namespace velmora
