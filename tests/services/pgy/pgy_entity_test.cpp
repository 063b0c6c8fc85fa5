/*
 * Tests how pgy JSON answers become entities. PgyTokenEntity::fromJson reads the upload
 * credential, PgyEntity::fromToken and isOk cover the four fields an upload needs, and
 * ReleaseResultEntity::fromJson reads publishing results. Each parse returns either the entity or
 * a non-empty error text. The cases separate members that may be absent from members whose wrong
 * type is an error.
 */
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "services/pgy/pgy_entity.h"

using namespace velmora;

namespace {

// Invalid JSON or a document that is not an object yields an empty object.
QJsonObject parse(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

} // namespace

TEST(PgyTokenEntity, ReadsTheCredentialAndItsTextFormLeavesOutSecrets)
{
    // Unknown members such as extra are ignored; key appears in data as well as in params.
    const auto token = PgyTokenEntity::fromJson(parse(R"({"code":0,"message":"ok","extra":1,
        "data":{"params":{"signature":"SIG-xyz","x-cos-security-token":"TOKEN-abc","key":"k-1"},
                "key":"k-1","endpoint":"https://upload.example/cos"}})"));
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(token->code, 0);
    const PgyEntity pgy = PgyEntity::fromToken(*token);
    EXPECT_EQ(pgy.endpoint, QStringLiteral("https://upload.example/cos"));
    EXPECT_EQ(pgy.key, QStringLiteral("k-1"));
    EXPECT_EQ(pgy.signature, QStringLiteral("SIG-xyz"));
    EXPECT_EQ(pgy.xCosSecurityToken, QStringLiteral("TOKEN-abc"));
    EXPECT_TRUE(pgy.isOk());
    // The text form lists message, endpoint and key, but not the signature or the security token.
    EXPECT_EQ(token->toString(), QStringLiteral("message = ok \nendpoint = https://upload.example/cos \nkey = k-1"));

    // With params empty, every string is absent and code is unset, so the resulting PgyEntity is
    // not usable.
    const auto bare = PgyTokenEntity::fromJson(parse(R"({"data":{"params":{}}})"));
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->code, std::nullopt);
    EXPECT_EQ(bare->toString(), QStringLiteral("message =  \nendpoint =  \nkey = "));
    EXPECT_FALSE(PgyEntity::fromToken(*bare).isOk());
}

TEST(PgyTokenEntity, MissingOrMistypedMembersAreErrors)
{
    // Each row breaks one rule. data is missing, null, not an object or lacks an object params, or
    // else code, signature or endpoint has the wrong JSON type; code 0.5 is rejected although it
    // is a number.
    const char* rows[] = {
        R"({"code":0})",
        R"({"code":0,"data":null})",
        R"({"code":0,"data":[]})",
        R"({"code":0,"data":{"key":"k"}})",
        R"({"code":0,"data":{"params":"x"}})",
        R"({"code":"0","data":{"params":{}}})",
        R"({"code":0.5,"data":{"params":{}}})",
        R"({"code":0,"data":{"params":{"signature":12}}})",
        R"({"code":0,"data":{"params":{},"endpoint":true}})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const auto token = PgyTokenEntity::fromJson(parse(row));
        ASSERT_FALSE(token.ok());
        EXPECT_FALSE(token.error().isEmpty());
    }
}

TEST(PgyEntity, IsOkNeedsAllFourFilled)
{
    const PgyEntity full{QStringLiteral("e"), QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("t")};
    EXPECT_TRUE(full.isOk());
    // Each of the four members is optional, so every one is checked both emptied and removed.
    for (auto member : {&PgyEntity::endpoint, &PgyEntity::key, &PgyEntity::signature, &PgyEntity::xCosSecurityToken}) {
        PgyEntity empty = full;
        empty.*member = QString();
        EXPECT_FALSE(empty.isOk());
        PgyEntity absent = full;
        (absent.*member).reset();
        EXPECT_FALSE(absent.isOk());
    }
}

TEST(ReleaseResultEntity, CodeAndDataObject)
{
    struct Row
    {
        const char* json;
        bool readable;
        std::optional<int> code;
        bool hasData;
    };
    // code and data may be absent, and null data counts as absent; a string where an integer or
    // object belongs makes the whole answer unreadable.
    const Row rows[] = {
        {R"({"code":1246,"message":"busy"})", true, 1246, false},
        {R"({"code":0,"data":{"buildKey":"k"}})", true, 0, true},
        {R"({"code":0,"data":null})", true, 0, false},
        {R"({"message":"no code"})", true, std::nullopt, false},
        {R"({"code":0,"data":"text"})", false, std::nullopt, false},
        {R"({"code":"1246"})", false, std::nullopt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        const auto result = ReleaseResultEntity::fromJson(parse(row.json));
        ASSERT_EQ(result.ok(), row.readable);
        if (result) {
            EXPECT_EQ(result->code, row.code);
            EXPECT_EQ(result->data.has_value(), row.hasData);
        }
    }
}
