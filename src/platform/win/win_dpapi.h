#pragma once

#include <optional>
#include <string>
#include <string_view>

// Protection of a byte string for the current Windows user by the system's data protection service
// (DPAPI): only the same user on the same machine gets the bytes back, and altered bytes are refused.
// Plain C++ over the Win32 API, built for Windows only; the secret store calls it.
namespace velmora::win {

// The protected bytes, or nothing when the service refuses (error receives the system error code).
std::optional<std::string> dpapiProtect(std::string_view clear, unsigned long* error = nullptr);
// The clear bytes, or nothing when the blob is not one of this user's or has been altered. The caller
// wipes the result once it has used it.
std::optional<std::string> dpapiUnprotect(std::string_view sealed, unsigned long* error = nullptr);

} // namespace velmora::win
