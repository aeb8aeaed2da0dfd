// A URI kept in escaped (percent-encoded) form, split into scheme, authority, path and query,
// and the percent-escaping functions the whole program uses.
#pragma once

#include <string>

class ZySD;

class ZyURI
{
public:
    ZyURI() = default;
    /// Parses an already escaped URI text; parsing never fails.
    explicit ZyURI(const std::string& escaped);

    /// scheme + ":" + opaque part, or the opaque part alone without a scheme.
    std::string asString() const;

    std::string scheme() const { return mScheme; }
    /// The authority, path and query, unescaped.
    std::string authority() const;
    std::string path() const;
    std::string query() const;
    /// The host part of the authority (between any "user@" and any ":port"), unescaped.
    std::string hostName() const;

    /// The escaped path's non-empty segments, still escaped, as an array of strings; undefined
    /// when there are none.
    ZySD pathArray() const;
    /// The escaped query read into a map (see the static form).
    ZySD queryMap() const;
    /// Reads "k=v&flag&..." into a map of unescaped keys: "k" to the string v, "flag" to true;
    /// a later key replaces an earlier one. No pair at all gives an empty array.
    static ZySD queryMap(std::string query);
    /// "?k=v&k2..." from a map, keys ascending; an undefined value writes the key alone. Anything
    /// but a non-empty map gives the empty string.
    static std::string mapToQueryString(const ZySD& queryMap);
    /// An HTTP URI from a prefix (a whole URL, or a host[:port] that gets "http") and path
    /// segments given as an array, a "/"-separated string or undefined.
    static ZyURI buildHTTP(const std::string& prefix, const ZySD& path);
    /// As above, then the query map's query string appended.
    static ZyURI buildHTTP(const std::string& prefix, const ZySD& path, const ZySD& query);

    const std::string& escapedOpaque() const { return mEscapedOpaque; }
    const std::string& escapedAuthority() const { return mEscapedAuthority; }
    const std::string& escapedPath() const { return mEscapedPath; }
    const std::string& escapedQuery() const { return mEscapedQuery; }

    /// Escapes every byte outside the unreserved set (letters, digits, "-._~").
    static std::string escape(const std::string& text);
    /// Escapes every byte that does not occur in `allowed`. With `sorted` the caller guarantees
    /// `allowed` is in ascending order of signed byte value.
    static std::string escape(const std::string& text, const std::string& allowed, bool sorted = false);
    /// "%" and the byte as two upper-case hexadecimal digits.
    static std::string encodeCharacter(unsigned char c);
    /// Decodes percent-escapes; malformed ones are kept or dropped as documented in the .cpp.
    static std::string unescape(const std::string& text);
    /// Escapes a whole URL typed or pasted by a user, keeping its structure and existing escapes.
    static std::string escapePathAndData(const std::string& text);

    /// Escapes with the characters a URI path keeps (existing escapes and delimiters included).
    static std::string escapeUriPath(const std::string& text);
    /// Escapes one path segment: unreserved characters, sub-delimiters, ":" and "@" stay.
    static std::string escapePathComponent(const std::string& text);
    /// Escapes a query key or value; the value also keeps "=".
    static std::string escapeQueryVariable(const std::string& text);
    static std::string escapeQueryValue(const std::string& text);

    friend bool operator!=(const ZyURI& lhs, const ZyURI& rhs) { return lhs.asString() != rhs.asString(); }
    friend bool operator==(const ZyURI& lhs, const ZyURI& rhs) { return lhs.asString() == rhs.asString(); }

private:
    std::string mScheme;
    std::string mEscapedOpaque;
    std::string mEscapedAuthority;
    std::string mEscapedPath;
    std::string mEscapedQuery;
};
