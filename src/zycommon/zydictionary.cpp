// Dictionary entries: the display form of an entry's name.
#include "zydictionary.h"

#include <cctype>

namespace
{
std::string capitalize(std::string text)
{
    for (char& c : text)
    {
        if (c == '-' || c == '_')
            c = ' ';
    }
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (i == 0 || text[i - 1] == ' ')
            text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    }
    return text;
}
} // namespace

ZyDictionaryEntry::ZyDictionaryEntry(const std::string& name) : mName(name), mNameCapitalized(capitalize(name)) {}

ZyDictionaryEntry::~ZyDictionaryEntry() = default;
