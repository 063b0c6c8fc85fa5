/*
 * Turns JSON replies from the upload service into entity structs, one fromJson per nesting level:
 * the token reply, its "data" object, and that object's "params" object. Each level reads its
 * members with the helpers below and returns the first failure text unchanged, so the message
 * names the member at fault. PgyEntity flattens a parsed token into the four texts an upload
 * needs, and isOk tells whether every one of them is present and non-empty. ReleaseResultEntity
 * reads a reply with a code and an optional data object.
 */
#include "services/pgy/pgy_entity.h"

#include <QJsonValue>
#include <cmath>
#include <limits>
#include <utility>

namespace velmora {

namespace {

// A text member: a string, or absent/null. Anything else is an error.
Result<std::optional<QString>> readText(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::optional<QString>();
    }
    if (!value.isString()) {
        return Failure(QStringLiteral("\"%1\" 不是文本").arg(key));
    }
    return std::optional<QString>(value.toString());
}

// A whole-number member: an integral number, or absent/null.
Result<std::optional<int>> readInt(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        return std::optional<int>();
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        return Failure(QStringLiteral("\"%1\" 不是整数").arg(key));
    }
    return std::optional<int>(static_cast<int>(number));
}

// A required object member.
Result<QJsonObject> readObject(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        // A missing or null member and a member of the wrong kind give different texts, each
        // naming the key.
        return Failure(value.isUndefined() || value.isNull() ? QStringLiteral("缺少对象 \"%1\"").arg(key)
                                                             : QStringLiteral("\"%1\" 不是对象").arg(key));
    }
    return value.toObject();
}

// Reads one text member into out; false (with the cause in failure) when it has the wrong kind.
bool takeText(const QJsonObject& json, const QString& key, std::optional<QString>& out, QString& failure)
{
    Result<std::optional<QString>> read = readText(json, key);
    if (!read) {
        failure = read.error();
        return false;
    }
    out = std::move(read).value();
    return true;
}

} // namespace

Result<PgyTokenEntity::Params> PgyTokenEntity::Params::fromJson(const QJsonObject& json)
{
    Params params;
    QString failure;
    // The || chain stops at the first bad member, so failure holds only that member's text.
    if (!takeText(json, QStringLiteral("signature"), params.signature, failure) ||
        !takeText(json, QStringLiteral("x-cos-security-token"), params.xCosSecurityToken, failure) ||
        !takeText(json, QStringLiteral("key"), params.key, failure)) {
        return Failure(failure);
    }
    return params;
}

Result<PgyTokenEntity::Details> PgyTokenEntity::Details::fromJson(const QJsonObject& json)
{
    // "params" is required, while every text inside it and beside it may be absent.
    const Result<QJsonObject> paramsJson = readObject(json, QStringLiteral("params"));
    if (!paramsJson) {
        return Failure(paramsJson.error());
    }
    Result<Params> params = Params::fromJson(*paramsJson);
    if (!params) {
        return Failure(params.error());
    }
    Details details;
    details.params = std::move(params).value();
    QString failure;
    // These are the outer "key" and "endpoint" beside "params", which are separate from the "key"
    // inside params.
    if (!takeText(json, QStringLiteral("key"), details.key, failure) ||
        !takeText(json, QStringLiteral("endpoint"), details.endpoint, failure)) {
        return Failure(failure);
    }
    return details;
}

Result<PgyTokenEntity> PgyTokenEntity::fromJson(const QJsonObject& json)
{
    PgyTokenEntity token;
    const Result<std::optional<int>> code = readInt(json, QStringLiteral("code"));
    if (!code) {
        return Failure(code.error());
    }
    // An absent or null "code" stays empty rather than failing.
    token.code = *code;
    QString failure;
    if (!takeText(json, QStringLiteral("message"), token.message, failure)) {
        return Failure(failure);
    }
    const Result<QJsonObject> data = readObject(json, QStringLiteral("data"));
    if (!data) {
        return Failure(data.error());
    }
    Result<Details> details = Details::fromJson(*data);
    if (!details) {
        return Failure(details.error());
    }
    token.details = std::move(details).value();
    return token;
}

QString PgyTokenEntity::toString() const
{
    // Absent members show as empty text.
    return QStringLiteral("message = ") + message.value_or(QString()) + QStringLiteral(" \nendpoint = ") +
           details.endpoint.value_or(QString()) + QStringLiteral(" \nkey = ") + details.params.key.value_or(QString());
}

PgyEntity PgyEntity::fromToken(const PgyTokenEntity& token)
{
    // The key comes from params, not the outer key of the data object.
    return PgyEntity{token.details.endpoint, token.details.params.key, token.details.params.signature,
                     token.details.params.xCosSecurityToken};
}

bool PgyEntity::isOk() const
{
    // Present but empty counts as missing, so a token whose reply held "" for any of the four
    // texts is not usable.
    const auto filled = [](const std::optional<QString>& text) { return text.has_value() && !text->isEmpty(); };
    return filled(endpoint) && filled(key) && filled(signature) && filled(xCosSecurityToken);
}

Result<ReleaseResultEntity> ReleaseResultEntity::fromJson(const QJsonObject& json)
{
    const Result<std::optional<int>> code = readInt(json, QStringLiteral("code"));
    if (!code) {
        return Failure(code.error());
    }
    ReleaseResultEntity result;
    result.code = *code;
    const QJsonValue data = json.value(QStringLiteral("data"));
    // Only an object is kept; absent or null leaves data at its default, and any other kind fails.
    if (data.isObject()) {
        result.data = data.toObject();
    } else if (!data.isUndefined() && !data.isNull()) {
        return Failure(QStringLiteral("\"data\" 不是对象"));
    }
    return result;
}

} // namespace velmora
