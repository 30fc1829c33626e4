#pragma once
// UTF-8 is the program's one internal encoding. Wide strings exist only at the
// Win32 boundary, converted by ToWide / ToUtf8 (which sit on the portable pair
// below so that the conversion itself is tested and fuzzed natively).
#include <string>
#include <string_view>

// Invalid UTF-8 (stray continuation bytes, overlongs, surrogates, truncated
// sequences, code points above U+10FFFF) becomes U+FFFD, one per maximal
// invalid subpart, as the Unicode standard recommends.
std::u16string Utf8ToUtf16(std::string_view utf8);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
bool IsValidUtf8(std::string_view bytes);
// Appends one code point (at most U+10FFFF, no surrogate) as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);

// Case-insensitive (ASCII letters only) substring test and comparison.
bool ContainsAsciiNoCase(std::string_view haystack, std::string_view needle);
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);
std::string ToLowerAscii(std::string_view s);

#ifdef _WIN32
std::wstring ToWide(std::string_view utf8);
std::string ToUtf8(std::wstring_view wide);
std::string ToUtf8(const wchar_t* wide);
// Bytes in the system's ANSI code page (legacy playlists) to UTF-8.
std::string AnsiToUtf8(std::string_view ansi);
#endif
