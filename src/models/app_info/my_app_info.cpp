/*
 * Converts the build-info record to and from JSON by walking one table that pairs each stored key
 * with a pointer to its text member, so every conversion agrees on the 23 keys and their order.
 * assembleOrders is handled separately, after the table. toJsonString writes through an ordered
 * JSON object, so the text keeps table order, while toJson fills a QJsonObject, which keeps its
 * keys sorted. Reading goes from text to a parsed document to fromJson, which checks each value's
 * type and stops at the first wrong one.
 */
#include "models/app_info/my_app_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

using TextMember = std::optional<QString> MyAppInfo::*;

// The text members in the order of the stored format; "assembleOrders" follows them.
const std::array<std::pair<const char*, TextMember>, 23> kTextMembers{{
    {"buildKey", &MyAppInfo::buildKey},
    {"buildType", &MyAppInfo::buildType},
    {"buildIsFirst", &MyAppInfo::buildIsFirst},
    {"buildIsLastest", &MyAppInfo::buildIsLastest},
    {"buildFileKey", &MyAppInfo::buildFileKey},
    {"buildFileName", &MyAppInfo::buildFileName},
    {"buildFileSize", &MyAppInfo::buildFileSize},
    {"buildName", &MyAppInfo::buildName},
    {"buildVersion", &MyAppInfo::buildVersion},
    {"buildVersionNo", &MyAppInfo::buildVersionNo},
    {"buildBuildVersion", &MyAppInfo::buildBuildVersion},
    {"buildIdentifier", &MyAppInfo::buildIdentifier},
    {"buildIcon", &MyAppInfo::buildIcon},
    {"buildDescription", &MyAppInfo::buildDescription},
    {"buildUpdateDescription", &MyAppInfo::buildUpdateDescription},
    {"buildScreenshots", &MyAppInfo::buildScreenshots},
    {"buildShortcutUrl", &MyAppInfo::buildShortcutUrl},
    {"buildCreated", &MyAppInfo::buildCreated},
    {"buildUpdated", &MyAppInfo::buildUpdated},
    {"buildQRCodeURL", &MyAppInfo::buildQRCodeURL},
    {"uploadPlatform", &MyAppInfo::uploadPlatform},
    {"errCode", &MyAppInfo::errCode},
    {"errMessage", &MyAppInfo::errMessage},
}};
// Written after every table entry, so it is always the last key in toJsonString's output.
constexpr const char* kAssembleOrders = "assembleOrders";

} // namespace

QJsonObject MyAppInfo::toJson() const
{
    QJsonObject json;
    for (const auto& [key, member] : kTextMembers) {
        const std::optional<QString>& value = this->*member;
        // An absent member is written as an explicit null rather than left out.
        json.insert(QLatin1String(key), value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
    }
    json.insert(QLatin1String(kAssembleOrders), assembleOrders ? QJsonValue(QJsonArray::fromStringList(*assembleOrders))
                                                               : QJsonValue(QJsonValue::Null));
    return json;
}

QString MyAppInfo::toJsonString() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& [key, member] : kTextMembers) {
        const std::optional<QString>& value = this->*member;
        // toStdString gives UTF-8, which the JSON library expects.
        json[key] = value ? nlohmann::ordered_json(value->toStdString()) : nlohmann::ordered_json(nullptr);
    }
    if (assembleOrders) {
        nlohmann::ordered_json orders = nlohmann::ordered_json::array();
        for (const QString& order : *assembleOrders) {
            orders.push_back(order.toStdString());
        }
        json[kAssembleOrders] = std::move(orders);
    } else {
        json[kAssembleOrders] = nullptr;
    }
    // Compact, non-ASCII as is; QString always yields valid UTF-8, "replace" only guards the dump.
    return QString::fromStdString(json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

Result<MyAppInfo> MyAppInfo::fromJson(const QJsonObject& json)
{
    MyAppInfo info;
    for (const auto& [key, member] : kTextMembers) {
        const QJsonValue value = json.value(QLatin1String(key));
        if (value.isString()) {
            // Only a text value fills the member; null or a missing key leaves it absent. A number
            // such as "buildKey": 5 fails, and the message names the key.
            info.*member = value.toString();
        } else if (!value.isUndefined() && !value.isNull()) {
            return Failure(QStringLiteral("\"%1\" 不是文本").arg(QLatin1String(key)));
        }
    }
    const QJsonValue orders = json.value(QLatin1String(kAssembleOrders));
    // Set to an empty list before the value is read. A record whose assembleOrders was absent
    // (written as null) therefore reads back with an empty list and no longer compares equal to
    // the original.
    info.assembleOrders = QStringList();
    if (orders.isArray()) {
        for (const QJsonValue& order : orders.toArray()) {
            // The first element that is not text fails the whole read.
            if (!order.isString()) {
                return Failure(QStringLiteral("\"assembleOrders\" 含有非文本的元素"));
            }
            info.assembleOrders->append(order.toString());
        }
    } else if (!orders.isUndefined() && !orders.isNull()) {
        return Failure(QStringLiteral("\"assembleOrders\" 不是列表"));
    }
    return info;
}

Result<MyAppInfo> MyAppInfo::fromJsonString(const QString& text)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    // The message carries Qt's error text and the byte offset into the UTF-8 form of the text.
    if (parseError.error != QJsonParseError::NoError) {
        return Failure(QStringLiteral("构建信息不是有效的 JSON：%1（位置 %2）")
                           .arg(parseError.errorString())
                           .arg(parseError.offset));
    }
    // Valid JSON that is not an object, such as "[]", fails here.
    if (!document.isObject()) {
        return Failure(QStringLiteral("构建信息不是 JSON 对象"));
    }
    return fromJson(document.object());
}

} // namespace velmora
