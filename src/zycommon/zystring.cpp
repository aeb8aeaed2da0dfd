// The narrow string operations, XML entities, environment lookups and file slurping.
#include "zystring.h"

#include "zyerror.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
int lowerByte(char c)
{
    return std::tolower(static_cast<unsigned char>(c));
}
int upperByte(char c)
{
    return std::toupper(static_cast<unsigned char>(c));
}
bool isDigitByte(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool isUpperByte(char c)
{
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}
bool signedBelow32(char c)
{
    return static_cast<signed char>(c) < 32;
}
} // namespace

// Readers of the quoting tokenizer: a plain walk, and one that honours escape characters.
namespace ZyStringUtilBaseImpl
{
template <class T> class InString
{
public:
    typedef std::basic_string<T> string_type;
    typedef typename string_type::const_iterator const_iterator;

    InString(const_iterator begin, const_iterator end) : mIter(begin), mEnd(end) {}
    virtual ~InString() = default;

    bool done() const { return mIter == mEnd; }
    /// Whether the current character is escaped.
    virtual bool escaped() const { return false; }
    /// Returns the current character and advances.
    virtual T next() { return *mIter++; }
    virtual bool is(T c) const { return !done() && *mIter == c; }
    virtual bool oneof(const string_type& set) const
    {
        return !done() && set.find(*mIter) != string_type::npos;
    }
    /// Appends the text up to the next unescaped `close` and moves past it. When there is no
    /// such character nothing is consumed or appended and the result is false.
    virtual bool collect_until(string_type& into, T close)
    {
        const const_iterator start = mIter;
        string_type collected;
        while (!done() && !is(close))
            collected.push_back(next());
        if (done())
        {
            mIter = start;
            return false;
        }
        next(); // the closing character
        into += collected;
        return true;
    }

protected:
    const_iterator mIter;
    const const_iterator mEnd;
};

template <class T> class InEscString : public InString<T>
{
public:
    typedef typename InString<T>::string_type string_type;
    typedef typename InString<T>::const_iterator const_iterator;

    InEscString(const_iterator begin, const_iterator end, const string_type& escapes)
        : InString<T>(begin, end), mEscapes(escapes)
    {
    }

    bool escaped() const override
    {
        // An escape character in the last position is an ordinary one.
        return !this->done() && mEscapes.find(*this->mIter) != string_type::npos &&
               this->mIter + 1 != this->mEnd;
    }
    T next() override
    {
        if (escaped())
            ++this->mIter;
        return *this->mIter++;
    }
    bool is(T c) const override { return !escaped() && InString<T>::is(c); }
    bool oneof(const string_type& set) const override
    {
        return !escaped() && InString<T>::oneof(set);
    }

private:
    const string_type mEscapes;
};
} // namespace ZyStringUtilBaseImpl

template <class T> bool ZyStringUtilBase<T>::endsWith(const string_type& text, const string_type& suffix)
{
    return !text.empty() && !suffix.empty() && suffix.size() <= text.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <class T> void ZyStringUtilBase<T>::toLower(string_type& text)
{
    for (T& c : text)
        c = static_cast<T>(lowerByte(c));
}

template <class T> void ZyStringUtilBase<T>::capitalize(string_type& text)
{
    for (size_type i = 0; i < text.size(); ++i)
    {
        if (i == 0 || text[i - 1] == ' ' || text[i - 1] == '-' || text[i - 1] == '_')
            text[i] = static_cast<T>(upperByte(text[i]));
    }
}

template <class T> int ZyStringUtilBase<T>::compareDict(const string_type& astr, const string_type& bstr)
{
    const T* a = astr.c_str();
    const T* b = bstr.c_str();
    int bias = 0;
    int digitsLeft = 0;
    int ca = 0;
    int cb = 0;
    while (true)
    {
        ca = static_cast<unsigned char>(*a);
        cb = static_cast<unsigned char>(*b);
        if (ca == 0 || cb == 0)
            break;
        const bool upperA = isUpperByte(*a);
        const bool upperB = isUpperByte(*b);
        ca = lowerByte(*a);
        cb = lowerByte(*b);
        if (bias == 0 && upperA != upperB)
            bias = upperA ? -1 : 1;

        if (isDigitByte(*a))
        {
            if (digitsLeft > 0)
            {
                if (ca != cb)
                    break;
                --digitsLeft;
                ++a;
                ++b;
                continue;
            }
            if (!isDigitByte(*b))
                break;
            int runA = 0;
            int runB = 0;
            while (isDigitByte(a[runA + 1]))
                ++runA;
            while (isDigitByte(b[runB + 1]))
                ++runB;
            if (runA != runB)
                return runA < runB ? -1 : 1;
            digitsLeft = runA;
        }
        if (ca != cb)
            break;
        ++a;
        ++b;
    }
    if (ca == cb)
        return bias;
    return static_cast<signed char>(ca) - static_cast<signed char>(cb);
}

template <class T> bool ZyStringUtilBase<T>::precedesDict(const string_type& a, const string_type& b)
{
    if (b.empty())
        return false;
    if (a.empty())
        return true;
    return compareDict(a, b) < 0;
}

template <class T> int ZyStringUtilBase<T>::compareInsensitive(const string_type& a, const string_type& b)
{
    string_type ua(a);
    string_type ub(b);
    for (T& c : ua)
        c = static_cast<T>(upperByte(c));
    for (T& c : ub)
        c = static_cast<T>(upperByte(c));
    return std::strcoll(ua.c_str(), ub.c_str());
}

template <class T> int ZyStringUtilBase<T>::compareInsensitive(const T* a, const T* b)
{
    if (a == b)
        return 0;
    const bool aEmpty = a == nullptr || *a == 0;
    const bool bEmpty = b == nullptr || *b == 0;
    if (aEmpty)
        return bEmpty ? 0 : 1;
    if (bEmpty)
        return -1;
    return compareInsensitive(string_type(a), string_type(b));
}

template <class T> bool ZyStringUtilBase<T>::containsNonprintable(const string_type& text)
{
    for (T c : text)
    {
        if (signedBelow32(c))
            return true;
    }
    return false;
}

template <class T> void ZyStringUtilBase<T>::stripNonprintable(string_type& text)
{
    std::erase_if(text, signedBelow32);
}

template <class T> void ZyStringUtilBase<T>::replaceNonstandardASCII(string_type& text, T replacement)
{
    for (T& c : text)
    {
        if (signedBelow32(c) && c != '\n')
            c = replacement;
    }
}

template <class T> void ZyStringUtilBase<T>::replaceChar(string_type& text, T from, T to)
{
    for (T& c : text)
    {
        if (c == from)
            c = to;
    }
}

template <class T>
void ZyStringUtilBase<T>::replaceString(string_type& text, const string_type& target,
                                        const string_type& replacement)
{
    if (target.empty())
        return;
    size_type pos = 0;
    while ((pos = text.find(target, pos)) != string_type::npos)
    {
        text.replace(pos, target.size(), replacement);
        pos += replacement.size();
    }
}

template <class T> void ZyStringUtilBase<T>::removeCRLF(string_type& text)
{
    std::erase(text, T('\r'));
}

template <class T>
typename ZyStringUtilBase<T>::string_type ZyStringUtilBase<T>::quote(const string_type& text,
                                                                     const string_type& triggers,
                                                                     const string_type& escape)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text;
    if (!triggers.empty() && text.find_first_of(triggers) == string_type::npos)
        return text;
    string_type result(1, '"');
    for (T c : text)
    {
        if (c == '"')
            result += escape;
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

template <class T> bool ZyStringUtilBase<T>::convertToBOOL(const string_type& text, bool& out)
{
    string_type t(text);
    trimHead(t);
    trimTail(t);
    if (t == "1" || t == "T" || t == "t" || t == "TRUE" || t == "true" || t == "True")
    {
        out = true;
        return true;
    }
    if (t == "0" || t == "F" || t == "f" || t == "FALSE" || t == "false" || t == "False")
    {
        out = false;
        return true;
    }
    return false;
}

namespace
{
template <class V> bool readNumber(std::string text, V& out)
{
    if (text.empty())
        return false;
    ZyStringUtilBase<char>::trimHead(text);
    ZyStringUtilBase<char>::trimTail(text);
    std::istringstream in(text);
    V value{};
    in >> value;
    if (in.fail() || in.bad())
        return false;
    out = value;
    return true;
}
} // namespace

template <class T> bool ZyStringUtilBase<T>::convertToS32(const string_type& text, std::int32_t& out)
{
    return readNumber(text, out);
}

template <class T> bool ZyStringUtilBase<T>::convertToU32(const string_type& text, std::uint32_t& out)
{
    // The stream would wrap "-1" to 4294967295 and call that a success.
    string_type t(text);
    trimHead(t);
    if (!t.empty() && t.front() == '-')
        return false;
    return readNumber(text, out);
}

template <class T> bool ZyStringUtilBase<T>::convertToF64(const string_type& text, double& out)
{
    return readNumber(text, out);
}

template <class T>
void ZyStringUtilBase<T>::getTokens(const string_type& text, std::vector<string_type>& tokens,
                                    const string_type& delimiters)
{
    size_type pos = 0;
    while (true)
    {
        const size_type start = text.find_first_not_of(delimiters, pos);
        if (start == string_type::npos)
            return;
        size_type end = text.find_first_of(delimiters, start);
        if (end == string_type::npos)
            end = text.size();
        string_type token = text.substr(start, end - start);
        trimHead(token);
        trimTail(token);
        tokens.push_back(token);
        pos = end;
    }
}

template <class T>
void ZyStringUtilBase<T>::getTokens(const string_type& text, std::vector<string_type>& tokens,
                                    const string_type& dropDelimiters,
                                    const string_type& keepDelimiters, const string_type& quotes,
                                    const string_type& escapes)
{
    using namespace ZyStringUtilBaseImpl;
    tokens.clear();
    const string_type allDelimiters = dropDelimiters + keepDelimiters;
    InString<T> plain(text.begin(), text.end());
    InEscString<T> escaping(text.begin(), text.end(), escapes);
    InString<T>& in = escapes.empty() ? plain : escaping;

    while (!in.done())
    {
        if (in.oneof(dropDelimiters))
        {
            in.next();
            continue;
        }
        string_type token;
        if (in.oneof(keepDelimiters))
        {
            token.push_back(in.next());
            tokens.push_back(token);
            continue;
        }
        while (!in.done() && !in.oneof(allDelimiters))
        {
            if (in.oneof(quotes))
            {
                const T quoteChar = in.next();
                if (!in.collect_until(token, quoteChar))
                    token.push_back(quoteChar); // no closing partner: an ordinary character
            }
            else
            {
                token.push_back(in.next());
            }
        }
        tokens.push_back(token);
    }
}

template <class T> void ZyStringUtilBase<T>::setLocale(const std::string& name)
{
    if (name.compare(0, 13, "MissingString") == 0)
    {
        ZY_WARNS() << "Failed attempting to set invalid locale: " << name << ZY_ENDL;
        return;
    }
    sLocale = name;
}

template <class T> std::string ZyStringUtilBase<T>::getLocale()
{
    return sLocale;
}

template <class T>
std::optional<typename ZyStringUtilBase<T>::string_type> ZyStringUtilBase<T>::getoptenv(const string_type& name)
{
    return zystring_getoptenv(name);
}

template <class T>
typename ZyStringUtilBase<T>::string_type ZyStringUtilBase<T>::getenv(const string_type& name,
                                                                      const string_type& defaultValue)
{
    const std::optional<string_type> value = getoptenv(name);
    return value ? *value : defaultValue;
}

// The narrow-only operations exist for char alone.
template bool ZyStringUtilBase<char>::endsWith(const std::string&, const std::string&);
template void ZyStringUtilBase<char>::toLower(std::string&);
template void ZyStringUtilBase<char>::capitalize(std::string&);
template int ZyStringUtilBase<char>::compareDict(const std::string&, const std::string&);
template bool ZyStringUtilBase<char>::precedesDict(const std::string&, const std::string&);
template int ZyStringUtilBase<char>::compareInsensitive(const std::string&, const std::string&);
template int ZyStringUtilBase<char>::compareInsensitive(const char*, const char*);
template bool ZyStringUtilBase<char>::containsNonprintable(const std::string&);
template void ZyStringUtilBase<char>::stripNonprintable(std::string&);
template void ZyStringUtilBase<char>::replaceNonstandardASCII(std::string&, char);
template void ZyStringUtilBase<char>::replaceChar(std::string&, char, char);
template void ZyStringUtilBase<char>::replaceString(std::string&, const std::string&, const std::string&);
template void ZyStringUtilBase<char>::removeCRLF(std::string&);
template std::string ZyStringUtilBase<char>::quote(const std::string&, const std::string&, const std::string&);
template bool ZyStringUtilBase<char>::convertToBOOL(const std::string&, bool&);
template bool ZyStringUtilBase<char>::convertToS32(const std::string&, std::int32_t&);
template bool ZyStringUtilBase<char>::convertToU32(const std::string&, std::uint32_t&);
template bool ZyStringUtilBase<char>::convertToF64(const std::string&, double&);
template void ZyStringUtilBase<char>::getTokens(const std::string&, std::vector<std::string>&, const std::string&);
template void ZyStringUtilBase<char>::getTokens(const std::string&, std::vector<std::string>&, const std::string&,
                                                const std::string&, const std::string&, const std::string&);
template void ZyStringUtilBase<char>::setLocale(const std::string&);
template std::string ZyStringUtilBase<char>::getLocale();
template std::optional<std::string> ZyStringUtilBase<char>::getoptenv(const std::string&);
template std::string ZyStringUtilBase<char>::getenv(const std::string&, const std::string&);

namespace ZyStringFn
{
const std::map<char, std::string> xml_elem_literals = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}};
const std::map<char, std::string> xml_attr_literals = {{'"', "&quot;"}, {'\'', "&apos;"}};

std::string xml_encode(const std::string& text, bool forAttribute)
{
    // One pass: an entity written for one character is never looked at again. The characters
    // are those of xml_elem_literals and xml_attr_literals; a switch keeps the writers fast.
    std::string out;
    out.reserve(text.size());
    for (char c : text)
    {
        switch (c)
        {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (forAttribute)
                out += "&quot;";
            else
                out += c;
            break;
        case '\'':
            if (forAttribute)
                out += "&apos;";
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

std::string xml_decode(const std::string& text, bool forAttribute)
{
    // One left-to-right pass: a decoded '&' never starts another entity, so text that was
    // encoded from "&lt;" comes back as "&lt;" rather than "<".
    std::string out;
    out.reserve(text.size());
    std::string::size_type i = 0;
    while (i < text.size())
    {
        bool decoded = false;
        if (text[i] == '&')
        {
            for (const auto* literals : {&xml_elem_literals, &xml_attr_literals})
            {
                if (literals == &xml_attr_literals && !forAttribute)
                    break;
                for (const auto& [c, entity] : *literals)
                {
                    if (text.compare(i, entity.size(), entity) == 0)
                    {
                        out.push_back(c);
                        i += entity.size();
                        decoded = true;
                        break;
                    }
                }
                if (decoded)
                    break;
            }
        }
        if (!decoded)
            out.push_back(text[i++]);
    }
    return out;
}

void replace_nonprintable_in_ascii(std::string& text, char replacement)
{
    for (char& c : text)
    {
        if (signedBelow32(c))
            c = replacement;
    }
}

void replace_ascii_controlchars(std::string& text, char replacement)
{
    for (char& c : text)
    {
        if (static_cast<unsigned char>(c) < 32)
            c = replacement;
    }
}
} // namespace ZyStringFn

void tokenizeStringToArray(const std::string& text, std::vector<std::string>& list)
{
    list.clear();
    std::string::size_type start = 0;
    std::string::size_type colon;
    while ((colon = text.find(':', start)) != std::string::npos)
    {
        list.push_back(text.substr(start, colon - start));
        start = colon + 1;
    }
    list.push_back(text.substr(start));
}

std::optional<std::string> zystring_getoptenv(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

bool _read_file_into_string(std::string& out, const std::string& fileName)
{
    std::FILE* file = std::fopen(fileName.c_str(), "rb");
    if (!file)
    {
        ZY_INFOS() << "Unable to open file " << fileName << ZY_ENDL;
        return false;
    }
    std::string contents;
    char buffer[16384];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        contents.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    std::fclose(file);
    if (failed)
    {
        ZY_INFOS() << "Unable to read file " << fileName << ": " << std::strerror(error) << ZY_ENDL;
        return false;
    }
    out.swap(contents);
    return true;
}

std::string zy_safe_string(const char* text)
{
    return text ? std::string(text) : std::string();
}

std::string zy_safe_string(const char* text, std::int32_t length)
{
    if (!text || length <= 0)
        return std::string();
    return std::string(text, static_cast<std::size_t>(length));
}

bool is_char_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint8_t hex_as_nybble(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<std::uint8_t>(c - 'A' + 10);
    return 0;
}
