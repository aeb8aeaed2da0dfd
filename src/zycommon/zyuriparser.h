// Normalises a URL as found in text or typed by a user (possibly without a scheme) and hands
// out its parts percent-decoded: the label of a link and the choice of browser rest on it.
#pragma once

#include <memory>
#include <string>

class ZyUriParser
{
public:
    /// A text without "://" is parsed as "http://" + text; that added scheme never shows.
    explicit ZyUriParser(const std::string& text);
    ~ZyUriParser();
    ZyUriParser(const ZyUriParser&) = delete;
    ZyUriParser& operator=(const ZyUriParser&) = delete;

    /// Parses the normalised text; false when it is no URI (or too long to parse).
    [[nodiscard]] bool parse();
    /// Lower-cases scheme and host (syntax-based normalisation of scheme and authority) and
    /// rewrites the normalised text; returns the parse result.
    [[nodiscard]] bool normalize();
    /// Fills the part fields from the parsed URL; all empty after a failed parse.
    void extractParts();
    /// The link's origin: scheme "://" host when `useScheme` and a scheme is known, else the host.
    void glueFirst(std::string& uri, bool useScheme = true) const;

    const std::string& host() const { return mHost; }
    const std::string& normalizedUri() const { return mNormalizedUri; }
    const std::string& scheme() const { return mScheme; }
    const std::string& port() const { return mPort; }
    const std::string& path() const { return mPath; }
    const std::string& query() const { return mQuery; }
    const std::string& fragment() const { return mFragment; }

private:
    struct Parsed;

    std::string mScheme;
    std::string mHost;
    std::string mPort;
    std::string mPath;
    std::string mQuery;
    std::string mFragment;
    std::string mNormalizedUri;
    std::unique_ptr<Parsed> mParsed;
    bool mResult = false;
    bool mTmpScheme = false;
    bool mNormalizedTmp = false;
};
