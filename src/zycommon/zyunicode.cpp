// UTF-8, UTF-16 and wide-string conversions and the character-wise UTF-8 helpers.
#include "zyunicode.h"

#include "zyerror.h"
#include "zystring.h"
#include "zystringops.h"

#include <cstdio>
#include <cwctype>

namespace
{
constexpr wchar_t kReplacement = L'?';

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

struct Utf8Form
{
    int continuations;
    std::uint32_t payload;
    std::uint32_t smallest;
};

/// The form a lead byte of 0x80 or more starts; continuations is 0 for bytes that cannot lead.
Utf8Form leadForm(unsigned char lead)
{
    if ((lead & 0xE0) == 0xC0)
        return {1, lead & 0x1Fu, 0x80};
    if ((lead & 0xF0) == 0xE0)
        return {2, lead & 0x0Fu, 0x800};
    if ((lead & 0xF8) == 0xF0)
        return {3, lead & 0x07u, 0x10000};
    if ((lead & 0xFC) == 0xF8)
        return {4, lead & 0x03u, 0x200000};
    if ((lead & 0xFE) == 0xFC)
        return {5, lead & 0x01u, 0x4000000};
    return {0, 0, 0};
}

void appendUtf8(std::string& out, wchar_t c)
{
    if (c == 0)
        return;
    char bytes[6];
    out.append(bytes, static_cast<std::size_t>(wchar_to_utf8chars(c, bytes)));
}
} // namespace

std::wstring utf8str_to_wstring(const char* utf8, std::size_t length)
{
    std::wstring out;
    out.reserve(length);
    std::size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80)
        {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        const Utf8Form form = leadForm(lead);
        if (form.continuations == 0)
        {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        std::uint32_t value = form.payload;
        int taken = 0;
        std::size_t j = i + 1;
        // A byte that interrupts the sequence is not consumed: it is the next lead byte.
        while (taken < form.continuations && j < length &&
               isContinuation(static_cast<unsigned char>(utf8[j])))
        {
            value = (value << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3Fu);
            ++taken;
            ++j;
        }
        if (taken < form.continuations || value < form.smallest)
            out.push_back(kReplacement);
        else
            out.push_back(static_cast<wchar_t>(value));
        i = j;
    }
    return out;
}

std::wstring utf8str_to_wstring(const std::string& utf8)
{
    return utf8str_to_wstring(utf8.data(), utf8.size());
}

std::wstring utf8string_to_wstring(const std::string& utf8)
{
    return utf8str_to_wstring(utf8.data(), utf8.size());
}

int wchar_to_utf8chars(wchar_t c, char* out)
{
    const std::uint32_t value = static_cast<std::uint32_t>(c);
    auto cont = [value](int shift) { return static_cast<char>(0x80 | ((value >> shift) & 0x3F)); };
    if (value < 0x80)
    {
        out[0] = static_cast<char>(value);
        return 1;
    }
    if (value <= 0x7FF)
    {
        out[0] = static_cast<char>(0xC0 | (value >> 6));
        out[1] = cont(0);
        return 2;
    }
    if (value <= 0xFFFF)
    {
        out[0] = static_cast<char>(0xE0 | (value >> 12));
        out[1] = cont(6);
        out[2] = cont(0);
        return 3;
    }
    if (value <= 0x1FFFFF)
    {
        out[0] = static_cast<char>(0xF0 | (value >> 18));
        out[1] = cont(12);
        out[2] = cont(6);
        out[3] = cont(0);
        return 4;
    }
    if (value <= 0x3FFFFFF)
    {
        out[0] = static_cast<char>(0xF8 | (value >> 24));
        out[1] = cont(18);
        out[2] = cont(12);
        out[3] = cont(6);
        out[4] = cont(0);
        return 5;
    }
    if (value <= 0x7FFFFFFF)
    {
        out[0] = static_cast<char>(0xFC | (value >> 30));
        out[1] = cont(24);
        out[2] = cont(18);
        out[3] = cont(12);
        out[4] = cont(6);
        out[5] = cont(0);
        return 6;
    }
    ZY_WARNS() << "Invalid Unicode character " << value << "!" << ZY_ENDL;
    out[0] = '?';
    return 1;
}

int wchar_utf8_length(wchar_t c)
{
    const std::uint32_t value = static_cast<std::uint32_t>(c);
    if (value < 0x80)
        return 1;
    if (value <= 0x7FF)
        return 2;
    if (value <= 0xFFFF)
        return 3;
    if (value <= 0x1FFFFF)
        return 4;
    if (value <= 0x3FFFFFF)
        return 5;
    if (value <= 0x7FFFFFFF)
        return 6;
    return 1;
}

std::size_t wstring_utf8_length(const std::wstring& wide)
{
    std::size_t total = 0;
    for (wchar_t c : wide)
        total += static_cast<std::size_t>(wchar_utf8_length(c));
    return total;
}

std::string wstring_to_utf8str(const wchar_t* wide, std::size_t count)
{
    std::string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        appendUtf8(out, wide[i]);
    return out;
}

std::string wstring_to_utf8str(const std::wstring& wide)
{
    return wstring_to_utf8str(wide.data(), wide.size());
}

std::string rawstr_to_utf8(const std::string& text)
{
    return wstring_to_utf8str(utf8str_to_wstring(text));
}

wchar_t utf8str_to_wchar(const std::string& text, std::size_t offset, std::size_t length)
{
    if (offset > text.size() || length > text.size() - offset)
        return kReplacement;
    auto byte = [&text, offset](std::size_t k) { return static_cast<unsigned char>(text[offset + k]); };
    static const unsigned char kLeadMask[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    std::uint32_t value;
    std::size_t first;
    if (length >= 2 && length <= 6)
    {
        value = byte(0) & kLeadMask[length];
        first = 1;
    }
    else if (length == 7)
    {
        value = byte(1) & 0x03u;
        first = 2;
    }
    else
    {
        return kReplacement;
    }
    for (std::size_t k = first; k < length; ++k)
        value = (value << 6) | (byte(k) & 0x3Fu);
    return static_cast<wchar_t>(value);
}

std::wstring utf16str_to_wstring(const char16_t* units, std::size_t count)
{
    std::wstring out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const char16_t unit = units[i];
        if (unit < 0xD800 || unit > 0xDFFF)
        {
            out.push_back(static_cast<wchar_t>(unit));
            continue;
        }
        // Only a high surrogate followed by a low one is a pair; combining a stray surrogate
        // with whatever follows would swallow that next character.
        if (unit <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            out.push_back(static_cast<wchar_t>((unit - 0xD800) * 0x400 + (units[i + 1] - 0xDC00) + 0x10000));
            ++i;
            continue;
        }
        out.push_back(kReplacement);
    }
    return out;
}

std::wstring utf16str_to_wstring(const std::u16string& units)
{
    return utf16str_to_wstring(units.data(), units.size());
}

std::u16string wstring_to_utf16str(const wchar_t* wide, std::size_t count)
{
    std::u16string out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::uint32_t value = static_cast<std::uint32_t>(wide[i]);
        if (value < 0x10000)
        {
            out.push_back(static_cast<char16_t>(value));
        }
        else if (value <= 0x10FFFF)
        {
            out.push_back(static_cast<char16_t>(0xD7C0 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        }
        else
        {
            out.push_back(u'?');
        }
    }
    return out;
}

std::u16string wstring_to_utf16str(const std::wstring& wide)
{
    return wstring_to_utf16str(wide.data(), wide.size());
}

std::string utf16str_to_utf8str(const char16_t* units, std::size_t count)
{
    return wstring_to_utf8str(utf16str_to_wstring(units, count));
}

std::string utf16str_to_utf8str(const std::u16string& units)
{
    return utf16str_to_utf8str(units.data(), units.size());
}

std::int32_t wstring_wstring_length_from_utf16_length(const std::wstring& wide, std::int32_t wideOffset,
                                                      std::int32_t utf16Length)
{
    if (wideOffset < 0 || static_cast<std::size_t>(wideOffset) >= wide.size() || utf16Length <= 0)
        return 0;
    std::int32_t count = 0;
    std::int32_t units = 0;
    for (std::size_t i = static_cast<std::size_t>(wideOffset); i < wide.size(); ++i)
    {
        const std::int32_t needed = static_cast<std::uint32_t>(wide[i]) >= 0x10000 ? 2 : 1;
        if (units + needed > utf16Length)
            break;
        units += needed;
        ++count;
    }
    return count;
}

std::string utf8str_trim(const std::string& text)
{
    std::wstring wide = utf8str_to_wstring(text);
    ZyStringUtilBase<wchar_t>::trimHead(wide);
    ZyStringUtilBase<wchar_t>::trimTail(wide);
    return wstring_to_utf8str(wide);
}

std::string utf8str_tolower(const std::string& text)
{
    std::wstring wide = utf8str_to_wstring(text);
    for (wchar_t& c : wide)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return wstring_to_utf8str(wide);
}

std::string utf8str_truncate(const std::string& text, std::int32_t maxBytes)
{
    if (maxBytes <= 0)
        return std::string();
    const std::size_t max = static_cast<std::size_t>(maxBytes);
    if (max >= text.size())
        return text;
    std::size_t cut = max;
    while (cut > 0 && isContinuation(static_cast<unsigned char>(text[cut])))
        --cut;
    return text.substr(0, cut);
}

std::string utf8str_symbol_truncate(const std::string& text, std::int32_t maxChars)
{
    if (maxChars <= 0)
        return std::string();
    if (static_cast<std::size_t>(maxChars) >= text.size())
        return text;
    std::int32_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (!isContinuation(static_cast<unsigned char>(text[i])) && ++chars > maxChars)
            return text.substr(0, i);
    }
    return text;
}

std::string utf8str_removeCRLF(const std::string& text)
{
    std::string out(text);
    ZyStringUtilBase<char>::removeCRLF(out);
    return out;
}

bool wstring_remove_emojis(std::wstring& wide)
{
    return std::erase_if(wide, [](wchar_t c) { return ZyStringOps::isEmoji(c); }) > 0;
}

bool utf8str_remove_emojis(std::string& text)
{
    std::wstring wide = utf8str_to_wstring(text);
    if (!wstring_remove_emojis(wide))
        return false;
    text = wstring_to_utf8str(wide);
    return true;
}

std::string wchar_utf8_preview(wchar_t c)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%X", static_cast<unsigned>(c));
    std::string out(buffer);
    char bytes[6];
    const int count = wchar_to_utf8chars(c, bytes);
    if (count >= 2)
    {
        out += " [";
        for (int i = 0; i < count; ++i)
        {
            std::snprintf(buffer, sizeof(buffer), i == 0 ? "%02X" : ", %02X",
                          static_cast<unsigned char>(bytes[i]));
            out += buffer;
        }
        out += "]";
    }
    return out;
}

std::string utf8str_showBytesUTF8(const std::string& text)
{
    std::string out;
    bool inSequence = false;
    std::size_t shown = 0;
    char buffer[16];
    auto close = [&](std::size_t index)
    {
        const wchar_t c = utf8str_to_wchar(text, index - shown, shown);
        if (c != kReplacement)
        {
            std::snprintf(buffer, sizeof(buffer), "+%04X", static_cast<unsigned>(c));
            out += buffer;
        }
        out += "]";
        inSequence = false;
        shown = 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80)
        {
            if (inSequence)
            {
                close(i);
                if (byte != '\n')
                    out += '\n';
            }
            out += static_cast<char>(byte);
            continue;
        }
        if (!inSequence)
        {
            if (!out.empty() && out.back() != '\n')
                out += '\n';
            out += '[';
            inSequence = true;
        }
        else if (byte < 0xC0)
        {
            out += '.';
        }
        else
        {
            close(i);
            if (out.back() != '\n')
                out += '\n';
            out += '[';
            inSequence = true;
        }
        std::snprintf(buffer, sizeof(buffer), "%02X", byte);
        out += buffer;
        ++shown;
    }
    if (inSequence)
        close(text.size());
    return out;
}

bool iswindividual(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A0) || (c >= 0xF900 && c <= 0xFA60);
}
