#pragma once

#include <QSettings>
#include <memory>

#include "support/temp_dir.h"

namespace velmora::test {

// Points the per-user preferences (QSettings, user scope) at a temporary folder while it lives, so
// tests never read or write the real user's preferences.
class PreferencesSandbox final
{
public:
    PreferencesSandbox()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    PreferencesSandbox(const PreferencesSandbox&) = delete;
    PreferencesSandbox& operator=(const PreferencesSandbox&) = delete;

    // The preferences as the model opens them.
    static std::unique_ptr<QSettings> open()
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("velmora"),
                                           QStringLiteral("preferences"));
    }

private:
    TempDir m_dir;
};

} // namespace velmora::test
