#pragma once

#include <QColor>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace velmora {

// A section with a clickable header bar and a body that opens downwards. The header holds a chevron
// and whatever the caller puts into headerRow(); the body is the widget given to setContent(), shown
// only while the expander is open. Main thread only.
class Expander final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Expander)

public:
    // A header made of `title` in `titleFont`; `headerColor` fills the header bar.
    Expander(const QString& title, const QFont& titleFont, const QColor& headerColor, bool expanded,
             QWidget* parent = nullptr);
    // A header without a title: the caller fills headerRow().
    Expander(const QColor& headerColor, bool expanded, QWidget* parent = nullptr);

    // The header's row, right of the chevron; add labels here.
    QHBoxLayout* headerRow() const { return m_headerRow; }
    QWidget* header() const { return m_header; }
    // Takes ownership of `content`; it replaces any earlier content.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Space between the body's edge and the content.
    void setContentMargin(int margin);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void toggle() { setExpanded(!m_expanded); }

Q_SIGNALS:
    void expandedChanged(bool expanded);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QColor& headerColor);

    QWidget* m_header = nullptr;
    QHBoxLayout* m_headerRow = nullptr;
    QWidget* m_chevron = nullptr;
    QWidget* m_body = nullptr;
    QVBoxLayout* m_bodyColumn = nullptr;
    QWidget* m_content = nullptr;
    bool m_expanded;
};

} // namespace velmora
