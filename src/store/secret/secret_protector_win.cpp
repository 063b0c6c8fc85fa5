// SecretProtector on Windows: the Windows user's data protection; no key of our own is kept.
#include <QDebug>

#include "platform/win/win_dpapi.h"
#include "platform/win/win_text.h"
#include "store/secret/secret_protector.h"
#include "store/secret/secret_state.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

// Values with the other platform's prefix still count as protected through isProtected, so reveal
// below turns them into nothing instead of handing them out as the clear value.
QString SecretProtector::prefix()
{
    return secret::kDpapiPrefix;
}

// Always succeeds: the key belongs to the Windows user, so there is nothing to load here and reset
// has nothing to forget.
QCoro::Task<bool> SecretProtector::prepare()
{
    co_return true;
}

void SecretProtector::reset() {}

std::optional<QString> SecretProtector::protect(const QString& clear)
{
    std::string plain = clear.toStdString();
    unsigned long error = 0;
    const std::optional<std::string> sealed = win::dpapiProtect(plain, &error);
    // The UTF-8 copy of the clear value is wiped whether protection worked or not; only the error
    // code is logged.
    win::wipe(plain);
    if (!sealed) {
        qWarning().noquote() << u"无法保护密钥值: CryptProtectData 错误 %1"_s.arg(error);
        return std::nullopt;
    }
    const QByteArray bytes(sealed->data(), static_cast<qsizetype>(sealed->size()));
    return prefix() + QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> SecretProtector::reveal(const QString& stored)
{
    if (!isProtected(stored)) {
        return stored;
    }
    // A value under the sodium prefix came from another platform and cannot be opened here.
    if (!stored.startsWith(prefix())) {
        return std::nullopt;
    }
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(prefix().size()).toLatin1());
    std::optional<std::string> plain =
        win::dpapiUnprotect(std::string_view(sealed.constData(), static_cast<std::size_t>(sealed.size())));
    if (!plain) {
        return std::nullopt;
    }
    const QString clear = QString::fromStdString(*plain);
    win::wipe(*plain);
    return clear;
}

} // namespace velmora
