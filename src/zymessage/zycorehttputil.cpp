// The small helpers around HTTP requests: body decoding and printing, the boolean setting
// hook, log lines of fire-and-forget posts, and the status held in a result record.
#include "zycorehttputil.h"

#include "bufferarray.h"
#include "bufferstream.h"
#include "httpresponse.h"
#include "zyerror.h"
#include "zysdserialize.h"

#include <cstring>
#include <sstream>

namespace ZyCoreHttpUtil
{
namespace
{
BoolSettingQuery_t mBoolSettingGet;
BoolSettingUpdate_t mBoolSettingPut;

constexpr std::size_t kPrintableLimit = 1024;
} // namespace

const std::string HttpCoroutineAdapter::HTTP_RESULTS("http_result");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_SUCCESS("success");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_TYPE("type");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_STATUS("status");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_MESSAGE("message");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_URL("url");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_HEADERS("headers");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_CONTENT("content");
const std::string HttpCoroutineAdapter::HTTP_RESULTS_RAW("raw");

void setPropertyMethods(BoolSettingQuery_t getter, BoolSettingUpdate_t setter)
{
    mBoolSettingGet = std::move(getter);
    mBoolSettingPut = std::move(setter);
    if (mBoolSettingPut)
        mBoolSettingPut(HTTP_LOGBODY_KEY, false, "Log the entire HTTP body in the case of an HTTP error.");
}

bool getBoolSetting(const std::string& name)
{
    return mBoolSettingGet && mBoolSettingGet(name);
}

bool responseToZySD(ZyCore::HttpResponse* response, bool logErrors, ZySD& out)
{
    ZyCore::BufferArray* body = response ? response->getBody() : nullptr;
    if (!body || body->size() == 0)
        return false;
    if (body->size() > std::size_t(HTTP_MAX_ZYSD_REPLY_BYTES))
    {
        ZY_WARNS("CoreHTTP") << "Refusing to decode a structured-data reply of " << body->size()
                             << " bytes from " << urlForLog(response->getRequestURL()) << ": the limit is "
                             << HTTP_MAX_ZYSD_REPLY_BYTES << ZY_ENDL;
        return false;
    }
    ZyCore::BufferArrayStream stream(body);
    ZySDParser::ptr_t parser = new ZySDXMLParser(logErrors);
    ZySD value;
    if (parser->parse(stream, value, HTTP_MAX_ZYSD_REPLY_BYTES, HTTP_MAX_ZYSD_REPLY_DEPTH) ==
        ZySDParser::PARSE_ERROR)
        return false;
    out = std::move(value);
    return true;
}

std::string responseToString(ZyCore::HttpResponse* response)
{
    static const std::string empty("[Empty]");
    ZyCore::BufferArray* body = response ? response->getBody() : nullptr;
    if (!body || body->size() == 0)
        return empty;

    ZySD value;
    if (responseToZySD(response, false, value))
    {
        std::ostringstream text;
        ZySDSerialize::toPrettyNotation(value, text);
        const std::string written = text.str();
        if (written.empty())
            return empty;
        return written.substr(0, kPrintableLimit);
    }

    char bytes[kPrintableLimit];
    const std::size_t read = body->read(0, bytes, sizeof(bytes));
    if (read == 0)
        return empty;
    const void* zero = std::memchr(bytes, 0, read);
    return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : read);
}

std::string urlForLog(const std::string& url)
{
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    // The last '@' ends the user information; a password follows the first ':' in it.
    const std::size_t at = url.rfind('@', authorityEnd - 1);
    if (at == std::string::npos || at < authorityStart)
        return url;
    const std::size_t colon = url.find(':', authorityStart);
    if (colon == std::string::npos || colon > at)
        return url;
    return url.substr(0, colon + 1) + "***" + url.substr(at);
}

void logMessageSuccess(const std::string& origin, const std::string& url, const std::string& message)
{
    ZY_INFOS() << origin << " Success '" << message << "' for " << urlForLog(url) << ZY_ENDL;
}

void logMessageFail(const std::string& origin, const std::string& url, const std::string& message)
{
    ZY_INFOS("CoreHTTP") << origin << " Possible failure '" << message << "' for " << urlForLog(url) << ZY_ENDL;
}

ZyCore::HttpStatus HttpCoroutineAdapter::getStatusFromZySD(const ZySD& statusEntry)
{
    const auto type = static_cast<std::uint16_t>(statusEntry[HTTP_RESULTS_TYPE].asInteger());
    const auto code = static_cast<std::int16_t>(statusEntry[HTTP_RESULTS_STATUS].asInteger());
    return ZyCore::HttpStatus(type, code);
}
} // namespace ZyCoreHttpUtil
