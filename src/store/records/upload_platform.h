#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "store/box/box_value.h"

namespace velmora {

// An upload target. Platforms are told apart by their index only: one read back from a store is a
// separate object that means the fixed platform with the same index (see upload_platforms.h).
class UploadPlatform final : public BoxRecord
{
public:
    UploadPlatform() = default;
    UploadPlatform(std::optional<QString> name, std::optional<std::int64_t> index) : name(std::move(name)), index(index)
    {}
    UploadPlatform(const UploadPlatform&) = default;
    UploadPlatform& operator=(const UploadPlatform&) = default;

    bool operator==(const UploadPlatform& other) const { return index == other.index; }

    std::optional<QString> name;
    std::optional<std::int64_t> index;
};

using UploadPlatformPtr = std::shared_ptr<UploadPlatform>;

} // namespace velmora
