// ZyURI: parsing of escaped URI texts, percent-escaping with the program's character sets.
#include "zyuri.h"

#include "zyerror.h"
#include "zysd.h"
#include "zystring.h"

#include <algorithm>

namespace
{
const std::string UNRESERVED = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
const std::string SUB_DELIMS = "!$&'()*+,;=";

std::string sortedSet(std::string chars)
{
    std::sort(chars.begin(), chars.end());
    chars.erase(std::unique(chars.begin(), chars.end()), chars.end());
    return chars;
}

// Each set is sorted once, on first use, so that lookups can search it by halves.
const std::string& unreservedSet()
{
    static const std::string set = sortedSet(UNRESERVED);
    return set;
}

const std::string& pathCharacterSet()
{
    static const std::string set = sortedSet(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789$-_.+!*'(),{}|\\^~[]`<>#%;/?:@&=");
    return set;
}

const std::string& pathSegmentSet()
{
    static const std::string set = sortedSet(UNRESERVED + SUB_DELIMS + ":@");
    return set;
}

const std::string& pastedQuerySet()
{
    static const std::string set = sortedSet(UNRESERVED + ":@?&$;*+=%/");
    return set;
}

const std::string& dataSet()
{
    static const std::string set = sortedSet(UNRESERVED + "%");
    return set;
}

const std::string& authoritySet()
{
    static const std::string set = sortedSet(UNRESERVED + SUB_DELIMS + ":");
    return set;
}

const std::string& queryKeySet()
{
    static const std::string set = sortedSet(UNRESERVED + ":@!$'()*+,");
    return set;
}

const std::string& queryValueSet()
{
    static const std::string set = sortedSet(UNRESERVED + ":@!$'()*+,=");
    return set;
}

int hexNybble(char c)
{
    return is_char_hex(c) ? int(hex_as_nybble(c)) : -1;
}

bool isHierarchical(const std::string& scheme)
{
    return scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "orvanta" ||
           scheme == "x-grid-location-info";
}

/// Splits "?query" off the end of a path.
void splitQuery(std::string& path, std::string& query)
{
    const std::size_t q = path.find('?');
    if (q != std::string::npos)
    {
        query = path.substr(q + 1);
        path.erase(q);
    }
}
} // namespace

ZyURI::ZyURI(const std::string& escaped)
{
    const std::size_t colon = escaped.find(':');
    if (colon == std::string::npos)
    {
        mEscapedOpaque = escaped;
        return;
    }
    mScheme = escaped.substr(0, colon);
    mEscapedOpaque = escaped.substr(colon + 1);

    if (mScheme == "about")
    {
        mEscapedPath = mEscapedOpaque;
        splitQuery(mEscapedPath, mEscapedQuery);
        return;
    }
    if (!isHierarchical(mScheme) || mEscapedOpaque.compare(0, 2, "//") != 0)
        return;

    const std::size_t slash = mEscapedOpaque.find('/', 2);
    const std::size_t question = mEscapedOpaque.find('?', 2);
    if (slash == std::string::npos && question == std::string::npos)
    {
        mEscapedAuthority = mEscapedOpaque.substr(2);
    }
    else if (question != std::string::npos && (slash == std::string::npos || question < slash))
    {
        mEscapedAuthority = mEscapedOpaque.substr(2, question - 2);
        mEscapedPath = mEscapedOpaque.substr(question);
    }
    else
    {
        mEscapedAuthority = mEscapedOpaque.substr(2, slash - 2);
        mEscapedPath = mEscapedOpaque.substr(slash);
    }
    splitQuery(mEscapedPath, mEscapedQuery);
}

std::string ZyURI::asString() const
{
    return mScheme.empty() ? mEscapedOpaque : mScheme + ":" + mEscapedOpaque;
}

std::string ZyURI::authority() const
{
    return unescape(mEscapedAuthority);
}

std::string ZyURI::path() const
{
    return unescape(mEscapedPath);
}

std::string ZyURI::query() const
{
    return unescape(mEscapedQuery);
}

std::string ZyURI::hostName() const
{
    // user@host:port: the host starts after the first "@" and ends at the next ":".
    const std::size_t at = mEscapedAuthority.find('@');
    const std::size_t hostStart = at == std::string::npos ? 0 : at + 1;
    const std::size_t colon = mEscapedAuthority.find(':', hostStart);
    const std::size_t hostLength = colon == std::string::npos ? std::string::npos : colon - hostStart;
    return unescape(mEscapedAuthority.substr(hostStart, hostLength));
}

std::string ZyURI::encodeCharacter(unsigned char c)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out(3, '%');
    out[1] = digits[c >> 4];
    out[2] = digits[c & 0x0F];
    return out;
}

namespace
{
template <typename KEEP> std::string escapeWith(const std::string& text, KEEP keep)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        if (keep(c))
        {
            out.push_back(c);
        }
        else
        {
            const unsigned char byte = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(digits[byte >> 4]);
            out.push_back(digits[byte & 0x0F]);
        }
    }
    return out;
}

std::string escapeSorted(const std::string& text, const std::string& sortedAllowed)
{
    return escapeWith(text, [&sortedAllowed](char c) {
        return std::binary_search(sortedAllowed.begin(), sortedAllowed.end(), c);
    });
}
} // namespace

std::string ZyURI::escape(const std::string& text)
{
    return escapeSorted(text, unreservedSet());
}

std::string ZyURI::escape(const std::string& text, const std::string& allowed, bool sorted)
{
    if (sorted)
        return escapeSorted(text, allowed);
    if (allowed.size() * 2 < text.size())
    {
        // Long texts repay sorting the set once.
        std::string sortedAllowed = allowed;
        std::sort(sortedAllowed.begin(), sortedAllowed.end());
        return escapeSorted(text, sortedAllowed);
    }
    return escapeWith(text, [&allowed](char c) { return allowed.find(c) != std::string::npos; });
}

std::string ZyURI::unescape(const std::string& text)
{
    // Malformed escapes: "%" and one digit before a non-digit give that digit's high nybble
    // followed by the byte; "%" before a non-digit stays as it is; a "%" (with at most one
    // digit) that ends the text is dropped. "+" stays "+".
    std::string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (c != '%')
        {
            out.push_back(c);
            continue;
        }
        if (i + 1 >= size)
            break;
        const int high = hexNybble(text[i + 1]);
        if (high < 0)
        {
            out.push_back('%');
            out.push_back(text[i + 1]);
            ++i;
            continue;
        }
        if (i + 2 >= size)
            break;
        const int low = hexNybble(text[i + 2]);
        if (low < 0)
        {
            out.push_back(char(high << 4));
            out.push_back(text[i + 2]);
        }
        else
        {
            out.push_back(char(high << 4 | low));
        }
        i += 2;
    }
    return out;
}

std::string ZyURI::escapeUriPath(const std::string& text)
{
    return escapeSorted(text, pathCharacterSet());
}

std::string ZyURI::escapePathComponent(const std::string& text)
{
    return escapeSorted(text, pathSegmentSet());
}

std::string ZyURI::escapeQueryVariable(const std::string& text)
{
    return escapeSorted(text, queryKeySet());
}

std::string ZyURI::escapeQueryValue(const std::string& text)
{
    return escapeSorted(text, queryValueSet());
}

std::string ZyURI::escapePathAndData(const std::string& text)
{
    std::string result;
    if (text.compare(0, 5, "data:") == 0)
    {
        const std::size_t comma = text.find(',');
        if (comma != std::string::npos)
        {
            const std::string header = text.substr(0, comma + 1);
            if (header.find("base64") != std::string::npos)
                return text;
            result = header + escapeSorted(text.substr(comma + 1), dataSet());
        }
    }
    else
    {
        std::size_t delimiter = text.find('?');
        if (delimiter == std::string::npos)
            delimiter = text.find(';');
        if (delimiter != std::string::npos)
        {
            const std::string head = text.substr(0, delimiter + 1);
            const std::size_t hash = text.find('#', delimiter + 1);
            std::string query;
            std::string fragment;
            if (hash != std::string::npos)
            {
                query = text.substr(delimiter + 1, hash - delimiter - 1);
                fragment = text.substr(hash);
            }
            else
            {
                query = text.substr(delimiter + 1);
            }
            result = escapeSorted(head, pathCharacterSet()) + escapeSorted(query, pastedQuerySet()) +
                     escapeSorted(fragment, pathCharacterSet());
        }
    }
    if (result.empty())
        result = escapeSorted(text, pathCharacterSet());
    return result;
}

ZySD ZyURI::pathArray() const
{
    ZySD segments;
    std::size_t start = 0;
    while (start <= mEscapedPath.size())
    {
        std::size_t end = mEscapedPath.find('/', start);
        if (end == std::string::npos)
            end = mEscapedPath.size();
        if (end > start)
            segments.append(ZySD(mEscapedPath.substr(start, end - start)));
        start = end + 1;
    }
    return segments;
}

ZySD ZyURI::queryMap() const
{
    return queryMap(mEscapedQuery);
}

ZySD ZyURI::queryMap(std::string query)
{
    ZY_DEBUGS() << "ZyURI::queryMap query params: " << query << ZY_ENDL;
    ZySD result = ZySD::emptyArray();
    std::size_t start = 0;
    while (start < query.size())
    {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        start = end + 1;
        if (pair.empty())
            continue;
        const std::size_t equals = pair.find('=');
        if (equals != std::string::npos)
        {
            const std::string key = unescape(pair.substr(0, equals));
            const std::string value = unescape(pair.substr(equals + 1));
            ZY_DEBUGS() << "inserting key " << key << " value " << value << ZY_ENDL;
            result[key] = value;
        }
        else
        {
            const std::string key = unescape(pair);
            ZY_DEBUGS() << "inserting key " << key << " value true" << ZY_ENDL;
            result[key] = true;
        }
    }
    return result;
}

std::string ZyURI::mapToQueryString(const ZySD& queryMap)
{
    std::string out;
    if (!queryMap.isMap())
        return out;
    bool first = true;
    for (auto it = queryMap.beginMap(); it != queryMap.endMap(); ++it)
    {
        out += first ? "?" : "&";
        first = false;
        out += escapeSorted(it->first, queryKeySet());
        if (!it->second.isUndefined())
        {
            out += "=";
            out += escapeSorted(it->second.asString(), queryValueSet());
        }
    }
    return out;
}

ZyURI ZyURI::buildHTTP(const std::string& prefix, const ZySD& path)
{
    ZyURI result;
    if (prefix.find("://") != std::string::npos)
    {
        result = ZyURI(prefix);
    }
    else
    {
        result.mScheme = "http";
        result.mEscapedAuthority = escapeSorted(prefix, authoritySet());
    }

    if (path.isArray())
    {
        for (auto it = path.beginArray(); it != path.endArray(); ++it)
        {
            ZY_DEBUGS() << "PATH: inserting " << it->asString() << ZY_ENDL;
            result.mEscapedPath += "/" + escapeSorted(it->asString(), pathSegmentSet());
        }
    }
    else if (path.isString())
    {
        const std::string& text = path.asStringRef();
        std::size_t start = 0;
        while (start < text.size())
        {
            std::size_t end = text.find('/', start);
            if (end == std::string::npos)
                end = text.size();
            if (end > start)
                result.mEscapedPath += "/" + escapeSorted(text.substr(start, end - start), pathSegmentSet());
            start = end + 1;
        }
        if (!text.empty() && text.back() == '/')
            result.mEscapedPath += "/";
    }
    else if (!path.isUndefined())
    {
        ZY_WARNS() << "Valid path arguments to buildHTTP are array, string, or undef, you passed type"
                   << int(path.type()) << ZY_ENDL;
    }
    result.mEscapedOpaque = "//" + result.mEscapedAuthority + result.mEscapedPath;
    return result;
}

ZyURI ZyURI::buildHTTP(const std::string& prefix, const ZySD& path, const ZySD& query)
{
    ZyURI result = buildHTTP(prefix, path);
    const std::string queryText = mapToQueryString(query);
    if (!queryText.empty())
    {
        result.mEscapedOpaque += queryText;
        result.mEscapedQuery = queryText.substr(1);
    }
    return result;
}
