/*
 * Checks Result in three shapes: a QString value beside a QString error, a move-only value taken
 * out through the rvalue value(), and a void result that holds only an error.
 */
#include <memory>

#include <gtest/gtest.h>

#include "store/result.h"

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

namespace {

// A text result is the case most likely to mix up value and error, since both are QStrings.
Result<QString> readName(bool present)
{
    if (!present) {
        // Wrapping the text in Failure puts it on the error side, while a bare QString return, as
        // on the next path, becomes the value.
        return Failure(u"名字不存在"_s);
    }
    return u"velmora"_s;
}

Result<void> check(int n)
{
    if (n < 0) {
        return Failure(u"负数: %1"_s.arg(n));
    }
    // An empty brace return gives a successful void result.
    return {};
}

} // namespace

TEST(Result, TextValueAndTextErrorStayApart)
{
    const Result<QString> good = readName(true);
    ASSERT_TRUE(good.ok());
    EXPECT_TRUE(static_cast<bool>(good));
    EXPECT_EQ(*good, u"velmora"_s);
    EXPECT_EQ(good->size(), 7);
    EXPECT_EQ(good.valueOr(u"x"_s), u"velmora"_s);
    // toOptional gives the value on success and nullopt on failure, as the bad case below shows.
    EXPECT_EQ(good.toOptional(), std::optional<QString>(u"velmora"_s));

    const Result<QString> bad = readName(false);
    ASSERT_FALSE(bad.ok());
    EXPECT_FALSE(static_cast<bool>(bad));
    EXPECT_EQ(bad.error(), u"名字不存在"_s);
    EXPECT_EQ(bad.valueOr(u"x"_s), u"x"_s);
    EXPECT_EQ(bad.toOptional(), std::nullopt);
}

TEST(Result, MoveOnlyValueIsMovedOut)
{
    Result<std::unique_ptr<int>> r = std::make_unique<int>(42);
    ASSERT_TRUE(r.ok());
    // std::move(r) selects the rvalue value(), which can hand out the unique_ptr; a plain copy of
    // it would not compile.
    std::unique_ptr<int> taken = std::move(r).value();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 42);
}

TEST(Result, VoidResultCarriesOnlyTheError)
{
    EXPECT_TRUE(check(1).ok());
    const Result<void> bad = check(-3);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), u"负数: -3"_s);
}
