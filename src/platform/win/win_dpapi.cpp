/*
 * Seals and opens byte strings with the Windows data protection calls for the current user,
 * wrapping each string_view as a DATA_BLOB and copying each result into a std::string before
 * releasing the system buffer.
 */
#include "platform/win/win_dpapi.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h first: dpapi.h relies on its types.
#include <dpapi.h>

namespace velmora::win {

namespace {

// The API takes non-const buffers but does not write to its input.
DATA_BLOB blobOf(std::string_view bytes)
{
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

void setError(unsigned long* error)
{
    if (error != nullptr) {
        *error = ::GetLastError();
    }
}

} // namespace

std::optional<std::string> dpapiProtect(std::string_view clear, unsigned long* error)
{
    DATA_BLOB in = blobOf(clear);
    DATA_BLOB out{};
    // The UI-forbidden flag makes the call fail rather than prompt; the description string is
    // stored inside the sealed blob.
    if (!::CryptProtectData(&in, L"velmora", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setError(error);
        return std::nullopt;
    }
    std::string sealed(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::LocalFree(out.pbData);
    return sealed;
}

std::optional<std::string> dpapiUnprotect(std::string_view sealed, unsigned long* error)
{
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!::CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        setError(error);
        return std::nullopt;
    }
    std::string clear(reinterpret_cast<const char*>(out.pbData), out.cbData);
    ::SecureZeroMemory(out.pbData, out.cbData);
    ::LocalFree(out.pbData);
    return clear;
}

} // namespace velmora::win
