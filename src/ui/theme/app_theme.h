#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QObject>
#include <QString>

class QApplication;

namespace velmora {

// The seven shades built from the system accent colour; "normal" is the colour itself.
struct AccentSwatch
{
    QColor darkest;
    QColor darker;
    QColor dark;
    QColor normal;
    QColor light;
    QColor lighter;
    QColor lightest;
};
AccentSwatch systemAccentColor(const QColor& accent);

enum class PaneDisplayMode
{
    Open,
};
enum class NavigationIndicators
{
    Sticky,
};

// Theme settings and the two shared card colours. It never changes after construction, so it never
// emits changed(); pages may still observe it like every application-wide model.
class AppTheme final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppTheme)

public:
    explicit AppTheme(QObject* parent = nullptr);

    // Background of a setting card whose value is unset.
    QColor errorBgColor() const { return m_errorBgColor; }
    // Background of the cards of the environment, workshop and project manager pages.
    QColor bgColor() const { return m_bgColor; }
    bool isLight() const { return true; }
    PaneDisplayMode paneDisplayMode() const { return PaneDisplayMode::Open; }
    NavigationIndicators navIndicator() const { return NavigationIndicators::Sticky; }
    Qt::LayoutDirection textDirection() const { return Qt::LeftToRight; }
    // The accent swatch taken from the system when the theme was made.
    const AccentSwatch& accent() const { return m_accent; }

    // The colour of the navigation pane.
    static QColor paneColor() { return QColor::fromRgba(0xFFF6EFE9); }

Q_SIGNALS:
    void changed();

private:
    QColor m_errorBgColor;
    QColor m_bgColor;
    AccentSwatch m_accent;
};

// The system's accent colour: the platform palette's highlight, which follows the system accent
// where the platform has one.
QColor loadSystemAccentColor();

// The font families for all text, best first: "STKAITI", then "AR PL UKai CN", then any installed
// font that writes Chinese. Families that are not installed are left out (except "STKAITI", which
// stays first so the font is used wherever it is installed later).
QStringList appFontFamilies();

// The application's font at `pixelSize`, semi-bold unless said otherwise.
QFont appFont(int pixelSize, QFont::Weight weight = QFont::DemiBold);
// `font` with a semi-bold request turned into bold when its family has no heavier style: only bold
// makes the font engine embolden a single-weight font.
QFont withVisibleWeight(QFont font);

// Sets the application's font and the tooltip font; "STKAITI" requests made anywhere resolve to the
// best installed Kai-style font. Later calls for the same application do nothing.
void applyAppFonts(QApplication& app);
// Sets the application's font, tooltip font and palette once at start-up. "STKAITI" requests made
// anywhere (the stamp, style sheets) resolve to the best installed Kai-style font.
void applyAppTheme(QApplication& app, const AppTheme& theme);

} // namespace velmora
