// Character classes and the process-wide date/time tables of text formatting.
#pragma once

class ZyStringOps
{
public:
    /// True for U+1F000 to U+1FFFF.
    static bool isEmoji(wchar_t c) { return (static_cast<unsigned>(c) & ~0xFFFu) == 0x1F000u; }
};
