/*
 * Builds the window's route table, one entry per page, each pairing a path, a title and a glyph
 * with a factory that makes a new page from the application-wide models it is handed. The project
 * manager and workshop pages are given the same workshop view model, environment model and theme,
 * so both pages work on one shared state. The home page needs no model at all.
 */
#include "ui/routes/route.h"

#include "models/cache_files/cache_files_vm.h"
#include "models/workshop/work_shop_vm.h"
#include "ui/cash_files/cache_files_page.h"
#include "ui/env/env_page.h"
#include "ui/frame/app_models.h"
#include "ui/home/home_page.h"
#include "ui/project_manager/project_manager_page.h"
#include "ui/work_shop/work_shop_page.h"

namespace velmora {

RouteTable statefulRouter()
{
    RouteTable routes;
    routes.registerPage(QStringLiteral("/"), QStringLiteral("首页"), Glyph::Home,
                        [](AppModels&) -> QWidget* { return new HomePage(); });
    routes.registerPage(
        QStringLiteral("/env"), QStringLiteral("环境参数"), Glyph::Settings,
        [](AppModels& models) -> QWidget* { return new EnvPage(models.envParamModel(), models.appTheme()); });
    routes.registerPage(QStringLiteral("/project_manager"), QStringLiteral("工程管理"), Glyph::Projects,
                        [](AppModels& models) -> QWidget* {
                            return new ProjectManagerPage(models.workShopVm(), models.envParamModel(),
                                                          models.appTheme());
                        });
    routes.registerPage(QStringLiteral("/work_shop"), QStringLiteral("作业工坊"), Glyph::Workshop,
                        [](AppModels& models) -> QWidget* {
                            return new WorkShopPage(models.workShopVm(), models.envParamModel(), models.appTheme());
                        });
    routes.registerPage(QStringLiteral("/cash_files"), QStringLiteral("缓存文件管理"), Glyph::Download,
                        [](AppModels& models) -> QWidget* { return new CacheFilesPage(models.get<CacheFilesVm>()); });
    return routes;
}

} // namespace velmora
