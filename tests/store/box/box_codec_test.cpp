/*
 * Tests the box value codec and the frames built on it. BoxWriter turns a BoxValue into bytes and
 * BoxReader turns bytes back into a value, each recording failure and an error text. The tests pin
 * exact bytes, lenient reads, exact error texts and a nesting limit. Frames wrap a key, an
 * optional value and a checksum, and decodeBoxFrame classifies each one as Ok, End, Torn or
 * Corrupt. Records go through an adapter that registerPairRecord installs before every test.
 */
#include <QtEndian>
#include <cmath>

#include <gtest/gtest.h>

#include "box_test_support.h"
#include "store/box/box_codec.h"
#include "store/box/box_frame.h"

namespace velmora::test {
namespace {

// Serializes one value and records a test failure if the writer reports one; the bytes are
// returned either way.
QByteArray encode(const BoxValue& value)
{
    BoxWriter writer;
    writer.write(value);
    EXPECT_FALSE(writer.failed()) << writer.error().toStdString();
    return writer.bytes();
}

// Compares decoded values; records by their fields, since decoding makes new objects.
bool sameValue(const BoxValue& a, const BoxValue& b)
{
    if (a.is<BoxRecordPtr>() || b.is<BoxRecordPtr>()) {
        return pairText(a) == pairText(b);
    }
    const auto* listA = a.get<std::vector<BoxValue>>();
    const auto* listB = b.get<std::vector<BoxValue>>();
    // Lists are compared element by element with this same function, so records nested in lists
    // are also matched by their fields; the four-iterator std::equal also fails when the lengths
    // differ.
    if (listA != nullptr && listB != nullptr) {
        return std::equal(listA->begin(), listA->end(), listB->begin(), listB->end(), sameValue);
    }
    // Every other kind of value relies on BoxValue's own equality.
    return a == b;
}

class BoxCodec : public ::testing::Test
{
protected:
    // Installs the PairRecord adapter so records can be written and read, and so the row in which
    // the adapter rejects a record has an adapter to ask.
    void SetUp() override { registerPairRecord(); }
};

struct RoundTripRow
{
    const char* name;
    BoxValue value;
    const char* hex; // the exact bytes expected
};

TEST_F(BoxCodec, EveryValueTypeWritesItsBytesAndReadsBack)
{
    const std::vector<RoundTripRow> rows = {
        {"no value", BoxValue{}, "00"},
        {"whole number 1", std::int64_t{1}, "01 000000000000f03f"},
        {"negative whole number", std::int64_t{-2}, "01 00000000000000c0"},
        {"whole number 2^53", std::int64_t{9007199254740992}, "01 0000000000004043"},
        {"real number", 2.5, "02 0000000000000440"},
        {"true", true, "03 01"},
        {"false", false, "03 00"},
        {"text", QStringLiteral("k"), "04 01000000 6b"},
        {"multi-byte text", QStringLiteral("中"), "04 03000000 e4b8ad"},
        {"empty text", QString(), "04 00000000"},
        {"bytes", QByteArray("\x01\x02\x03", 3), "05 03000000 010203"},
        {"whole numbers", QList<std::int64_t>{1, -2}, "06 02000000 000000000000f03f 00000000000000c0"},
        {"real numbers", QList<double>{0.5}, "07 01000000 000000000000e03f"},
        {"booleans", QList<bool>{true, false}, "08 02000000 01 00"},
        {"texts", QStringList{QStringLiteral("a"), QString()}, "09 02000000 01000000 61 00000000"},
        {"list of any values", std::vector<BoxValue>{std::int64_t{1}, BoxValue{}, QStringLiteral("b")},
         "0a 03000000 01 000000000000f03f 00 04 01000000 62"},
        {"table", BoxValue::Table{{QStringLiteral("a"), true}}, "0b 01000000 04 01000000 61 03 01"},
        {"references", BoxReferences{QStringLiteral("other"), {std::uint32_t{7}, QStringLiteral("k")}},
         "0c 02000000 05 6f74686572 00 07000000 01 01 6b"},
        // Types of the box storage that the stores never write but must read in a box of other origin.
        {"date-time", BoxDateTime{1700000000000, std::nullopt}, "10 00008056febc7842"},
        {"date-time before the epoch, in UTC", BoxDateTime{-86400000, true}, "12 00000000709994c1 01"},
        {"date-time in local time", BoxDateTime{1700000000000, false}, "12 00008056febc7842 00"},
        {"big integer", BoxBigInteger{QStringLiteral("-123456789012345678901234567890")},
         "11 1f 2d313233343536373839303132333435363738393031323334353637383930"},
        {"record", BoxRecordPtr(pair(QStringLiteral("k"), QStringLiteral("v"))),
         "21 02 01 04 01000000 6b 02 04 01000000 76"},
        {"list of records", std::vector<BoxValue>{BoxRecordPtr(pair(QStringLiteral("a"), QStringLiteral("b")))},
         "0a 01000000 21 02 01 04 01000000 61 02 04 01000000 62"},
    };
    // Each row is written, its bytes are checked exactly, and then it is read back into an equal
    // value with nothing left over.
    for (const RoundTripRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = encode(row.value);
        // Both sides go through toHex(' '), so a mismatch prints as spaced hex.
        EXPECT_EQ(bytes.toHex(' '), fromHex(row.hex).toHex(' '));
        BoxReader reader(bytes);
        const BoxValue back = reader.read();
        EXPECT_FALSE(reader.failed()) << reader.error().toStdString();
        // A remaining() of zero shows that the reader used exactly the bytes of one value.
        EXPECT_EQ(reader.remaining(), 0u);
        EXPECT_TRUE(sameValue(back, row.value));
    }
}

TEST_F(BoxCodec, ReadingIsLenientWhereTheFileFormatSaysSo)
{
    struct Row
    {
        const char* name;
        const char* hex;
        BoxValue expected;
    };
    // Reading accepts input the writer never produces. A real number in a whole-number slot is
    // truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. A value too large clamps to the
    // int64 maximum, and any non-zero byte counts as true.
    const std::vector<Row> rows = {
        {"whole number truncates 2.9", "01 3333333333330740", std::int64_t{2}},
        {"whole number truncates -2.9", "01 33333333333307c0", std::int64_t{-2}},
        {"whole number out of range clamps", "01 000000000000f07f", std::numeric_limits<std::int64_t>::max()},
        {"any non-zero byte is true", "03 05", true},
        {"boolean list non-zero", "08 02000000 07 00", QList<bool>{true, false}},
        {"date-time truncates and any non-zero zone byte is UTC", "12 9a9999999999f93f 07", BoxDateTime{1, true}},
        {"whole number list truncates", "06 01000000 000000000000f8bf", QList<std::int64_t>{-1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = fromHex(row.hex);
        BoxReader reader(bytes);
        const BoxValue value = reader.read();
        EXPECT_FALSE(reader.failed()) << reader.error().toStdString();
        // Plain equality is enough because no row holds a record.
        EXPECT_TRUE(value == row.expected);
    }
}

TEST_F(BoxCodec, DamagedValuesFailWithTheStorageMessage)
{
    struct Row
    {
        const char* name;
        const char* hex;
        QString message;
    };
    // In these rows, a shortage of input reports this one text, whether a value is cut short or a
    // declared length or count exceeds what follows.
    const QString notEnough = QStringLiteral("Not enough bytes available.");
    const std::vector<Row> rows = {
        {"empty input", "", notEnough},
        {"whole number cut", "01 0000", notEnough},
        {"text longer than the data", "04 05000000 6b", notEnough},
        {"huge whole-number list", "06 ffffffff", notEnough},
        {"huge list of values", "0a ffffffff 00", notEnough},
        {"table missing its value", "0b 01000000 00", notEnough},
        {"references cut in the name", "0c 01000000 09 6f", notEnough},
        {"record cut before its second field", "21 02 01 04 01000000 6b", notEnough},
        {"unused storage type 13", "0d",
         QStringLiteral("Cannot read, unknown typeId: 13. Did you forget to register an adapter?")},
        {"date-time cut", "10 00008056", notEnough},
        {"date-time without its zone flag", "12 00008056febc7842", notEnough},
        {"big integer cut", "11 05 3132", notEnough},
        {"big integer that is no number", "11 02 3161", QStringLiteral("大整数“1a”不是十进制整数。")},
        {"unused storage type 19", "13",
         QStringLiteral("Cannot read, unknown typeId: 19. Did you forget to register an adapter?")},
        {"unregistered record type 42", "2a 00",
         QStringLiteral("Cannot read, unknown typeId: 42. Did you forget to register an adapter?")},
        {"unknown key type in references", "0c 01000000 00 05 00",
         QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {"adapter rejects the record", "21 01 01 04 01000000 6b", QStringLiteral("PairRecord needs fields 1 and 2")},
    };
    // Each damaged input must fail, report exactly this text and return a null value, never a
    // partial one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QByteArray bytes = fromHex(row.hex);
        BoxReader reader(bytes);
        const BoxValue value = reader.read();
        EXPECT_TRUE(reader.failed());
        EXPECT_EQ(reader.error(), row.message);
        EXPECT_TRUE(value.isNull());
    }
}

TEST_F(BoxCodec, DeeplyNestedListsAreRefusedInsteadOfExhaustingTheStack)
{
    // One hundred thousand nested single-element lists, closed by a final no-value byte, make a
    // complete and well-formed input.
    QByteArray bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes += fromHex("0a 01000000");
    }
    bytes += '\0';
    BoxReader reader(bytes);
    reader.read();
    // Since no byte is missing, a shortage error would mean the reader did not stop at a depth
    // limit; any other error passes.
    EXPECT_TRUE(reader.failed());
    EXPECT_NE(reader.error(), QStringLiteral("Not enough bytes available."));
}

// A record type that has no registered adapter.
struct UnknownRecord final : BoxRecord
{};

TEST_F(BoxCodec, WritingARecordWithoutAdapterFailsWithTheStorageMessage)
{
    BoxWriter writer;
    // The record sits inside a list, so the failure has to propagate out of the nested write.
    writer.write(std::vector<BoxValue>{BoxRecordPtr(std::make_shared<UnknownRecord>())});
    ASSERT_TRUE(writer.failed());
    // The message puts the record's type name between a fixed prefix and a fixed suffix.
    EXPECT_TRUE(writer.error().startsWith(QStringLiteral("Cannot write, unknown type: ")));
    EXPECT_TRUE(writer.error().contains(QStringLiteral("UnknownRecord")));
    EXPECT_TRUE(writer.error().endsWith(QStringLiteral(". Did you forget to register an adapter?")));

    BoxWriter frameWriter;
    const BoxValue value = BoxRecordPtr(std::make_shared<UnknownRecord>());
    // Framing a value that cannot be written returns false and leaves the writer empty, so no
    // half-written frame is appended.
    EXPECT_FALSE(appendBoxFrame(frameWriter, std::uint32_t{0}, &value));
    EXPECT_TRUE(frameWriter.bytes().isEmpty());
}

TEST_F(BoxCodec, FramesCarryKeyValueAndChecksum)
{
    BoxWriter writer;
    const BoxValue record = BoxRecordPtr(pair(QStringLiteral("k"), QStringLiteral("v")));
    // The first frame stores a record under integer key 0; the second passes no value, which marks
    // a deletion of that key.
    ASSERT_TRUE(appendBoxFrame(writer, std::uint32_t{0}, &record));
    ASSERT_TRUE(appendBoxFrame(writer, std::uint32_t{0}, nullptr));
    EXPECT_EQ(writer.bytes().toHex(' '), fromHex("1d000000 00 00000000 21 02 01 04 01000000 6b 02 04 01000000 76 "
                                                 "3aeeae11 0d000000 00 00000000 f9f34617")
                                             .toHex(' '));

    const QByteArray& bytes = writer.bytes();
    // decodeBoxFrame takes the buffer, its size and an offset. The first frame's length of 29 is
    // where the second frame begins, and decoding at offset 42, after both frames, reports End.
    DecodedFrame first = decodeBoxFrame(bytes.constData(), bytes.size(), 0);
    ASSERT_EQ(first.status, FrameStatus::Ok);
    EXPECT_EQ(first.length, 29u);
    EXPECT_FALSE(first.deletion);
    EXPECT_EQ(pairText(first.value), QStringLiteral("k|v"));
    DecodedFrame second = decodeBoxFrame(bytes.constData(), bytes.size(), 29);
    ASSERT_EQ(second.status, FrameStatus::Ok);
    EXPECT_TRUE(second.deletion);
    EXPECT_EQ(decodeBoxFrame(bytes.constData(), bytes.size(), 42).status, FrameStatus::End);
}

TEST_F(BoxCodec, FrameDecodingSortsTornFromCorrupt)
{
    struct Row
    {
        const char* name;
        QByteArray bytes;
        FrameStatus status;
        QString error;
    };
    // A valid frame with the lowest bit of its final byte flipped, so that its checksum no longer
    // matches.
    QByteArray badCrc = frameAround(fromHex("00 01000000 03 01"));
    badCrc[badCrc.size() - 1] = static_cast<char>(badCrc.at(badCrc.size() - 1) ^ 0x01);
    // Torn covers a frame that is short, declares an impossible length or fails its checksum, and
    // no error text is checked for it. Corrupt covers a frame whose checksum holds but whose key
    // or value cannot be decoded, and its text must match exactly.
    const std::vector<Row> rows = {
        {"three bytes", fromHex("1d0000"), FrameStatus::Torn, {}},
        {"length below 8", fromHex("07000000 00 000000"), FrameStatus::Torn, {}},
        {"length past the end", fromHex("ff000000 00 00000000 00 00000000"), FrameStatus::Torn, {}},
        {"wrong checksum", badCrc, FrameStatus::Torn, {}},
        {"unknown key type", frameAround(fromHex("02 00000000 03 01")), FrameStatus::Corrupt,
         QStringLiteral("Unsupported key type. Frame might be corrupted.")},
        {"unknown type id", frameAround(fromHex("00 00000000 0e")), FrameStatus::Corrupt,
         QStringLiteral("Cannot read, unknown typeId: 14. Did you forget to register an adapter?")},
        {"value runs past the frame", frameAround(fromHex("00 00000000 04 09000000 6b")), FrameStatus::Corrupt,
         QStringLiteral("Not enough bytes available.")},
        {"key runs past the frame", frameAround(fromHex("01 05 6b")), FrameStatus::Corrupt,
         QStringLiteral("Not enough bytes available.")},
        {"bytes after the value are skipped", frameAround(fromHex("01 01 6b 03 01 ffff")), FrameStatus::Ok, {}},
        {"text key deletion", frameAround(fromHex("01 01 6b")), FrameStatus::Ok, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DecodedFrame frame = decodeBoxFrame(row.bytes.constData(), row.bytes.size(), 0);
        EXPECT_EQ(frame.status, row.status);
        if (row.status == FrameStatus::Corrupt) {
            EXPECT_EQ(frame.error, row.error);
        }
        // Both Ok frames here span the whole buffer, including trailing bytes after the value, and
        // both use the text key "k".
        if (row.status == FrameStatus::Ok) {
            EXPECT_EQ(frame.length, static_cast<std::uint32_t>(row.bytes.size()));
            EXPECT_TRUE(frame.key == BoxKey(QStringLiteral("k")));
        }
    }
}

} // namespace
} // namespace velmora::test
