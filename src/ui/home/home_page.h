#pragma once

#include <QWidget>

class QTextBrowser;

namespace velmora {

// The page of route "/": a fixed Markdown text that explains what the workstation is for and what
// its modules do. No controls, no state; the text scrolls inside its own view.
class HomePage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomePage)

public:
    explicit HomePage(QWidget* parent = nullptr);

    // The Markdown source of the page.
    static QString markdown();

    QTextBrowser* view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTextBrowser* m_view;
};

} // namespace velmora
