// Fuzzes the decoding of box files: frames one after another as opening a box replays them, and the
// same bytes as a frame body (key, then value) so that value decoding is reached without a checksum.
// Whatever decodes must encode again, and decoding that encoding must give the same bytes back.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "store/box/box_codec.h"
#include "store/box/box_frame.h"

namespace {

using namespace velmora;

// A record with any fields, so record type bytes 33 and 34 reach an adapter.
struct FieldsRecord final : BoxRecord
{
    std::vector<std::pair<std::uint8_t, BoxValue>> fields;
};

class FieldsAdapter final : public TypeAdapter
{
public:
    explicit FieldsAdapter(int id) : m_id(id) {}
    int typeId() const override { return m_id; }
    std::type_index recordType() const override { return m_id == 1 ? typeid(FieldsRecord) : typeid(int); }
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<FieldsRecord>();
        const int count = reader.readByte();
        for (int i = 0; i < count && !reader.failed(); ++i) {
            const std::uint8_t number = reader.readByte();
            record->fields.emplace_back(number, reader.read());
        }
        if (reader.failed()) {
            return nullptr;
        }
        if (m_id == 2 && count == 0) {
            reader.fail(QStringLiteral("rejected")); // an adapter that refuses what it reads
            return nullptr;
        }
        return record;
    }
    void write(BoxWriter& writer, const BoxRecord& record) const override
    {
        const auto& fields = static_cast<const FieldsRecord&>(record).fields;
        writer.writeByte(static_cast<std::uint8_t>(fields.size()));
        for (const auto& [number, value] : fields) {
            writer.writeByte(number);
            writer.write(value);
        }
    }

private:
    int m_id;
};

// Invalid UTF-8 in a text key decodes to replacement characters, which may no longer fit the
// 255-byte limit of a key (frame key or a key inside references): such a key reads but cannot be
// written again. Every other decoded value must encode.
std::optional<QByteArray> encode(const BoxKey& key, const BoxValue* value)
{
    BoxWriter writer;
    if (appendBoxFrame(writer, key, value)) {
        return writer.bytes();
    }
    if (!writer.error().contains(QStringLiteral("255"))) {
        std::abort();
    }
    return std::nullopt;
}

void checkStable(const BoxKey& key, const BoxValue* value)
{
    const std::optional<QByteArray> once = encode(key, value);
    if (!once) {
        return;
    }
    const DecodedFrame again = decodeBoxFrame(once->constData(), static_cast<std::size_t>(once->size()), 0);
    if (again.status != FrameStatus::Ok || again.length != static_cast<std::uint32_t>(once->size()) ||
        again.deletion != (value == nullptr)) {
        std::abort();
    }
    if (encode(again.key, again.deletion ? nullptr : &again.value) != once) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        BoxRegistry::registerAdapter(std::make_shared<FieldsAdapter>(1));
        BoxRegistry::registerAdapter(std::make_shared<FieldsAdapter>(2));
        return true;
    }();
    (void)registered;
    const char* bytes = reinterpret_cast<const char*>(data);

    std::size_t offset = 0;
    for (;;) {
        const DecodedFrame frame = decodeBoxFrame(bytes, size, offset);
        if (frame.status != FrameStatus::Ok) {
            break;
        }
        if (frame.length < 8 || frame.length > size - offset) {
            std::abort();
        }
        checkStable(frame.key, frame.deletion ? nullptr : &frame.value);
        offset += frame.length;
    }

    BoxReader body(bytes, size);
    const BoxKey key = body.readKey();
    if (!body.failed() && body.remaining() > 0) {
        const BoxValue value = body.read();
        if (!body.failed()) {
            checkStable(key, &value);
        }
    }
    if (body.offset() > size) {
        std::abort();
    }
    return 0;
}
