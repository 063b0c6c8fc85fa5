#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include "models/project/project_entity_data_source.h"
#include "ui/project_manager/project_glyphs.h"

class QHBoxLayout;

namespace velmora {

// Colours of the project table and its page.
namespace ProjectColors {
inline const QColor kDarkGreen = QColor(0x00, 0x64, 0x00);
inline const QColor kGreen = QColor(0x4C, 0xAF, 0x50);
inline const QColor kRed = QColor(0xF4, 0x43, 0x36);
inline const QColor kBlue = QColor(0x21, 0x96, 0xF3);
inline const QColor kDarkestYellow = QColor(0xB2, 0x8A, 0x00);
inline const QColor kLightBlue = QColor(0xB3, 0xE5, 0xFC);
inline const QColor kTeal = QColor(0x00, 0x96, 0x88);
inline const QColor kFocus = QColor(0x00, 0x78, 0xD4);
// `color` at `opacity` (0..1).
QColor faded(const QColor& color, qreal opacity);
} // namespace ProjectColors

// A 30 px icon button in green at 80 % opacity with a tooltip and, when its count is above 0, a red
// round badge with the count at its upper right corner.
class ActionButton final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActionButton)

public:
    ActionButton(ProjectGlyph glyph, const QString& toolTip, const QString& objectName, QWidget* parent = nullptr);

    int badgeCount() const { return m_badge; }
    void setBadgeCount(int count);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_badge = 0;
};

// The state symbol: an icon per state with the state's name as tooltip, or for the running project a
// blue progress ring with the rounded progress in its middle; clicking the ring emits ringClicked.
// Beside the ring, "取消作业" emits cancelClicked.
class StatueCell final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatueCell)

public:
    explicit StatueCell(QWidget* parent = nullptr);

    void setStatue(ProjectRecordStatue statue, double progress);
    ProjectRecordStatue statue() const { return m_statue; }
    // "42%" while running, else empty.
    QString ringText() const;
    // The rect of the 30 px symbol inside the cell.
    QRect symbolRect() const;
    ActionButton* cancelButton() const { return m_cancel; }

Q_SIGNALS:
    void ringClicked();
    void cancelClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void placeCancel();

    ProjectRecordStatue m_statue = ProjectRecordStatue::unchecked;
    int m_shownProgress = 0;
    ActionButton* m_cancel = nullptr;
};

// The job buttons of a row: activate and history before the activation, reset, package and history
// after it. The history button carries the unread badge.
class JobOperationCell final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobOperationCell)

public:
    explicit JobOperationCell(QWidget* parent = nullptr);

    // `activateToolTip` is the cell's text ("马上激活") for goPreCheck.
    void setCell(CellType type, const QString& activateToolTip, int unreadCount);
    CellType cellType() const { return m_type; }
    ActionButton* historyButton() const { return m_history; }

Q_SIGNALS:
    void activateClicked();
    void resetClicked();
    void packageClicked();
    void historyClicked();

private:
    void rebuild();

    CellType m_type = CellType::goPreCheck;
    QHBoxLayout* m_row = nullptr;
    ActionButton* m_activate = nullptr;
    ActionButton* m_reset = nullptr;
    ActionButton* m_package = nullptr;
    ActionButton* m_history = nullptr;
};

// The edit and delete buttons of a row.
class RecordActionCell final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordActionCell)

public:
    explicit RecordActionCell(QWidget* parent = nullptr);

Q_SIGNALS:
    void editClicked();
    void deleteClicked();
};

// One small card with a task name shown without "assemble"; clickable.
class OrderChip final : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderChip)

public:
    OrderChip(const QString& order, QWidget* parent = nullptr);
    QString order() const { return m_order; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_order;
};

// The assemble tasks of a row as a strip of chips scrolling sideways; a click on any chip emits
// chipClicked (the page opens "可用变体" with all of them).
class AssembleOrdersCell final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AssembleOrdersCell)

public:
    explicit AssembleOrdersCell(QWidget* parent = nullptr);

    void setOrders(const QStringList& orders);
    const QStringList& orders() const { return m_orders; }
    QList<OrderChip*> chips() const;

Q_SIGNALS:
    void chipClicked();

private:
    QStringList m_orders;
    QWidget* m_strip = nullptr;
    QHBoxLayout* m_row = nullptr;
};

} // namespace velmora
