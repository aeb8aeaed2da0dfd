// Conversions between UTF-8 byte strings, wide strings (one code point per wchar_t) and UTF-16,
// and helpers that work on UTF-8 text character by character. Undecodable input becomes '?'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// Decodes the 31-bit UTF-8 forms (one to six bytes); each bad sequence gives one '?'.
std::wstring utf8str_to_wstring(const char* utf8, std::size_t length);
std::wstring utf8str_to_wstring(const std::string& utf8);
std::wstring utf8string_to_wstring(const std::string& utf8);

/// Encodes each character in its shortest form; NUL characters are dropped.
std::string wstring_to_utf8str(const wchar_t* wide, std::size_t count);
std::string wstring_to_utf8str(const std::wstring& wide);

/// Writes the UTF-8 bytes of one character (1-6) into `out`, which must hold 6 bytes, without
/// terminating it. Values of 0x80000000 and above are written as '?' with a warning.
int wchar_to_utf8chars(wchar_t c, char* out);
int wchar_utf8_length(wchar_t c);
std::size_t wstring_utf8_length(const std::wstring& wide);

/// Decodes and re-encodes, turning every undecodable sequence into '?'.
std::string rawstr_to_utf8(const std::string& text);

/// Combines the `length` bytes at `offset` as one UTF-8 form without validating them; '?' for
/// a length outside 2-7 or a range beyond the text.
wchar_t utf8str_to_wchar(const std::string& text, std::size_t offset, std::size_t length);

/// A surrogate pair gives one character; a surrogate without its partner gives '?'.
std::wstring utf16str_to_wstring(const char16_t* units, std::size_t count);
std::wstring utf16str_to_wstring(const std::u16string& units);
/// Values beyond U+10FFFF have no UTF-16 form and become '?'.
std::u16string wstring_to_utf16str(const wchar_t* wide, std::size_t count);
std::u16string wstring_to_utf16str(const std::wstring& wide);
std::string utf16str_to_utf8str(const char16_t* units, std::size_t count);
std::string utf16str_to_utf8str(const std::u16string& units);

/// How many wide characters from `wideOffset` the first `utf16Length` UTF-16 units cover.
std::int32_t wstring_wstring_length_from_utf16_length(const std::wstring& wide, std::int32_t wideOffset,
                                                      std::int32_t utf16Length);

std::string utf8str_trim(const std::string& text);
std::string utf8str_tolower(const std::string& text);
/// At most `maxBytes` bytes, never ending inside a character.
std::string utf8str_truncate(const std::string& text, std::int32_t maxBytes);
/// At most `maxChars` characters.
std::string utf8str_symbol_truncate(const std::string& text, std::int32_t maxChars);
/// Removes every carriage return; line feeds stay.
std::string utf8str_removeCRLF(const std::string& text);
/// Remove every emoji (U+1F000-U+1FFFF) in place; true when anything was removed. An
/// emoji-free text is left exactly as it was.
bool utf8str_remove_emojis(std::string& text);
bool wstring_remove_emojis(std::wstring& wide);

/// "E9 [C3, A9]": the code point and, for multi-byte forms, its UTF-8 bytes.
std::string wchar_utf8_preview(wchar_t c);
/// The text with every non-ASCII sequence shown as bracketed hexadecimal bytes on its own line.
std::string utf8str_showBytesUTF8(const std::string& text);

/// True for the characters between which word wrapping may break without a space.
bool iswindividual(wchar_t c);
