/*
 * Implements the shared test helpers: a PairRecord adapter, file reading and writing with gtest
 * checks, hex parsing, and building and scanning frames. The adapter writes a field count of 2,
 * then each field number followed by its text; read takes fields in any order, skips unknown
 * numbers or non-text values, and fails the reader when field 1 or 2 is missing. frameAround
 * builds frames in the layout decodeBoxFrame accepts, which lets tests craft frames whose checksum
 * passes whatever their content.
 */
#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include "box_test_support.h"
#include "store/box/box_frame.h"

namespace velmora::test {

BoxRecordPtr PairRecordAdapter::read(BoxReader& reader) const
{
    const int count = reader.readByte();
    QString fields[2];
    bool present[2] = {false, false};
    // Reading stops at the first reader failure so later bytes are not misread.
    for (int i = 0; i < count && !reader.failed(); ++i) {
        const int number = reader.readByte();
        const BoxValue value = reader.read();
        if ((number == 1 || number == 2) && value.is<QString>()) {
            fields[number - 1] = *value.get<QString>();
            present[number - 1] = true;
        }
    }
    // A failure inside the reader wins, so its own message is the one reported.
    if (reader.failed()) {
        return nullptr;
    }
    if (!present[0] || !present[1]) {
        // This is the error the "record the adapter rejects" row in the box tests expects.
        reader.fail(QStringLiteral("PairRecord needs fields 1 and 2"));
        return nullptr;
    }
    return std::make_shared<PairRecord>(fields[0], fields[1]);
}

void PairRecordAdapter::write(BoxWriter& writer, const BoxRecord& record) const
{
    // The cast assumes a PairRecord, the type this adapter gives as its recordType.
    const auto& pair = static_cast<const PairRecord&>(record);
    writer.writeByte(2);
    writer.writeByte(1);
    writer.write(pair.first);
    writer.writeByte(2);
    writer.write(pair.second);
}

void registerPairRecord()
{
    BoxRegistry::registerAdapter(std::make_shared<PairRecordAdapter>());
}

std::shared_ptr<PairRecord> pair(const QString& first, const QString& second)
{
    return std::make_shared<PairRecord>(first, second);
}

QString pairText(const BoxValue& value)
{
    const auto* record = value.get<BoxRecordPtr>();
    const auto* pair = record != nullptr ? dynamic_cast<const PairRecord*>(record->get()) : nullptr;
    return pair != nullptr ? pair->first + u'|' + pair->second : QStringLiteral("<not a pair>");
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray fromHex(const char* spaced)
{
    // QByteArray::fromHex skips characters that are not hex digits, so spaces in the text are
    // allowed.
    return QByteArray::fromHex(QByteArray(spaced));
}

QByteArray frameAround(const QByteArray& body)
{
    QByteArray frame(4, '\0');
    // The length counts itself, the body and the checksum: a 5-byte body gives 13.
    qToLittleEndian<quint32>(static_cast<quint32>(body.size() + 8), frame.data());
    frame += body;
    QByteArray crc(4, '\0');
    // The checksum covers the length field and the body, and is appended last.
    qToLittleEndian<quint32>(boxCrc32(frame.constData(), static_cast<std::size_t>(frame.size())), crc.data());
    return frame + crc;
}

QList<qint64> frameOffsets(const QByteArray& file)
{
    QList<qint64> offsets;
    std::size_t offset = 0;
    for (;;) {
        const DecodedFrame frame = decodeBoxFrame(file.constData(), static_cast<std::size_t>(file.size()), offset);
        if (frame.status != FrameStatus::Ok) {
            return offsets;
        }
        offsets.append(static_cast<qint64>(offset));
        // Steps by each frame's length; any status other than Ok, the end of the file included,
        // ends the scan.
        offset += frame.length;
    }
}

} // namespace velmora::test
