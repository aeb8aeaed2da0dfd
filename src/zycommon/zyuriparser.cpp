// ZyUriParser over Boost.URL.
#include "zyuriparser.h"

#include "zyerror.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <stdexcept>

namespace
{
const std::string TEMPORARY_SCHEME = "http://";
}

struct ZyUriParser::Parsed
{
    boost::urls::url url;
};

ZyUriParser::ZyUriParser(const std::string& text) : mParsed(std::make_unique<Parsed>())
{
    if (text.find("://") != std::string::npos)
    {
        mNormalizedUri = text;
    }
    else
    {
        mNormalizedUri = TEMPORARY_SCHEME + text;
        mTmpScheme = true;
    }
    mResult = parse();
}

ZyUriParser::~ZyUriParser() = default;

bool ZyUriParser::parse()
{
    try
    {
        const auto result = boost::urls::parse_uri(mNormalizedUri);
        if (!result)
            return false;
        mParsed->url = *result;
        return true;
    }
    catch (const std::length_error&)
    {
        ZY_WARNS() << "Failed to parse uri due to exceeding uri_view max_size" << ZY_ENDL;
        return false;
    }
}

bool ZyUriParser::normalize()
{
    mNormalizedTmp = mTmpScheme;
    if (mResult)
    {
        mParsed->url.normalize_scheme();
        mParsed->url.normalize_authority();
        const std::string whole(mParsed->url.buffer());
        mNormalizedUri = mTmpScheme ? whole.substr(TEMPORARY_SCHEME.size()) : whole;
        mTmpScheme = false;
    }
    else if (mTmpScheme && mNormalizedUri.size() > TEMPORARY_SCHEME.size())
    {
        mNormalizedUri.erase(0, TEMPORARY_SCHEME.size());
        mTmpScheme = false;
    }
    return mResult;
}

void ZyUriParser::extractParts()
{
    const boost::urls::url& url = mParsed->url;
    if (mTmpScheme || mNormalizedTmp)
        mScheme.clear();
    else
        mScheme = std::string(url.scheme());
    mHost = url.encoded_host().decode();
    mPort = std::string(url.port());
    mQuery = url.encoded_query().decode();
    mFragment = url.encoded_fragment().decode();
    mPath = url.encoded_path().decode();
}

void ZyUriParser::glueFirst(std::string& uri, bool useScheme) const
{
    if (useScheme && !mScheme.empty())
        uri = mScheme + "://";
    else
        uri.clear();
    uri += mHost;
}
