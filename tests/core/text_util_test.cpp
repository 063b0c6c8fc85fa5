/*
 * Table tests for small text helpers and the address checks; each row pairs an input with its
 * exact expected output, and SCOPED_TRACE names the failing input.
 */
#include <gtest/gtest.h>

#include "core/text_util.h"
#include "core/url_check_util.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;

// Units start at the largest needed one, and every smaller unit is always shown. For example, 3723
// seconds gives 1 hour, 2 minutes and 3 seconds, and 90061 gives 25 hours because hours are never
// folded into days.
TEST(TextUtil, FormatSecondsShowsLargerUnitsOnlyWhenNeeded)
{
    const std::vector<std::pair<qint64, QString>> rows{
        {0, u"0秒"_s},
        {59, u"59秒"_s},
        {60, u"1分0秒"_s},
        {61, u"1分1秒"_s},
        {3599, u"59分59秒"_s},
        {3600, u"1小时0分0秒"_s},
        {3661, u"1小时1分1秒"_s},
        {3723, u"1小时2分3秒"_s},
        {90061, u"25小时1分1秒"_s},
    };
    for (const auto& [seconds, expected] : rows) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(formatSeconds(seconds), expected);
    }
}

// The variant is the first capitalised word after "assemble", lower-cased; a digit before it is
// skipped, as in assemble2Debug. A lower-case letter right after "assemble", or nothing after it,
// gives an empty string.
TEST(TextUtil, ExtractsTheVariantWordOfAnAssembleTask)
{
    const std::vector<std::pair<QString, QString>> rows{
        {u"assembleDevDebug"_s, u"dev"_s}, {u"assembleRelease"_s, u"release"_s}, {u"assemble"_s, QString()},
        {u"bundleRelease"_s, QString()},   {u"assembledebug"_s, QString()},      {u"assembleX"_s, u"x"_s},
        {u"assemble2Debug"_s, u"debug"_s},
    };
    for (const auto& [task, expected] : rows) {
        SCOPED_TRACE(task.toStdString());
        EXPECT_EQ(extractFirstWordAfterAssemble(task), expected);
    }
}

// Valid JSON is indented by two spaces, keeps member order and leaves non-ASCII as it is; text
// that does not parse, including empty text, comes back unchanged.
TEST(TextUtil, FormatJsonIndentsByTwoAndKeepsMemberOrder)
{
    EXPECT_EQ(formatJson(uR"({"b":1,"a":[1,"x"],"c":{},"d":"中文"})"_s),
              u"{\n  \"b\": 1,\n  \"a\": [\n    1,\n    \"x\"\n  ],\n  \"c\": {},\n  \"d\": \"中文\"\n}"_s);
    for (const QString& text : {u"not json"_s, u"{\"a\":"_s, QString(), u"打包失败"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(formatJson(text), text);
    }
}

// empty() is true only for no value, an empty string or the exact text "null"; case matters, and a
// blank counts as content.
TEST(TextUtil, SmallTextHelpers)
{
    EXPECT_EQ(escapeBackslashes(u"C:\\Program Files\\Java\\jdk-17"_s), u"C:\\\\Program Files\\\\Java\\\\jdk-17"_s);
    EXPECT_EQ(escapeBackslashes(u"/usr/lib/jvm"_s), u"/usr/lib/jvm"_s);
    EXPECT_EQ(getFirstLine(u"java 17.0.2\nJava(TM) SE"_s), u"java 17.0.2"_s);
    EXPECT_EQ(getFirstLine(u"one line"_s), u"one line"_s);
    EXPECT_EQ(getFirstLine(u"\nsecond"_s), QString());

    EXPECT_TRUE(empty(std::nullopt));
    EXPECT_TRUE(empty(QString()));
    EXPECT_TRUE(empty(u"null"_s));
    EXPECT_FALSE(empty(u" "_s));
    EXPECT_FALSE(empty(u"NULL"_s));
    EXPECT_FALSE(empty(u"x"_s));
}

// Accepted are https, ssh, git and the git@host:path form, in any case, ending in .git with at
// most one slash after it. Line breaks, non-ASCII characters and other schemes are refused.
TEST(UrlCheckUtil, GitAddresses)
{
    const std::vector<std::pair<QString, bool>> rows{
        {u"https://github.example.com/team/app.git"_s, true},
        {u"HTTPS://EXAMPLE.COM/TEAM/APP.GIT"_s, true},
        {u"git@code.example.com:team/app.git"_s, true},
        {u"ssh://git@code.example.com:2222/team/app.git/"_s, true},
        {u"git://127.0.0.1/app.git"_s, true},
        {u"https://example.com/team/app"_s, false},
        {u"https://example.com/team/app.git//"_s, false},
        {u"ftp://example.com/app.git"_s, false},
        {u"https://example.com/team/app.git\n"_s, false},
        {u"https://example.com/tëam/app.git"_s, false},
        {QString(), false},
    };
    for (const auto& [url, valid] : rows) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(isValidGitUrl(url), valid);
    }
}

// Only http and https with a dotted host pass; localhost, a one-letter last label, a blank and a
// line break all fail, while port, query and fragment are allowed.
TEST(UrlCheckUtil, WebAddresses)
{
    const std::vector<std::pair<QString, bool>> rows{
        {u"https://example.com"_s, true},
        {u"http://files.example.com:8080/bucket/a_b-c.apk?x=1&y=%20#top"_s, true},
        {u"HTTPS://WWW.EXAMPLE.ORG/"_s, true},
        {u"https://localhost"_s, false},
        {u"https://example.c"_s, false},
        {u"ftp://example.com"_s, false},
        {u"https://example.com/a b"_s, false},
        {u"https://example.com\n"_s, false},
        {QString(), false},
    };
    for (const auto& [url, valid] : rows) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_EQ(isHttpsUrl(url), valid);
    }
}

} // namespace
} // namespace velmora
