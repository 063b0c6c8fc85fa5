#pragma once

#include <QString>
#include <memory>

#include "store/box/box_value.h"

namespace velmora {

// One setting: a key of the settings store and its value, always kept as text.
class EnvConfigEntity final : public BoxRecord
{
public:
    EnvConfigEntity() = default;
    EnvConfigEntity(QString envName, QString envValue) : envName(std::move(envName)), envValue(std::move(envValue)) {}
    EnvConfigEntity(const EnvConfigEntity&) = default;
    EnvConfigEntity& operator=(const EnvConfigEntity&) = default;

    QString envName;
    QString envValue;
};

using EnvConfigEntityPtr = std::shared_ptr<EnvConfigEntity>;

} // namespace velmora
