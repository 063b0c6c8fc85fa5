#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "store/box/box_codec.h"
#include "store/box/box_value.h"
#include "support/message_capture.h"

// Readable test failures for texts.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velmora::test {

// A small record stored like a settings entry: type id 1, fields 1 and 2 are required texts.
struct PairRecord final : BoxRecord
{
    PairRecord(QString first, QString second) : first(std::move(first)), second(std::move(second)) {}
    QString first;
    QString second;
};

class PairRecordAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return 1; }
    std::type_index recordType() const override { return typeid(PairRecord); }
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

// Registers the test adapter (idempotent).
void registerPairRecord();
std::shared_ptr<PairRecord> pair(const QString& first, const QString& second);
// The two texts of a value holding a PairRecord, joined by "|", or "<not a pair>".
QString pairText(const BoxValue& value);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray fromHex(const char* spaced);
// A frame around any body, with a correct length and checksum.
QByteArray frameAround(const QByteArray& body);
// The offsets of the frames of a box file, up to the first frame that does not decode.
QList<qint64> frameOffsets(const QByteArray& file);

} // namespace velmora::test
