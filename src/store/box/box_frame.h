#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "store/box/box_codec.h"
#include "store/box/box_value.h"

namespace velmora {

// CRC-32 (reflected 0xEDB88320, the zlib one) of a byte range.
std::uint32_t boxCrc32(const char* data, std::size_t size);

// Appends one frame (length, key, value or nothing for a deletion, checksum) to the writer's
// buffer. Gives false, with the writer failed and its buffer as before, when the key or value
// cannot be written.
bool appendBoxFrame(BoxWriter& writer, const BoxKey& key, const BoxValue* value);

enum class FrameStatus
{
    Ok,      // a frame was decoded
    End,     // no bytes left: the end of the file
    Torn,    // short, bad length or wrong checksum: recovery cuts the file here
    Corrupt, // checksum right but the content cannot be decoded: opening fails
};

struct DecodedFrame
{
    FrameStatus status = FrameStatus::End;
    BoxKey key;
    BoxValue value;
    bool deletion = false;
    std::uint32_t length = 0;
    QString error; // for Torn: why; for Corrupt: the storage's message
};

// Decodes the frame that starts at offset in data[0, size). Decoding never reads past the frame.
DecodedFrame decodeBoxFrame(const char* data, std::size_t size, std::size_t offset);

} // namespace velmora
