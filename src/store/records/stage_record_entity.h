#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "store/box/box_value.h"

namespace velmora {

// The outcome of one stage of a finished job.
class StageRecordEntity final : public BoxRecord
{
public:
    StageRecordEntity() = default;
    StageRecordEntity(std::optional<QString> stageName, std::optional<std::int64_t> costTime,
                      std::optional<QString> executeLog, std::optional<QString> fullLog, std::optional<bool> success)
        : stageName(std::move(stageName)), costTime(costTime), executeLog(std::move(executeLog)),
          fullLog(std::move(fullLog)), success(success)
    {}
    StageRecordEntity(const StageRecordEntity&) = default;
    StageRecordEntity& operator=(const StageRecordEntity&) = default;

    std::optional<QString> stageName;
    // Whole seconds of the stage's last attempt, rounded down.
    std::optional<std::int64_t> costTime;
    std::optional<QString> executeLog;
    std::optional<QString> fullLog;
    std::optional<bool> success;
};

using StageRecordEntityPtr = std::shared_ptr<StageRecordEntity>;

} // namespace velmora
