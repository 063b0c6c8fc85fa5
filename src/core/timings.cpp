#include "core/timings.h"

namespace velmora {

Timings& timings()
{
    static Timings instance;
    return instance;
}

} // namespace velmora
