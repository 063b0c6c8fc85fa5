#include "services/pgy/pgy_entity.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

void setError(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
}

// A text member: a string, or absent/null. Anything else is an error.
bool readText(const QJsonObject& json, const QString& key, std::optional<QString>& out, QString* error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString()) {
        setError(error, QStringLiteral("\"%1\" 不是文本").arg(key));
        return false;
    }
    out = value.toString();
    return true;
}

// A whole-number member: an integral number, or absent/null.
bool readInt(const QJsonObject& json, const QString& key, std::optional<int>& out, QString* error)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max()) {
        setError(error, QStringLiteral("\"%1\" 不是整数").arg(key));
        return false;
    }
    out = static_cast<int>(number);
    return true;
}

// A required object member.
bool readObject(const QJsonObject& json, const QString& key, QJsonObject& out, QString* error)
{
    const QJsonValue value = json.value(key);
    if (!value.isObject()) {
        setError(error, value.isUndefined() || value.isNull() ? QStringLiteral("缺少对象 \"%1\"").arg(key)
                                                              : QStringLiteral("\"%1\" 不是对象").arg(key));
        return false;
    }
    out = value.toObject();
    return true;
}

} // namespace

std::optional<PgyTokenEntity::Params> PgyTokenEntity::Params::fromJson(const QJsonObject& json, QString* error)
{
    Params params;
    if (!readText(json, QStringLiteral("signature"), params.signature, error) ||
        !readText(json, QStringLiteral("x-cos-security-token"), params.xCosSecurityToken, error) ||
        !readText(json, QStringLiteral("key"), params.key, error)) {
        return std::nullopt;
    }
    return params;
}

std::optional<PgyTokenEntity::Details> PgyTokenEntity::Details::fromJson(const QJsonObject& json, QString* error)
{
    Details details;
    QJsonObject paramsJson;
    if (!readObject(json, QStringLiteral("params"), paramsJson, error)) {
        return std::nullopt;
    }
    std::optional<Params> params = Params::fromJson(paramsJson, error);
    if (!params || !readText(json, QStringLiteral("key"), details.key, error) ||
        !readText(json, QStringLiteral("endpoint"), details.endpoint, error)) {
        return std::nullopt;
    }
    details.params = *params;
    return details;
}

std::optional<PgyTokenEntity> PgyTokenEntity::fromJson(const QJsonObject& json, QString* error)
{
    PgyTokenEntity token;
    if (!readInt(json, QStringLiteral("code"), token.code, error) ||
        !readText(json, QStringLiteral("message"), token.message, error)) {
        return std::nullopt;
    }
    QJsonObject data;
    if (!readObject(json, QStringLiteral("data"), data, error)) {
        return std::nullopt;
    }
    std::optional<Details> details = Details::fromJson(data, error);
    if (!details) {
        return std::nullopt;
    }
    token.details = *details;
    return token;
}

QString PgyTokenEntity::toString() const
{
    return QStringLiteral("message = ") + message.value_or(QString()) + QStringLiteral(" \nendpoint = ") +
           details.endpoint.value_or(QString()) + QStringLiteral(" \nkey = ") + details.params.key.value_or(QString());
}

PgyEntity PgyEntity::fromToken(const PgyTokenEntity& token)
{
    return PgyEntity{token.details.endpoint, token.details.params.key, token.details.params.signature,
                     token.details.params.xCosSecurityToken};
}

bool PgyEntity::isOk() const
{
    const auto filled = [](const std::optional<QString>& text) { return text.has_value() && !text->isEmpty(); };
    return filled(endpoint) && filled(key) && filled(signature) && filled(xCosSecurityToken);
}

std::optional<ReleaseResultEntity> ReleaseResultEntity::fromJson(const QJsonObject& json, QString* error)
{
    ReleaseResultEntity result;
    if (!readInt(json, QStringLiteral("code"), result.code, error)) {
        return std::nullopt;
    }
    const QJsonValue data = json.value(QStringLiteral("data"));
    if (data.isObject()) {
        result.data = data.toObject();
    } else if (!data.isUndefined() && !data.isNull()) {
        setError(error, QStringLiteral("\"data\" 不是对象"));
        return std::nullopt;
    }
    return result;
}

} // namespace velmora
