/*
 * Builds the pager row and keeps its buttons in step with m_page and m_pageCount. No button
 * changes the page itself: each one only emits pageRequested with a target. The page shown changes
 * only through setPaging, which clamps its input and redraws the numbers through rebuildNumbers.
 * The five number buttons are made once and reused. Each carries its target in a dynamic "page"
 * property, and its highlight in a "current" property that the style sheet matches.
 */
#include "ui/project_manager/page_selector.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "ui/project_manager/project_cells.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

namespace {

constexpr int kButtonSize = 50;

QPushButton* pagerButton(const QString& text, const QString& toolTip, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setFont(withVisibleWeight(appFont(16)));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString pagerCss()
{
    // One style for every pager button. The [current="true"] rule fills the current page's number
    // with the teal cell colour.
    return u"QPushButton { background: transparent; border: none; border-radius: 6px; color: #1a1a1a; }"
           u"QPushButton:hover { background: rgba(0, 0, 0, 0.06); }"
           u"QPushButton:disabled { color: #a0a0a0; }"
           u"QPushButton:focus { border: 2px solid #0078D4; }"
           u"QPushButton[current=\"true\"] { background: %1; color: white; }"_s.arg(ProjectColors::kTeal.name());
}

} // namespace

PageSelector::PageSelector(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"pageSelector"_s);
    setStyleSheet(pagerCss());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addStretch(1);
    m_first = pagerButton(u"«"_s, u"第一页"_s, u"firstPage"_s, this);
    m_previous = pagerButton(u"‹"_s, u"上一页"_s, u"previousPage"_s, this);
    row->addWidget(m_first);
    row->addWidget(m_previous);
    // The number buttons start blank; rebuildNumbers gives them their pages, text and tool tips.
    for (int i = 0; i < kVisiblePages; ++i) {
        auto* number = pagerButton(QString(), QString(), u"pageNumber"_s, this);
        connect(number, &QPushButton::clicked, this,
                [this, number] { Q_EMIT pageRequested(number->property("page").toInt()); });
        m_numbers.append(number);
        row->addWidget(number);
    }
    m_next = pagerButton(u"›"_s, u"下一页"_s, u"nextPage"_s, this);
    m_last = pagerButton(u"»"_s, u"最后一页"_s, u"lastPage"_s, this);
    row->addWidget(m_next);
    row->addWidget(m_last);
    row->addSpacing(16);
    m_rows = new QComboBox(this);
    m_rows->setObjectName(u"rowsPerPage"_s);
    m_rows->setToolTip(u"每页行数"_s);
    m_rows->setAccessibleName(u"每页行数"_s);
    m_rows->setFont(appFont(15));
    m_rows->setMinimumHeight(36);
    for (const int rows : {10, 15, 20}) {
        m_rows->addItem(QString::number(rows), rows);
    }
    row->addWidget(m_rows);
    row->addStretch(1);

    connect(m_first, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(0); });
    // Previous and next are clamped to the page range, so a request never goes below 0 or past the
    // last page.
    connect(m_previous, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(std::max(0, m_page - 1)); });
    connect(m_next, &QPushButton::clicked, this,
            [this] { Q_EMIT pageRequested(std::min(m_pageCount - 1, m_page + 1)); });
    connect(m_last, &QPushButton::clicked, this, [this] { Q_EMIT pageRequested(m_pageCount - 1); });
    // activated fires only on a user's choice, so setPaging's setCurrentIndex does not send
    // rowsPerPageChanged back out.
    connect(m_rows, &QComboBox::activated, this,
            [this](int index) { Q_EMIT rowsPerPageChanged(m_rows->itemData(index).toInt()); });
    rebuildNumbers();
}

int PageSelector::rowsPerPage() const
{
    return m_rows->currentData().toInt();
}

void PageSelector::setPaging(int page, int pageCount, int rowsPerPage)
{
    // A page count below 1 counts as one page, and the page is clamped into range; setPaging(9, 4,
    // 15) shows index 3.
    m_pageCount = std::max(1, pageCount);
    m_page = std::clamp(page, 0, m_pageCount - 1);
    // A rows value not among 10, 15 and 20 finds no item and leaves the chooser unchanged.
    const int rowsIndex = m_rows->findData(rowsPerPage);
    if (rowsIndex >= 0 && rowsIndex != m_rows->currentIndex()) {
        m_rows->setCurrentIndex(rowsIndex);
    }
    rebuildNumbers();
}

QList<QPushButton*> PageSelector::numberButtons() const
{
    QList<QPushButton*> shown;
    for (QPushButton* button : m_numbers) {
        if (!button->isHidden()) {
            shown.append(button);
        }
    }
    return shown;
}

void PageSelector::rebuildNumbers()
{
    // A window of five pages that keeps the current one in the middle where it can.
    const int shown = std::min(kVisiblePages, m_pageCount);
    // Starts two pages before the current one, clamped so the window neither starts before page 0
    // nor runs past the end. With 12 pages and index 10: 10 − 2 = 8, clamped to 12 − 5 = 7,
    // showing 8 to 12. With 3 pages, shown is 3 and first is 0.
    const int first = std::clamp(m_page - kVisiblePages / 2, 0, m_pageCount - shown);
    for (int i = 0; i < kVisiblePages; ++i) {
        QPushButton* button = m_numbers.at(i);
        const int page = first + i;
        // Buttons past the page count are hidden, though they still get a page and text.
        button->setVisible(i < shown);
        button->setProperty("page", page);
        button->setText(QString::number(page + 1));
        button->setToolTip(u"第 %1 页"_s.arg(page + 1));
        button->setAccessibleName(button->toolTip());
        const bool current = page == m_page;
        // Acts only when the flag flips. Unpolish and polish make the style sheet match the new
        // property, and unchanged buttons are not restyled.
        if (button->property("current").toBool() != current) {
            button->setProperty("current", current);
            button->style()->unpolish(button);
            button->style()->polish(button);
        }
    }
    // On the first page, first and previous are disabled; on the last page, next and last are.
    // With a single page, all four are disabled.
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page < m_pageCount - 1);
    m_last->setEnabled(m_page < m_pageCount - 1);
}

} // namespace velmora
