/*
 * Writes and reads the storage's frames. Each frame is a little-endian uint32 total length, then
 * the key, then an optional value, then a CRC-32 of everything before the checksum. appendBoxFrame
 * writes straight into the writer's buffer, fills in the length once it is known and cuts the
 * buffer back if anything fails. decodeBoxFrame checks the length and the checksum before it
 * parses anything, so a damaged tail comes out as Torn, while a frame whose checksum matches but
 * whose content cannot be parsed comes out as Corrupt.
 */
#include "store/box/box_frame.h"

#include <QtEndian>
#include <limits>

#include <zlib.h>

namespace velmora {

std::uint32_t boxCrc32(const char* data, std::size_t size)
{
    // Calling crc32_z with a null buffer gives zlib's starting value.
    const uLong start = crc32_z(0L, Z_NULL, 0);
    return static_cast<std::uint32_t>(crc32_z(start, reinterpret_cast<const Bytef*>(data), size));
}

bool appendBoxFrame(BoxWriter& writer, const BoxKey& key, const BoxValue* value)
{
    QByteArray& bytes = writer.bytes();
    const qsizetype start = bytes.size();
    writer.writeUint32(0); // patched below, once the length is known
    writer.writeKey(key);
    if (value != nullptr) {
        writer.write(*value);
    }
    // The total counts the 4-byte length field, the key and value bytes written so far, and the
    // 4-byte checksum still to come. For example, 20 bytes of key and value give 4 + 20 + 4 = 28.
    const auto length = static_cast<std::uint64_t>(bytes.size() - start) + 4;
    if (!writer.failed() && length > std::numeric_limits<std::uint32_t>::max()) {
        writer.fail(QStringLiteral("键 %1 的值超过 4 GB，无法写入。").arg(boxKeyText(key)));
    }
    if (writer.failed()) {
        // Dropping everything from start onward leaves the buffer exactly as it was before the
        // call.
        bytes.truncate(start);
        return false;
    }
    qToLittleEndian<quint32>(static_cast<quint32>(length), bytes.data() + start);
    // The checksum covers the length field, the key and the value, which are the first length - 4
    // bytes of the frame.
    writer.writeUint32(boxCrc32(bytes.constData() + start, static_cast<std::size_t>(length - 4)));
    return true;
}

DecodedFrame decodeBoxFrame(const char* data, std::size_t size, std::size_t offset)
{
    DecodedFrame frame;
    if (offset >= size) {
        frame.status = FrameStatus::End;
        return frame;
    }
    const std::size_t available = size - offset;
    const char* p = data + offset;
    if (available < 4) {
        frame.status = FrameStatus::Torn;
        frame.error = QStringLiteral("frame length cut off");
        return frame;
    }
    const std::uint32_t length = qFromLittleEndian<quint32>(p);
    // Any frame needs at least 8 bytes, for the length and the checksum. A length larger than the
    // bytes left means the write was cut off.
    if (length < 8 || length > available) {
        frame.status = FrameStatus::Torn;
        frame.error = length < 8 ? QStringLiteral("frame length %1 below 8").arg(length)
                                 : QStringLiteral("frame of %1 bytes cut off after %2").arg(length).arg(available);
        return frame;
    }
    const std::uint32_t stored = qFromLittleEndian<quint32>(p + length - 4);
    if (boxCrc32(p, length - 4) != stored) {
        frame.status = FrameStatus::Torn;
        frame.error = QStringLiteral("checksum mismatch");
        return frame;
    }
    frame.length = length;
    // The body reader sees only the bytes between the length field and the checksum. For a length
    // of 28 that is 20 bytes starting at offset + 4.
    BoxReader body(p + 4, length - 8);
    frame.key = body.readKey();
    if (!body.failed()) {
        // When the key fills the whole body, no value was written, so the frame records a
        // deletion.
        if (body.remaining() == 0) {
            frame.deletion = true;
        } else {
            frame.value = body.read(); // bytes after the value are skipped
        }
    }
    if (body.failed()) {
        frame.status = FrameStatus::Corrupt;
        frame.error = body.error();
        frame.value = {};
        return frame;
    }
    frame.status = FrameStatus::Ok;
    return frame;
}

} // namespace velmora
