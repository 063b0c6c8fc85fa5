#include <gtest/gtest.h>

#include "core/command_util.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(OutputDecoding, DecodesIntoTheTextAndTrimsLikeTrimmed)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const std::vector<Row> rows{
        {"plain line", "BUILD SUCCESSFUL\n", u"BUILD SUCCESSFUL"_s},
        {"white space at both ends", " \t\r\n> Task :app:assemble \r\n", u"> Task :app:assemble"_s},
        {"only white space", " \n\n\t", QString()},
        {"nothing", QByteArray(), QString()},
        {"UTF-8 inside", "  编译完成 \n", u"编译完成"_s},
        {"GBK falls back to Latin-1", "\xd6\xd0\xce\xc4\n", QString::fromLatin1("\xd6\xd0\xce\xc4")},
        {"cut UTF-8 character falls back to Latin-1", "a\xe4\xb8", QString::fromLatin1("a\xe4\xb8")},
        {"lines inside are kept", "one\n two \nthree\n", u"one\n two \nthree"_s},
    };
    // One text for all rows, as the runner keeps it: nothing of a longer row may leak into a shorter one.
    QString text;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(decodeOutputChunkInto(row.bytes, text));
        trimInPlace(text);
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(text, decodeOutputChunk(row.bytes).value_or(u"?"_s).trimmed());
    }
}

TEST(OutputDecoding, ATextKeptByTheReceiverIsNeverOverwritten)
{
    QString text;
    ASSERT_TRUE(decodeOutputChunkInto("first chunk of output\n", text));
    trimInPlace(text);
    const QString kept = text;

    ASSERT_TRUE(decodeOutputChunkInto("  second\n", text));
    trimInPlace(text);
    EXPECT_EQ(kept, u"first chunk of output"_s);
    EXPECT_EQ(text, u"second"_s);

    // Nobody holds the second text: the third chunk is decoded into the same buffer.
    const QChar* buffer = text.constData();
    ASSERT_TRUE(decodeOutputChunkInto("\tthird\n", text));
    trimInPlace(text);
    EXPECT_EQ(text, u"third"_s);
    EXPECT_EQ(text.constData(), buffer);
    EXPECT_EQ(kept, u"first chunk of output"_s);
}

} // namespace
} // namespace velmora
