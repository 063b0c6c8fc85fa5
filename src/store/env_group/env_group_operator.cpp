#include "store/env_group/env_group_operator.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

Box* groupBox()
{
    return BoxStorage::box(EnvGroupOperator::kBoxName);
}

std::pair<int, EnvGroupEntityPtr> findGroup(Box& box, const QString& name)
{
    const QList<BoxValue> values = box.values();
    for (int i = 0; i < values.size(); ++i) {
        if (const auto* record = values.at(i).get<BoxRecordPtr>()) {
            auto group = std::dynamic_pointer_cast<EnvGroupEntity>(*record);
            if (group && group->envGroupName == name) {
                return {i, group};
            }
        }
    }
    return {-1, nullptr};
}

} // namespace

BoxOpenResult EnvGroupOperator::openBox()
{
    return BoxStorage::openBox(kBoxName);
}

EnvGroupEntityPtr EnvGroupOperator::find(const QString& envGroupName)
{
    Box* box = groupBox();
    return box ? findGroup(*box, envGroupName).second : nullptr;
}

void EnvGroupOperator::insertOrUpdate(const EnvGroupEntityPtr& group)
{
    Box* box = groupBox();
    if (!box || !group) {
        qWarning().noquote() << u"工具分组库 %1 未打开，无法保存"_s.arg(kBoxName);
        return;
    }
    const int index = findGroup(*box, group->envGroupName).first;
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
