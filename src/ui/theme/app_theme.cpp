#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QPalette>
#include <QToolTip>

namespace velmora {

namespace {

QColor mix(const QColor& from, const QColor& to, double amount)
{
    const auto channel = [amount](int a, int b) { return static_cast<int>(a + (b - a) * amount + 0.5); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()),
                  from.alpha());
}

const QString kKaiPreferred = QStringLiteral("STKAITI");
const QString kKaiFallback = QStringLiteral("AR PL UKai CN");

// Whether the family that `font` resolves to has a semi-bold or heavier style. Resolving loads a font
// engine, so the answer is kept per requested family list (the size does not change the family). The
// bold request is the one resolved: for a single-weight family that engine is the one painting uses.
QHash<QString, bool>& heavierStyleCache()
{
    static QHash<QString, bool> known;
    return known;
}

bool hasHeavierStyle(const QFont& font)
{
    QHash<QString, bool>& known = heavierStyleCache();
    const QString key = font.families().join(u'\n') + u'\n' + font.family();
    if (const auto found = known.constFind(key); found != known.cend()) {
        return *found;
    }
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    const QString family = QFontInfo(bold).family();
    bool heavier = false;
    for (const QString& style : QFontDatabase::styles(family)) {
        heavier = heavier || QFontDatabase::weight(family, style) >= QFont::DemiBold;
    }
    known.insert(key, heavier);
    return heavier;
}

} // namespace

AccentSwatch systemAccentColor(const QColor& accent)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return AccentSwatch{mix(accent, black, 0.45), mix(accent, black, 0.30), mix(accent, black, 0.15), accent,
                        mix(accent, white, 0.15), mix(accent, white, 0.30), mix(accent, white, 0.45)};
}

AppTheme::AppTheme(QObject* parent)
    : QObject(parent), m_errorBgColor(QColor::fromRgba(0xB3FDE7E9)), m_bgColor(QColor::fromRgba(0x33107C10)),
      m_accent(systemAccentColor(loadSystemAccentColor()))
{}

QColor loadSystemAccentColor()
{
    QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    if (!accent.isValid()) {
        accent = QColor::fromRgba(0xFF0078D4);
    }
    accent.setAlpha(255);
    return accent;
}

QStringList appFontFamilies()
{
    const QStringList installed = QFontDatabase::families();
    QStringList families{kKaiPreferred};
    if (installed.contains(kKaiFallback)) {
        families.append(kKaiFallback);
    }
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) {
        if (!families.contains(family) && !QFontDatabase::isPrivateFamily(family)) {
            families.append(family);
            break;
        }
    }
    return families;
}

QFont appFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return withVisibleWeight(font);
}

QFont withVisibleWeight(QFont font)
{
    const int weight = font.weight();
    // Kai-style fonts come in one weight; only a bold request makes the font engine embolden them,
    // so ask for bold where semi-bold would otherwise look regular.
    if (weight >= QFont::DemiBold && weight < QFont::Bold && !hasHeavierStyle(font)) {
        font.setWeight(QFont::Bold);
    }
    return font;
}

void applyAppFonts(QApplication& app)
{
    // Once per application: listing the installed families is the slow part of a cold start's fonts.
    static const char* const kApplied = "velmoraAppFonts";
    if (app.property(kApplied).toBool()) {
        return;
    }
    app.setProperty(kApplied, true);
    const QStringList families = appFontFamilies();
    if (!QFontDatabase::families().contains(kKaiPreferred)) {
        // Everything that names the preferred font by name falls back to what is installed.
        QFont::insertSubstitutions(kKaiPreferred, families.mid(1));
    }
    // A family list may resolve differently now.
    heavierStyleCache().clear();
    QFont font = app.font();
    font.setFamilies(families);
    font.setPixelSize(14);
    app.setFont(font);

    QFont tipFont = font;
    tipFont.setPixelSize(16);
    tipFont.setWeight(QFont::DemiBold);
    QToolTip::setFont(tipFont);
}

void applyAppTheme(QApplication& app, const AppTheme& theme)
{
    applyAppFonts(app);

    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, QColor(0xF9, 0xF9, 0xF9));
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::ButtonText, Qt::black);
    palette.setColor(QPalette::Highlight, theme.accent().normal);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    app.setPalette(palette);
}

} // namespace velmora
