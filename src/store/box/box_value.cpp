/*
 * Orders and prints box keys and compares box values by the variant alternative each one holds.
 */
#include "store/box/box_value.h"

namespace velmora {

bool boxKeyLess(const BoxKey& a, const BoxKey& b)
{
    if (a.index() != b.index()) {
        return a.index() < b.index(); // whole numbers before texts
    }
    // The indexes match here, so b holds a number too: 3 against 10 gives true.
    if (const auto* n = std::get_if<std::uint32_t>(&a)) {
        return *n < std::get<std::uint32_t>(b);
    }
    return std::get<QString>(a) < std::get<QString>(b);
}

QString boxKeyText(const BoxKey& key)
{
    if (const auto* n = std::get_if<std::uint32_t>(&key)) {
        return QString::number(*n);
    }
    return u'"' + std::get<QString>(key) + u'"';
}

bool BoxValue::operator==(const BoxValue& other) const
{
    // Variant equality compares the pointers for BoxRecordPtr.
    return data == other.data;
}

} // namespace velmora
