/*
 * Implements the holder's named accessors through get<>(), its destruction order and the lookup
 * from a widget up through its parents.
 */
#include "ui/frame/app_models.h"

#include <QWidget>

#include "models/env/env_param_vm.h"
#include "models/workshop/work_shop_vm.h"
#include "ui/theme/app_theme.h"

namespace velmora {

AppModels::AppModels(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("appModels"));
}

AppModels::~AppModels()
{
    // Popping from the back releases the most recently made model first.
    while (!m_models.empty()) {
        m_models.pop_back();
    }
}

AppTheme& AppModels::appTheme()
{
    return get<AppTheme>();
}

EnvParamVm& AppModels::envParamModel()
{
    return get<EnvParamVm>();
}

WorkShopVm& AppModels::workShopVm()
{
    return get<WorkShopVm>();
}

AppModels* AppModels::from(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        // Only direct children count, so the nearest ancestor that itself holds a model holder
        // wins, rather than one further down another subtree.
        if (auto* models = w->findChild<AppModels*>(QString(), Qt::FindDirectChildrenOnly)) {
            return models;
        }
    }
    return nullptr;
}

} // namespace velmora
