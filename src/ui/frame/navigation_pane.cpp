/*
 * Builds the navigation pane: a header, a search box whose completer suggests item titles, and one
 * NavItemButton per route branch, each emitting itemTapped with its path. setSelectedIndex marks
 * one button and places a separate indicator widget, either at once or through m_slide, whose
 * valueChanged handler derives the bar's geometry from m_slideFrom and the target item.
 * resizeEvent re-places the bar after layout, and suggestionChosen maps a chosen title back to its
 * item's key.
 */
#include "ui/frame/navigation_pane.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QStringListModel>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/comm/first_frame.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {
// Fixes the pane's width and, less 16 for the column's 8-pixel side margins, each item's preferred
// width of 244.
constexpr int kPaneWidth = 260;
constexpr int kItemHeight = 44;
constexpr int kIndicatorWidth = 3;
constexpr int kIndicatorHeight = 18;
constexpr int kSlideMs = 500;
} // namespace

NavItemButton::NavItemButton(const QString& title, const QString& path, Glyph icon, QWidget* parent)
    : QAbstractButton(parent), m_path(path), m_icon(icon)
{
    setText(title);
    setObjectName(QStringLiteral("navItem"));
    setFont(appFont(16));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavItemButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize NavItemButton::sizeHint() const
{
    // 260 - 16 = 244, the room left inside the column's left and right margins of 8.
    return {kPaneWidth - 16, kItemHeight};
}

void NavItemButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Insets the background 2 pixels top and bottom, so neighbouring items show a gap between
    // their rounded backgrounds.
    const QRectF area = QRectF(rect()).adjusted(0, 2, 0, -2);
    QColor background = Qt::transparent;
    // Selection outranks hover; a pressed button overrides both with the darkest alpha, 22.
    if (m_selected) {
        background = QColor(0, 0, 0, 16);
    } else if (m_hovered) {
        background = QColor(0, 0, 0, 9);
    }
    if (isDown()) {
        background = QColor(0, 0, 0, 22);
    }
    QPainterPath shape;
    shape.addRoundedRect(area, 5, 5);
    painter.fillPath(shape, background);
    // The icon is a 20x20 square at x 16, centred vertically: for the height of 44 its top is (44
    // - 20) / 2 = 12.
    paintGlyph(painter, m_icon, QRectF(16, (height() - 20) / 2.0, 20, 20), QColor(0x20, 0x20, 0x20));
    painter.setFont(font());
    painter.setPen(Qt::black);
    // The title starts at x 50, clear of the icon, which ends at x 36.
    painter.drawText(rect().adjusted(50, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void NavItemButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NavItemButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

NavigationPane::NavigationPane(const RouteTable& routes, const QColor& accent, QWidget* parent)
    : QWidget(parent), m_navItems(originalItems(routes)), m_search(new QLineEdit(this)),
      m_completer(new QCompleter(this)), m_indicator(new QWidget(this)), m_slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("navigationPane"));
    // A fixed width keeps the pane from growing or shrinking with the window.
    setFixedWidth(kPaneWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 0, 8, 12);
    column->setSpacing(2);

    auto* header = new QLabel(QStringLiteral("Velmora"), this);
    header->setObjectName(QStringLiteral("paneHeader"));
    header->setFont(appFont(20));
    header->setFixedHeight(40);
    header->setContentsMargins(10, 0, 0, 0);
    column->addWidget(header);

    m_search->setObjectName(QStringLiteral("paneSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setFont(appFont(14, QFont::Normal));
    m_search->setMinimumHeight(34);
    // The box takes the focus only when asked, not at start.
    m_search->setFocusPolicy(Qt::ClickFocus);
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,0.75); border: 1px solid #e2dcd6;"
                                           " border-bottom: 1px solid #a9a29c; border-radius: 5px; padding: 0 6px; }"
                                           "QLineEdit:focus { background: white; border-bottom: 2px solid %1; }")
                                .arg(accent.name()));
    m_search->addAction(glyphIcon(Glyph::Search, QColor(0x40, 0x40, 0x40), 18), QLineEdit::TrailingPosition);
    // Titles in branch order feed the completer; suggestionChosen matches a chosen title back to
    // its key.
    QStringList titles;
    for (const NavItem& item : m_navItems) {
        titles.append(item.title);
    }
    m_completer->setModel(new QStringListModel(titles, m_completer));
    // Together with case-insensitivity, a typed fragment suggests every title containing it
    // anywhere, not only at the start.
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    // The popup is a list view of its own, made on first use: not needed for the first frame.
    FirstFrame::afterwards(m_completer, [completer = m_completer] { completer->popup()->setFont(appFont(15)); });
    m_search->setCompleter(m_completer);
    // activated carries the chosen title, not a path, so suggestionChosen has to translate it.
    connect(m_completer, qOverload<const QString&>(&QCompleter::activated), this, &NavigationPane::suggestionChosen);
    column->addWidget(m_search);
    column->addSpacing(10);

    auto* find = new QShortcut(QKeySequence::Find, this);
    // WindowShortcut makes the Find key work anywhere in the window, not only while the pane has
    // focus.
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &NavigationPane::openSearch);

    const QList<PageRoute>& branches = routes.branches();
    for (qsizetype i = 0; i < branches.size(); ++i) {
        auto* item = new NavItemButton(branches[i].title, branches[i].path, branches[i].icon, this);
        m_items.append(item);
        column->addWidget(item);
        // Each button's lambda captures its own path, so the signal carries the route path rather
        // than an index.
        connect(item, &QAbstractButton::clicked, this, [this, path = branches[i].path] { Q_EMIT itemTapped(path); });
    }
    column->addStretch(1);

    m_indicator->setObjectName(QStringLiteral("paneIndicator"));
    m_indicator->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(accent.name()));
    m_indicator->setAttribute(Qt::WA_StyledBackground);
    // Stays hidden until the first valid setSelectedIndex gives it a position.
    m_indicator->hide();
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Sticky: the leading edge runs to the new item in the first half, the trailing edge follows
        // in the second, so the bar stretches and then settles.
        const double t = value.toDouble();
        const QRect to = indicatorRectFor(m_selected);
        // Compares the target's top with the start's top; equal tops count as moving down.
        const bool down = to.top() >= m_slideFrom.top();
        // Worked example moving down from top 100 to top 200 (bottoms 117 and 217): at t 0.25 lead
        // is 0.5 and trail 0, so the bottom is at 167 while the top stays at 100; at t 0.75 the
        // bottom is at 217 and the top at 150. Moving up swaps the roles so the top edge leads.
        const double lead = std::min(1.0, t * 2);
        const double trail = std::max(0.0, t * 2 - 1);
        // Blends a towards b by k and rounds by adding 0.5 before truncating.
        const auto mix = [](int a, int b, double k) { return static_cast<int>(a + (b - a) * k + 0.5); };
        const int top = mix(m_slideFrom.top(), to.top(), down ? trail : lead);
        const int bottom = mix(m_slideFrom.bottom(), to.bottom(), down ? lead : trail);
        // Left and right always come from the target, so only the vertical extent animates.
        m_indicator->setGeometry(QRect(QPoint(to.left(), top), QPoint(to.right(), bottom)));
    });
}

void NavigationPane::openSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
}

void NavigationPane::suggestionChosen(const QString& title)
{
    for (const NavItem& item : m_navItems) {
        if (item.title == title) {
            // The first item with a matching title wins when titles repeat.
            Q_EMIT itemTapped(item.key);
            break;
        }
    }
    // The completer writes the chosen text after this signal; clear once it has.
    QTimer::singleShot(0, this, [this] {
        m_search->clear();
        m_search->clearFocus();
    });
}

QRect NavigationPane::indicatorRectFor(int index) const
{
    // Precondition: index is a valid item index; callers pass an index setSelectedIndex has
    // checked, or m_selected once it is set.
    const QRect item = m_items[index]->geometry();
    // A 3x18 bar sits 4 pixels in from the item's left and is centred vertically: for an item
    // centred at y 100 its top is 100 - 9 + 1 = 92.
    return {item.left() + 4, item.center().y() - kIndicatorHeight / 2 + 1, kIndicatorWidth, kIndicatorHeight};
}

void NavigationPane::setSelectedIndex(int index)
{
    // Out-of-range indices leave the selection, the buttons and the bar unchanged.
    if (index < 0 || index >= m_items.size()) {
        return;
    }
    const int previous = m_selected;
    m_selected = index;
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setSelected(i == index);
    }
    const QRect target = indicatorRectFor(index);
    // A running slide is stopped first so its handler cannot overwrite the new position;
    // m_slideFrom then takes the bar's current geometry, even mid-slide.
    m_slide->stop();
    // Jumps without animation on the first selection, or while the bar or the pane is not visible,
    // since there is no visible start to slide from.
    if (previous < 0 || !m_indicator->isVisible() || !isVisible()) {
        m_indicator->setGeometry(target);
    } else {
        m_slideFrom = m_indicator->geometry();
        m_slide->start();
    }
    m_indicator->show();
    // The indicator was made before the item buttons, so without raise those later siblings would
    // cover it.
    m_indicator->raise();
}

void NavigationPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Skipped while sliding, because each animation frame recomputes the target from the item's
    // current geometry.
    if (m_selected >= 0 && m_slide->state() != QAbstractAnimation::Running) {
        // Items move when the pane is laid out; keep the bar on its item.
        QTimer::singleShot(0, this, [this] { m_indicator->setGeometry(indicatorRectFor(m_selected)); });
    }
}

void NavigationPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Fills the whole pane with the theme's pane colour on every paint.
    painter.fillRect(rect(), AppTheme::paneColor());
}

} // namespace velmora
