#include "models/workshop/stage_race.h"

#include <stdexcept>

namespace velmora::detail {

int& pendingRacers()
{
    static int count = 0;
    return count;
}

QString describeException(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("未知错误");
    }
}

} // namespace velmora::detail
