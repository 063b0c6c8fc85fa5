// The parts of SecretProtector common to every platform. The protection itself is in
// secret_protector_win.cpp (the Windows user's data protection) and secret_protector_posix.cpp
// (libsodium with a key in the keyring or a key file); the build picks one.
#include "store/secret/secret_protector.h"

#include <QStandardPaths>

#include "store/secret/secret_state.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

secret::State& secret::state()
{
    static State s;
    return s;
}

using secret::state;

QString SecretProtector::keyFilePath()
{
    if (!state().keyFileOverride.isEmpty()) {
        return state().keyFileOverride;
    }
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/secret.key"_s;
}

void SecretProtector::setKeyFileOverride(const QString& path)
{
    state().keyFileOverride = path;
    reset();
}

void SecretProtector::setKeyringEnabled(bool enabled)
{
    state().keyringEnabled = enabled;
}

bool SecretProtector::isProtected(const QString& stored)
{
    return stored.startsWith(secret::kSodiumPrefix) || stored.startsWith(secret::kDpapiPrefix);
}

} // namespace velmora
