#pragma once

#include <QAbstractButton>
#include <QList>
#include <QWidget>

#include "ui/comm/glyphs.h"
#include "ui/frame/router.h"

class QCompleter;
class QLineEdit;
class QVariantAnimation;

namespace velmora {

// One item of the pane: its icon and its semi-bold title; the selected one has a light background.
class NavItemButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavItemButton)

public:
    NavItemButton(const QString& title, const QString& path, Glyph icon, QWidget* parent = nullptr);

    QString path() const { return m_path; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_path;
    Glyph m_icon;
    bool m_selected = false;
    bool m_hovered = false;
};

// The navigation pane, always open: the "Velmora" header, the search box with title suggestions and
// one item per branch. The selected item is marked by a bar that slides to a new item in 500 ms.
class NavigationPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NavigationPane)

public:
    NavigationPane(const RouteTable& routes, const QColor& accent, QWidget* parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    const QList<NavItemButton*>& items() const { return m_items; }
    QLineEdit* searchBox() const { return m_search; }
    QCompleter* completer() const { return m_completer; }
    QWidget* indicator() const { return m_indicator; }
    // Puts the focus into the search box.
    void openSearch();

Q_SIGNALS:
    // An item (or a search suggestion) was chosen.
    void itemTapped(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect indicatorRectFor(int index) const;
    void suggestionChosen(const QString& title);

    QList<NavItem> m_navItems;
    QList<NavItemButton*> m_items;
    QLineEdit* m_search;
    QCompleter* m_completer;
    QWidget* m_indicator;
    QVariantAnimation* m_slide;
    QRect m_slideFrom;
    int m_selected = -1;
};

} // namespace velmora
