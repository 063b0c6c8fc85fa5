#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

namespace velmora {

// Protects secret settings at rest for the current user. On Windows the user's data protection
// service (DPAPI) does it; elsewhere an authenticated secret box under a per-user 32-byte key that
// lives in the system keyring, or — where no keyring answers — in a key file only the user can read.
//
// A protected value is text: a fixed prefix and the Base64 of the protected bytes. Values without the
// prefix are plain values from before protection existed; reveal() gives them back as they are.
// Everything runs on the calling thread; only prepare() waits (for the keyring).
class SecretProtector final
{
public:
    // The prefix of a protected value on this platform.
    static QString prefix();

    // Loads the key: asks the keyring when a session bus is there (giving up quickly when it does not
    // answer), else uses the key file, creating it when there is none. Gives false when no key could
    // be had; protect() then fails. Calling it again reloads. Not needed on Windows.
    static QCoro::Task<bool> prepare();

    static bool isProtected(const QString& stored);
    // The protected form of a clear value, or nothing when no key is available.
    static std::optional<QString> protect(const QString& clear);
    // The clear value: a plain value is given back unchanged; a protected one is decrypted, or nothing
    // when it cannot be (another user's or a lost key, damaged text).
    static std::optional<QString> reveal(const QString& stored);

    // Where the key file lives when the keyring is not used: the user's configuration folder.
    static QString keyFilePath();
    // Tests: another key file, and no keyring. An empty path restores the default.
    static void setKeyFileOverride(const QString& path);
    static void setKeyringEnabled(bool enabled);
    // Forgets the loaded keys; the next use loads them again.
    static void reset();
};

} // namespace velmora
