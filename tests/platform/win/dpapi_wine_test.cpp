// DPAPI protection for the current user: values come back unchanged; altered or foreign bytes do not
// open.
#include <string>
#include <vector>

#include "platform/win/win_dpapi.h"
#include "win_check.h"

using namespace velmora;

namespace {

std::string binaryValue()
{
    // 4096 bytes that cycle through every byte value sixteen times, including zero bytes and bytes
    // that are not valid UTF-8.
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes.push_back(static_cast<char>(i % 256));
    }
    return bytes;
}

} // namespace

WIN_TEST(Dpapi, ProtectedValuesComeBackUnchanged)
{
    // Covers a zero-length value, plain ASCII, multi-byte UTF-8 and the binary block.
    const std::vector<std::string> values{"", "upload-api-key-0123456789", "中文密钥 ünï", binaryValue()};
    for (const std::string& clear : values) {
        unsigned long error = 0;
        const std::optional<std::string> sealed = win::dpapiProtect(clear, &error);
        ASSERT_TRUE(sealed.has_value(), "protect failed with error " + std::to_string(error));
        // Values shorter than 8 bytes skip the search, because a short run can appear by chance.
        // An empty value is always found at position 0.
        EXPECT_TRUE(clear.size() < 8 || sealed->find(clear) == std::string::npos,
                    "the clear value stands in the protected bytes");
        const std::optional<std::string> opened = win::dpapiUnprotect(*sealed, &error);
        ASSERT_TRUE(opened.has_value(), "unprotect failed with error " + std::to_string(error));
        EXPECT_TRUE(*opened == clear, "came back as " + wintest::printable(opened->substr(0, 64)));
    }
}

WIN_TEST(Dpapi, AlteredOrForeignBytesAreRefused)
{
    const std::optional<std::string> sealed = win::dpapiProtect("upload-api-key-0123456789");
    ASSERT_TRUE(sealed.has_value() && sealed->size() > 40, "protect failed");
    // The header, the middle, the encrypted value and the signature at the end.
    const std::vector<std::size_t> positions{0, 20, sealed->size() / 2, sealed->size() - 30, sealed->size() - 1};
    for (const std::size_t position : positions) {
        std::string altered = *sealed;
        // Flipping the lowest bit of one byte is the smallest change, and at each position
        // unprotect must fail.
        altered[position] = static_cast<char>(altered[position] ^ 0x01);
        EXPECT_TRUE(!win::dpapiUnprotect(altered).has_value(),
                    "a blob altered at byte " + std::to_string(position) + " opened");
    }
    // Dropping only the last byte must also be refused.
    EXPECT_TRUE(!win::dpapiUnprotect(sealed->substr(0, sealed->size() - 1)).has_value(), "a cut blob opened");
    EXPECT_TRUE(!win::dpapiUnprotect("").has_value(), "an empty blob opened");
    // Bytes that were never protected do not open as a blob.
    EXPECT_TRUE(!win::dpapiUnprotect("upload-api-key-0123456789").has_value(), "clear bytes opened as a blob");
}
