#pragma once

#include <QString>

namespace velmora {

// Debug output shows secrets (keys, tokens, signatures) only as their first two characters
// followed by "***".
inline QString maskSecret(const QString& secret)
{
    return secret.left(2) + QStringLiteral("***");
}

} // namespace velmora
