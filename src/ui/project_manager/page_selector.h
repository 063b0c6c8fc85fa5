#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QPushButton;

namespace velmora {

// The pager under the project table: first and previous page, five page numbers around the current
// one, next and last page (buttons 50 × 50), and the rows per page (10, 15 or 20). Pages count from 0
// inside, from 1 on the buttons.
class PageSelector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageSelector)

public:
    static constexpr int kVisiblePages = 5;

    explicit PageSelector(QWidget* parent = nullptr);

    void setPaging(int page, int pageCount, int rowsPerPage);
    int page() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int rowsPerPage() const;
    // The number buttons shown now, in order.
    QList<QPushButton*> numberButtons() const;
    QPushButton* firstButton() const { return m_first; }
    QPushButton* previousButton() const { return m_previous; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* lastButton() const { return m_last; }
    QComboBox* rowsChooser() const { return m_rows; }

Q_SIGNALS:
    void pageRequested(int page);
    void rowsPerPageChanged(int rows);

private:
    void rebuildNumbers();

    int m_page = 0;
    int m_pageCount = 1;
    QPushButton* m_first = nullptr;
    QPushButton* m_previous = nullptr;
    QList<QPushButton*> m_numbers;
    QPushButton* m_next = nullptr;
    QPushButton* m_last = nullptr;
    QComboBox* m_rows = nullptr;
};

} // namespace velmora
