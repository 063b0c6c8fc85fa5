/*
 * Converts between UTF-8 and UTF-16 with the Win32 code-page calls, and wipes strings that held
 * secrets.
 */
#include "platform/win/win_text.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace velmora::win {

std::wstring wideFromUtf8(std::string_view text)
{
    // Empty input returns early: these calls treat a zero length as an error.
    if (text.empty()) {
        return {};
    }
    // A first call without a buffer gives the length in UTF-16 units; the second fills a string of
    // exactly that size.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string utf8FromWide(std::wstring_view text)
{
    if (text.empty()) {
        return {};
    }
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

void wipe(std::string& text)
{
    // SecureZeroMemory writes are not optimized away.
    if (!text.empty()) {
        ::SecureZeroMemory(text.data(), text.size());
    }
    text.clear();
}

} // namespace velmora::win
