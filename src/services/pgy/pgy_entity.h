#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

#include "store/result.h"

namespace velmora {

// The upload credential the Pgyer service hands out for one new build (answer of "getCOSToken").
// Reading fails (with the cause as the error) when an object is missing or a member has the wrong
// kind.
struct PgyTokenEntity
{
    struct Params
    {
        std::optional<QString> signature;         // "signature"
        std::optional<QString> xCosSecurityToken; // "x-cos-security-token"
        std::optional<QString> key;               // "key"

        static Result<Params> fromJson(const QJsonObject& json);
    };

    struct Details
    {
        Params params;                   // "params"
        std::optional<QString> key;      // "key"
        std::optional<QString> endpoint; // "endpoint": where the file is uploaded

        static Result<Details> fromJson(const QJsonObject& json);
    };

    std::optional<int> code;        // "code": 0 means success
    std::optional<QString> message; // "message"
    Details details;                // "data"

    static Result<PgyTokenEntity> fromJson(const QJsonObject& json);

    // "message = …", the endpoint and the key; never the security token or the signature.
    QString toString() const;
};

// The flattened credential the upload and the status query use.
struct PgyEntity
{
    std::optional<QString> endpoint;
    std::optional<QString> key;
    std::optional<QString> signature;
    std::optional<QString> xCosSecurityToken;

    static PgyEntity fromToken(const PgyTokenEntity& token);
    // All four present and not empty.
    bool isOk() const;
};

// One answer of the status query ("buildInfo"). A query that failed at the HTTP level is an entity
// with neither member.
struct ReleaseResultEntity
{
    std::optional<int> code;         // "code": 1246 and 1247 mean still processing
    std::optional<QJsonObject> data; // "data": the build information

    static Result<ReleaseResultEntity> fromJson(const QJsonObject& json);
};

} // namespace velmora
