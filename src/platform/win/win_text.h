#pragma once

#include <string>
#include <string_view>

// Conversions between the UTF-8 texts of the rest of the program and the UTF-16 texts of the wide
// Win32 functions. Plain C++ over the Win32 API, built for Windows only.
namespace velmora::win {

// Invalid UTF-8 becomes U+FFFD, as the system's own conversion does.
std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);

// Overwrites the bytes before a string that held a secret is released.
void wipe(std::string& text);

} // namespace velmora::win
