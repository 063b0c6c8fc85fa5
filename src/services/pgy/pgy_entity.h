#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace velmora {

// The upload credential the Pgyer service hands out for one new build (answer of "getCOSToken").
// Reading fails (nothing, with the cause in `error`) when an object is missing or a member has the
// wrong kind.
struct PgyTokenEntity
{
    struct Params
    {
        std::optional<QString> signature;         // "signature"
        std::optional<QString> xCosSecurityToken; // "x-cos-security-token"
        std::optional<QString> key;               // "key"

        static std::optional<Params> fromJson(const QJsonObject& json, QString* error = nullptr);
    };

    struct Details
    {
        Params params;                   // "params"
        std::optional<QString> key;      // "key"
        std::optional<QString> endpoint; // "endpoint": where the file is uploaded

        static std::optional<Details> fromJson(const QJsonObject& json, QString* error = nullptr);
    };

    std::optional<int> code;        // "code": 0 means success
    std::optional<QString> message; // "message"
    Details details;                // "data"

    static std::optional<PgyTokenEntity> fromJson(const QJsonObject& json, QString* error = nullptr);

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

    static std::optional<ReleaseResultEntity> fromJson(const QJsonObject& json, QString* error = nullptr);
};

} // namespace velmora
