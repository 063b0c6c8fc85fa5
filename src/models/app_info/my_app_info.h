#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/result.h"

namespace velmora {

// The build-info record of one job: what the APK is, where it can be downloaded, or what went wrong.
// Its JSON text (docs/build-info-json.md) is stored in the job history, so the member names, their
// order and the escaping are a stored format. Every member is optional; absent is written as null.
struct MyAppInfo
{
    std::optional<QString> buildKey;
    std::optional<QString> buildType;
    std::optional<QString> buildIsFirst;
    std::optional<QString> buildIsLastest;
    std::optional<QString> buildFileKey;
    std::optional<QString> buildFileName;
    std::optional<QString> buildFileSize;
    std::optional<QString> buildName;
    std::optional<QString> buildVersion;
    std::optional<QString> buildVersionNo;
    std::optional<QString> buildBuildVersion;
    std::optional<QString> buildIdentifier;
    std::optional<QString> buildIcon;
    std::optional<QString> buildDescription;
    std::optional<QString> buildUpdateDescription;
    std::optional<QString> buildScreenshots;
    std::optional<QString> buildShortcutUrl;
    std::optional<QString> buildCreated;
    std::optional<QString> buildUpdated;
    std::optional<QString> buildQRCodeURL;
    std::optional<QString> uploadPlatform;
    std::optional<QString> errCode;
    std::optional<QString> errMessage;
    std::optional<QStringList> assembleOrders;

    // The 24 members as a JSON object (member order is kept only by toJsonString).
    QJsonObject toJson() const;
    // One compact JSON object, members in the fixed order; only the quote, the backslash and control
    // characters are escaped, every other character is written as it is.
    QString toJsonString() const;

    // Each text member must be a text or null (anything else fails, with the cause as the error);
    // "assembleOrders" must be a list of texts, and absent or null reads as the empty list. Other
    // members are ignored.
    static Result<MyAppInfo> fromJson(const QJsonObject& json);
    static Result<MyAppInfo> fromJsonString(const QString& text);

    bool operator==(const MyAppInfo&) const = default;
};

} // namespace velmora
