#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include "store/box/box.h"
#include "store/records/env_group_entity.h"

namespace velmora {

// The tool group store over box "envGroupDb": at most one group per envGroupName. Groups handed out
// are the very objects the box holds; change them in place and call insertOrUpdate to store them.
// Main thread only; writes are started, not waited for.
class EnvGroupOperator final
{
public:
    static inline const QString kBoxName = QStringLiteral("envGroupDb");

    static BoxOpenResult openBox();
    // The first group with that name, or null (also when the box is not open).
    static EnvGroupEntityPtr find(const QString& envGroupName);
    // Replaces the first group with the same name at its position, or appends the given group.
    static void insertOrUpdate(const EnvGroupEntityPtr& group);
    // Removes every group once the file has been emptied; gives the number removed, or -1 when the
    // box is not open or the file could not be emptied. Callers need not wait for it.
    static QCoro::Task<int> clear();
};

} // namespace velmora
