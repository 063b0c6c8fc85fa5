#include "store/env_group/env_group_operator.h"

#include <QDebug>

#include "store/record_lookup.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

Box* groupBox()
{
    return BoxStorage::box(EnvGroupOperator::kBoxName);
}

FoundRecord<EnvGroupEntity> findGroup(const Box& box, const QString& name)
{
    return findRecord<EnvGroupEntity>(box, [&name](const EnvGroupEntity& group) { return group.envGroupName == name; });
}

} // namespace

BoxOpenResult EnvGroupOperator::openBox()
{
    return BoxStorage::openBox(kBoxName);
}

EnvGroupEntityPtr EnvGroupOperator::find(const QString& envGroupName)
{
    Box* box = groupBox();
    return box ? findGroup(*box, envGroupName).record : nullptr;
}

void EnvGroupOperator::insertOrUpdate(const EnvGroupEntityPtr& group)
{
    Box* box = groupBox();
    if (!box || !group) {
        qWarning().noquote() << u"工具分组库 %1 未打开，无法保存"_s.arg(kBoxName);
        return;
    }
    const int index = findGroup(*box, group->envGroupName).position;
    if (index >= 0) {
        box->putAt(index, BoxRecordPtr(group));
    } else {
        box->add(BoxRecordPtr(group));
    }
}

QCoro::Task<int> EnvGroupOperator::clear()
{
    Box* box = groupBox();
    if (!box) {
        co_return -1;
    }
    co_return co_await box->clear();
}

} // namespace velmora
