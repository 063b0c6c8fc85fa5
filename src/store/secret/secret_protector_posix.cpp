// SecretProtector on Linux and macOS: libsodium's secret box with a key from the system keyring
// (when there is one) or from a key file readable by the user alone.
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <vector>

#include <sodium.h>

#ifdef VELMORA_HAVE_KEYCHAIN
#include <QCoroSignal>

#include <qt6keychain/keychain.h>
#endif

#include "store/secret/secret_protector.h"
#include "store/secret/secret_state.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

using secret::state;

namespace {

constexpr qsizetype kKeySize = crypto_secretbox_KEYBYTES;
// A keyring that does not answer within this time is treated as absent, so a missing secret
// service never holds up start-up for a D-Bus time-out.
constexpr std::chrono::milliseconds kKeyringAnswerTime{2000};

#ifdef VELMORA_HAVE_KEYCHAIN
const QString kKeyringService = u"velmora"_s;
const QString kKeyringEntry = u"store-secret-key"_s;
#endif

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray newKey()
{
    QByteArray key(kKeySize, Qt::Uninitialized);
    randombytes_buf(key.data(), static_cast<std::size_t>(key.size()));
    return key;
}

void wipe(QByteArray& bytes)
{
    if (!bytes.isEmpty()) {
        sodium_memzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    }
    bytes.clear();
}

// The key from the key file; nothing when there is no file. A file of the wrong size is left alone
// (it may be the user's only copy) and reported.
std::optional<QByteArray> readKeyFile(const QString& path, bool& damaged)
{
    damaged = false;
    QFile file(path);
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << u"无法读取密钥文件 %1: %2"_s.arg(path, file.errorString());
        damaged = true;
        return std::nullopt;
    }
    QByteArray key = file.readAll();
    if (key.size() != kKeySize) {
        qWarning().noquote() << u"密钥文件 %1 已损坏: 长度为 %2 字节"_s.arg(path).arg(key.size());
        wipe(key);
        damaged = true;
        return std::nullopt;
    }
    // Someone may have loosened the mode since; the key is for this user only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return key;
}

// Creates the key file with mode 0600 from the start, so the key is never readable by others.
std::optional<QByteArray> createKeyFile(const QString& path)
{
    const QFileInfo info(path);
    QDir().mkpath(info.absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        qWarning().noquote() << u"无法创建密钥文件 %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray key = newKey();
    if (file.write(key) != key.size() || !file.flush()) {
        qWarning().noquote() << u"无法写入密钥文件 %1: %2"_s.arg(path, file.errorString());
        file.close();
        file.remove();
        wipe(key);
        return std::nullopt;
    }
    return key;
}

void setKeys(std::vector<QByteArray> keys)
{
    auto& s = state();
    for (auto& key : s.keys) {
        wipe(key);
    }
    s.keys = std::move(keys);
    s.loaded = true;
}

// Without prepare() (tools, tests) only the key file is used. Reading never creates a key; the
// first value to protect does.
const std::vector<QByteArray>& keys(bool forProtecting)
{
    auto& s = state();
    if (!s.loaded) {
        bool damaged = false;
        auto key = readKeyFile(SecretProtector::keyFilePath(), damaged);
        if (key || damaged) {
            setKeys(key ? std::vector<QByteArray>{*key} : std::vector<QByteArray>{});
        }
    }
    if (!s.loaded && forProtecting) {
        auto key = createKeyFile(SecretProtector::keyFilePath());
        setKeys(key ? std::vector<QByteArray>{*key} : std::vector<QByteArray>{});
    }
    return s.keys;
}

#ifdef VELMORA_HAVE_KEYCHAIN
enum class KeyringAnswer
{
    key,
    none,
    failed
};

struct KeyringRead
{
    KeyringAnswer answer = KeyringAnswer::failed;
    QByteArray key;
};

QCoro::Task<KeyringRead> readKeyring()
{
    auto* job = new QKeychain::ReadPasswordJob(kKeyringService);
    job->setAutoDelete(true);
    job->setKey(kKeyringEntry);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeyringAnswerTime);
    if (!finished) {
        // The job deletes itself when it ends some time later.
        qDebug().noquote() << u"系统密钥环未应答，改用密钥文件"_s;
        co_return KeyringRead{};
    }
    if (job->error() == QKeychain::EntryNotFound) {
        co_return KeyringRead{KeyringAnswer::none, {}};
    }
    if (job->error() != QKeychain::NoError) {
        qDebug().noquote() << u"系统密钥环不可用，改用密钥文件: "_s + job->errorString();
        co_return KeyringRead{};
    }
    QByteArray key = job->binaryData();
    if (key.size() != kKeySize) {
        qWarning().noquote() << u"系统密钥环中的密钥已损坏，改用密钥文件"_s;
        co_return KeyringRead{};
    }
    co_return KeyringRead{KeyringAnswer::key, key};
}

QCoro::Task<bool> writeKeyring(const QByteArray& key)
{
    auto* job = new QKeychain::WritePasswordJob(kKeyringService);
    job->setAutoDelete(true);
    job->setKey(kKeyringEntry);
    job->setBinaryData(key);
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeyringAnswerTime);
    co_return finished && job->error() == QKeychain::NoError;
}
#endif

bool keyringUsable()
{
#if defined(VELMORA_HAVE_KEYCHAIN) && defined(Q_OS_MACOS)
    return state().keyringEnabled;
#elif defined(VELMORA_HAVE_KEYCHAIN)
    // The keyring is reached over the session bus; without one there is nobody to ask.
    return state().keyringEnabled && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
#else
    return false;
#endif
}

} // namespace

QString SecretProtector::prefix()
{
    return secret::kSodiumPrefix;
}

QCoro::Task<bool> SecretProtector::prepare()
{
    if (!sodiumReady()) {
        qWarning().noquote() << u"加密库初始化失败，无法保护密钥值"_s;
        co_return false;
    }
    bool damaged = false;
    std::optional<QByteArray> fileKey = readKeyFile(keyFilePath(), damaged);
    std::vector<QByteArray> found;
#ifdef VELMORA_HAVE_KEYCHAIN
    if (keyringUsable()) {
        KeyringRead read = co_await readKeyring();
        if (read.answer == KeyringAnswer::key) {
            found.push_back(read.key);
        } else if (read.answer == KeyringAnswer::none && !fileKey && !damaged) {
            QByteArray key = newKey();
            if (co_await writeKeyring(key)) {
                found.push_back(key);
            } else {
                wipe(key);
            }
        }
    }
#endif
    if (fileKey) {
        found.push_back(*fileKey);
    }
    if (found.empty() && !damaged) {
        if (auto created = createKeyFile(keyFilePath())) {
            found.push_back(*created);
        }
    }
    const bool ok = !found.empty();
    setKeys(std::move(found));
    co_return ok;
}

void SecretProtector::reset()
{
    setKeys({});
    state().loaded = false;
}

std::optional<QString> SecretProtector::protect(const QString& clear)
{
    if (!sodiumReady() || keys(true).empty()) {
        return std::nullopt;
    }
    const QByteArray& key = keys(true).front();
    const QByteArray plain = clear.toUtf8();
    QByteArray sealed(static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(
        nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
        static_cast<unsigned long long>(plain.size()), nonce, reinterpret_cast<const unsigned char*>(key.constData()));
    return prefix() + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> SecretProtector::reveal(const QString& stored)
{
    if (!isProtected(stored)) {
        return stored;
    }
    if (!stored.startsWith(prefix()) || !sodiumReady()) {
        return std::nullopt;
    }
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix().size()).toLatin1());
    constexpr auto kOverhead = static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (sealed.size() < kOverhead) {
        return std::nullopt;
    }
    const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
    const auto* cipher = nonce + crypto_secretbox_NONCEBYTES;
    const auto cipherSize = static_cast<unsigned long long>(sealed.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(sealed.size() - kOverhead, Qt::Uninitialized);
    for (const auto& key : keys(false)) {
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), cipher, cipherSize, nonce,
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0) {
            const QString clear = QString::fromUtf8(plain);
            wipe(plain);
            return clear;
        }
    }
    return std::nullopt;
}

} // namespace velmora
