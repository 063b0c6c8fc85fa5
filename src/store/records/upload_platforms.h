#pragma once

#include <QList>
#include <cstdint>

#include "store/records/upload_platform.h"

namespace velmora {

// The two fixed upload platforms, created once; their position in uploadPlatforms() is their index.
inline constexpr std::int64_t kPgyIndex = 0;
inline constexpr std::int64_t kTavikzorbeIndex = 1;

// "蒲公英平台", index 0.
const UploadPlatformPtr& pgy();
// "Tavikzorbe平台", index 1.
const UploadPlatformPtr& tavikzorbe();
// pgy, tavikzorbe — in index order.
const QList<UploadPlatformPtr>& uploadPlatforms();
// The fixed platform with that index, or null for an unknown or absent index.
UploadPlatformPtr uploadPlatformForIndex(std::optional<std::int64_t> index);

} // namespace velmora
