#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "store/box/box_value.h"
#include "store/records/env_check_result_entity.h"

namespace velmora {

// The installs the user added for one tool ("java", "git", "adb" or "flutter"), in the order added.
class EnvGroupEntity final : public BoxRecord
{
public:
    EnvGroupEntity() = default;
    explicit EnvGroupEntity(QString envGroupName,
                            std::optional<QList<EnvCheckResultEntityPtr>> envCheckResultList = std::nullopt)
        : envGroupName(std::move(envGroupName)), envCheckResultList(std::move(envCheckResultList))
    {}
    EnvGroupEntity(const EnvGroupEntity&) = default;
    EnvGroupEntity& operator=(const EnvGroupEntity&) = default;

    // "envGroupName=>name" and, for each install, its text form between a "[" line and a "]" line.
    QString toString() const;

    QString envGroupName;
    std::optional<QList<EnvCheckResultEntityPtr>> envCheckResultList;
};

using EnvGroupEntityPtr = std::shared_ptr<EnvGroupEntity>;

} // namespace velmora
