#pragma once

#include <QString>
#include <optional>

namespace velmora {

// What aapt2 reports about an APK; the versions are kept as texts exactly as printed, without quotes.
struct ApkParserResult
{
    std::optional<QString> appName;
    std::optional<QString> packageName;
    std::optional<QString> versionCode;
    std::optional<QString> versionName;
};

} // namespace velmora
