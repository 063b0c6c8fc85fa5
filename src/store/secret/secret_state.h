#pragma once

// What the platform halves of SecretProtector share; not for use elsewhere.

#include <QByteArray>
#include <QString>
#include <vector>

namespace velmora::secret {

struct State
{
    QString keyFileOverride;
    bool keyringEnabled = true;
    bool loaded = false;
    // The first key protects; every key is tried when revealing, so values protected under a key
    // that is no longer the first one stay readable.
    std::vector<QByteArray> keys;
};

State& state();

// Both platforms' forms count as protected, so a value protected elsewhere reads as unreadable
// rather than being handed out as if it were the clear value.
inline const QString kSodiumPrefix = QStringLiteral("vsec1:");
inline const QString kDpapiPrefix = QStringLiteral("vdpapi1:");

} // namespace velmora::secret
