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
        {"vertical tab and form feed are blanks", "\v\f step \f\v", u"step"_s},
        {"other control characters are kept", "\x1c step\x1f\n", u"\x1c step\x1f"_s},
        {"a non-breaking space counts as blank", "\xc2\xa0step\xc2\xa0", u"step"_s},
    };
    // One text for all rows, as the runner keeps it: nothing of a longer row may leak into a shorter one.
    QString text;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(decodeOutputChunkInto(row.bytes, text));
        trimInPlace(text);
        EXPECT_EQ(text, row.expected);
        EXPECT_EQ(text, decodeOutputChunk(row.bytes).value_or(u"?"_s).trimmed());
        // Plain ASCII takes the runner's other way, as bytes trimmed in place: it must end the same.
        if (isAscii(row.bytes)) {
            QString scratch = u"left over from a longer piece"_s;
            const OutputPiece piece(trimAsciiSpace(row.bytes), scratch);
            EXPECT_EQ(piece.isEmpty(), row.expected.isEmpty());
            EXPECT_EQ(piece.utf8(), row.expected.toUtf8());
            EXPECT_EQ(piece.text(), row.expected);
        }
    }
}

TEST(OutputDecoding, AsciiIsToldFromEverythingElseInEveryPosition)
{
    // The check looks at eight bytes at a time; a high byte must be seen wherever it falls.
    const QByteArray plain(21, 'a');
    EXPECT_TRUE(isAscii(plain));
    EXPECT_TRUE(isAscii(QByteArray()));
    for (qsizetype at = 0; at < plain.size(); ++at) {
        QByteArray bytes = plain;
        bytes[at] = '\x80';
        EXPECT_FALSE(isAscii(bytes)) << "high byte at " << at;
    }
}

TEST(OutputDecoding, APieceMadeOfTextGivesItsUtf8AndAKeptTextSurvivesTheNextPiece)
{
    const QString message = u"拒绝执行：分支名"_s;
    const OutputPiece fromText(message);
    EXPECT_EQ(fromText.utf8(), message.toUtf8());
    EXPECT_EQ(&fromText.text(), &message) << "no copy of a text piece";

    QString scratch;
    const QString kept = OutputPiece(QByteArrayView("first"), scratch).text();
    EXPECT_EQ(OutputPiece(QByteArrayView("second piece"), scratch).text(), u"second piece"_s);
    EXPECT_EQ(kept, u"first"_s);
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
