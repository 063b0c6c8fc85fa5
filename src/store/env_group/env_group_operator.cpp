/*
 * Keeps tool groups in their box, one per envGroupName, and looks each up with findRecordBy. It
 * stores the caller's own shared object, so later in-place changes to a group reach the box.
 */
#include "store/env_group/env_group_operator.h"

#include <QDebug>

#include "store/record_lookup.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

BoxOpenResult EnvGroupOperator::openBox()
{
    return BoxStorage::openBox(kBoxName);
}

EnvGroupEntityPtr EnvGroupOperator::find(const QString& envGroupName)
{
    Box* box = storeBox<EnvGroupOperator>();
    return box ? findRecordBy(*box, &EnvGroupEntity::envGroupName, envGroupName).record : nullptr;
}

void EnvGroupOperator::insertOrUpdate(const EnvGroupEntityPtr& group)
{
    Box* box = storeBox<EnvGroupOperator>();
    // A null group also ends here, with the same warning, and nothing is stored.
    if (!box || !group) {
        qWarning().noquote() << u"工具分组库 %1 未打开，无法保存"_s.arg(kBoxName);
        return;
    }
    const int index = findRecordBy(*box, &EnvGroupEntity::envGroupName, group->envGroupName).position;
    if (index >= 0) {
        box->putAt(index, BoxRecordPtr(group));
    } else {
        box->add(BoxRecordPtr(group));
    }
}

QCoro::Task<int> EnvGroupOperator::clear()
{
    Box* box = storeBox<EnvGroupOperator>();
    if (!box) {
        // -1 marks a box that is not open.
        co_return -1;
    }
    co_return co_await box->clear();
}

} // namespace velmora
