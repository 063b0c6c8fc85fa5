#pragma once

#include "ui/frame/route_table.h"

namespace velmora {

// The five branches of the window, in pane order: "/", "/env", "/project_manager", "/work_shop",
// "/cash_files". A module brings its page by replacing the factory of its path here.
RouteTable statefulRouter();

} // namespace velmora
