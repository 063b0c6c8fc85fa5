/*
 * Shared helpers for the core tests: Pieces gathers callback output into a shared list, and
 * coreFixture builds a fixture program's path under the build-configured fixtures folder.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "support/run_task.h"

namespace velmora::test {

// Collects every piece an output callback receives.
struct Pieces
{
    std::shared_ptr<QStringList> list = std::make_shared<QStringList>();
    auto callback() const
    {
        return [l = list](const QString& piece) { l->append(piece); };
    }
};

inline QString coreFixture(const QString& name)
{
    return QStringLiteral(VELMORA_FIXTURES_DIR "/core/") + name;
}

} // namespace velmora::test
