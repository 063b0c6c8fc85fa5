#pragma once

#include <QHashFunctions>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>

#include "store/box/box_value.h"

namespace velmora {

// One install of a tool: its display name and the full path of its executable. Installs are the
// same when their paths are.
class EnvCheckResultEntity final : public BoxRecord
{
public:
    EnvCheckResultEntity() = default;
    EnvCheckResultEntity(QString envName, QString envPath, std::optional<QString> envCheckResult = std::nullopt)
        : envName(std::move(envName)), envPath(std::move(envPath)), envCheckResult(std::move(envCheckResult))
    {}
    EnvCheckResultEntity(const EnvCheckResultEntity&) = default;
    EnvCheckResultEntity& operator=(const EnvCheckResultEntity&) = default;

    bool operator==(const EnvCheckResultEntity& other) const { return envPath == other.envPath; }

    // Three lines: envName=…; envPath=…; envCheckResult=…; (the last trimmed, "null" when absent).
    QString toString() const;

    QString envName;
    QString envPath;
    std::optional<QString> envCheckResult;
};

inline std::size_t qHash(const EnvCheckResultEntity& entity, std::size_t seed = 0) noexcept
{
    return qHash(entity.envPath, seed);
}

using EnvCheckResultEntityPtr = std::shared_ptr<EnvCheckResultEntity>;

} // namespace velmora
