// The HTTP request operation: setup, preparation of the libcurl transfer, libcurl's callbacks
// (body in and out, reply headers, trace, certificate check) and delivery to the handler.
#include "_httpoprequest.h"

#include "_httplibcurl.h"
#include "_httppolicy.h"
#include "_httpservice.h"
#include "bufferarray.h"
#include "httpstats.h"
#include "zyerror.h"
#include "zyproxy.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace ZyCore
{
namespace
{
constexpr std::size_t TRACE_TEXT_LIMIT = 200;

HttpOpRequest* opFromHandle(void* userdata)
{
    return HttpOperation::fromHandle<HttpOpRequest>(static_cast<HttpOpHandle>(userdata)).get();
}

void setopt(CURL* handle, CURLoption option, long value)
{
    ZyHttp::check_curl_code(curl_easy_setopt(handle, option, value), option);
}

void setopt(CURL* handle, CURLoption option, const char* value)
{
    ZyHttp::check_curl_code(curl_easy_setopt(handle, option, value), option);
}

void setopt(CURL* handle, CURLoption option, void* value)
{
    ZyHttp::check_curl_code(curl_easy_setopt(handle, option, value), option);
}

template <typename FN> void setoptFunction(CURL* handle, CURLoption option, FN* function)
{
    ZyHttp::check_curl_code(curl_easy_setopt(handle, option, function), option);
}

/// Adds a line to a libcurl string list, which stays as it was if memory ran out.
void appendLine(curl_slist*& list, const char* line)
{
    if (curl_slist* longer = curl_slist_append(list, line))
        list = longer;
}

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

/// A whole decimal number that fits 32 bits unsigned; no sign, no spaces.
bool parseU32(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t result = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        result = result * 10 + static_cast<unsigned>(c - '0');
    }
    if (result > 0xFFFFFFFFull)
        return false;
    value = static_cast<std::uint32_t>(result);
    return true;
}

/// Header names whose values are secrets: they never reach the log.
bool isSecretHeader(const std::string& lowerName)
{
    return lowerName == "authorization" || lowerName == "proxy-authorization" || lowerName == "cookie" ||
           lowerName == "set-cookie";
}

/// A header block with the values of secret headers replaced, line ends kept.
std::string redactHeaderBlock(const char* data, std::size_t len)
{
    std::string out;
    out.reserve(len);
    std::size_t pos = 0;
    while (pos < len)
    {
        std::size_t end = pos;
        while (end < len && data[end] != '\n')
            ++end;
        const std::string line(data + pos, end - pos);
        const std::size_t colon = line.find(':');
        std::string name = colon == std::string::npos ? std::string() : line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        while (!name.empty() && isSpaceOrTab(name.back()))
            name.pop_back();
        if (!name.empty() && isSecretHeader(name))
        {
            out.append(line, 0, colon + 1);
            out.append(" <redacted>");
            if (!line.empty() && line.back() == '\r')
                out.push_back('\r');
        }
        else
            out.append(line);
        if (end < len)
            out.push_back('\n');
        pos = end + 1;
    }
    return out;
}

bool mentionsCookie(const char* data, std::size_t len)
{
    static const char word[] = "cookie";
    const std::size_t wordLen = sizeof(word) - 1;
    for (std::size_t i = 0; i + wordLen <= len; ++i)
        if (strncasecmp(data + i, word, wordLen) == 0)
            return true;
    return false;
}

/// Printable bytes kept, every other byte a space.
std::string scrub(const char* data, std::size_t len)
{
    std::string out(data, std::min(len, TRACE_TEXT_LIMIT));
    for (char& c : out)
        if (c < 0x20 || c > 0x7E)
            c = ' ';
    return out;
}

/// Printable bytes kept, every other byte as %XX.
std::string escape(const char* data, std::size_t len)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    const std::size_t count = std::min(len, TRACE_TEXT_LIMIT);
    for (std::size_t i = 0; i < count; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c >= 0x20 && c <= 0x7E)
            out.push_back(static_cast<char>(c));
        else
        {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}
} // namespace

HttpOpRequest::HttpOpRequest() = default;

HttpOpRequest::~HttpOpRequest()
{
    if (mReqBody)
    {
        mReqBody->release();
        mReqBody = nullptr;
    }
    if (mCurlHandle)
    {
        // Only on a path that skipped the transport's clean-up; the handle cannot go back to a
        // cache that may be gone.
        curl_easy_cleanup(mCurlHandle);
        mCurlHandle = nullptr;
    }
    releaseCurlLists();
    if (mReplyBody)
    {
        mReplyBody->release();
        mReplyBody = nullptr;
    }
}

void HttpOpRequest::releaseCurlLists()
{
    if (mCurlHeaders)
    {
        curl_slist_free_all(mCurlHeaders);
        mCurlHeaders = nullptr;
    }
    delete[] mCurlTemp;
    mCurlTemp = nullptr;
    mCurlTempLen = 0;
}

void HttpOpRequest::setupCommon(policy_t policy, const std::string& url, BufferArray* body,
                                const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers)
{
    mProcFlags = 0;
    mReqPolicy = policy;
    mReqURL = url;
    if (body)
    {
        body->addRef();
        if (mReqBody)
            mReqBody->release();
        mReqBody = body;
    }
    if (headers && !mReqHeaders)
        mReqHeaders = headers;
    if (options && !mReqOptions)
    {
        mReqOptions = options;
        if (options->getWantHeaders())
            mProcFlags |= PF_SAVE_HEADERS;
        if (options->getUseRetryAfter())
            mProcFlags |= PF_USE_RETRY_AFTER;
        mPolicyRetryLimit = static_cast<int>(std::min<unsigned int>(options->getRetries(), RETRY_LIMIT_MAX));
        mTracing = std::max(mTracing, std::clamp(options->getTrace(), 0, 3));
        mPolicyMinRetryBackoff = std::min(options->getMinBackoff(), RETRY_BACKOFF_MAX_US);
        mPolicyMaxRetryBackoff = std::clamp(options->getMaxBackoff(), mPolicyMinRetryBackoff, RETRY_BACKOFF_MAX_US);
    }
}

HttpStatus HttpOpRequest::setupGet(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                   const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, nullptr, options, headers);
    mReqMethod = HOR_GET;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupGetByteRange(policy_t policy, const std::string& url, std::size_t offset,
                                            std::size_t length, const HttpOptions::ptr_t& options,
                                            const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, nullptr, options, headers);
    mReqMethod = HOR_GET;
    mReqOffset = offset;
    mReqLength = length;
    if (offset || length)
        mProcFlags |= PF_SCAN_RANGE_HEADER;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupPost(policy_t policy, const std::string& url, BufferArray* body,
                                    const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, body, options, headers);
    mReqMethod = HOR_POST;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupPut(policy_t policy, const std::string& url, BufferArray* body,
                                   const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, body, options, headers);
    mReqMethod = HOR_PUT;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupPatch(policy_t policy, const std::string& url, BufferArray* body,
                                     const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, body, options, headers);
    mReqMethod = HOR_PATCH;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupDelete(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                      const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, nullptr, options, headers);
    mReqMethod = HOR_DELETE;
    return HttpStatus();
}

HttpStatus HttpOpRequest::setupCopy(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                    const HttpHeaders::ptr_t& headers)
{
    setupCommon(policy, url, nullptr, options, headers);
    mReqMethod = HOR_COPY;
    return HttpStatus();
}

void HttpOpRequest::stageFromRequest(HttpService* service)
{
    service->getPolicy().addOp(std::static_pointer_cast<HttpOpRequest>(shared_from_this()));
}

void HttpOpRequest::stageFromReady(HttpService* service)
{
    service->getTransport().addOp(std::static_pointer_cast<HttpOpRequest>(shared_from_this()));
}

void HttpOpRequest::stageFromActive(HttpService*)
{
    if (mReplyLength && mReplyBody && mReplyBody->size() && mReplyBody->size() != mReplyLength)
    {
        ZY_WARNS("CoreHttp") << "Reply body of " << mReplyBody->size() << " bytes does not match the "
                             << mReplyLength << " bytes of its Content-Range: " << mReqURL << ZY_ENDL;
        mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_CONTENT_RANGE);
    }
    releaseCurlLists();
    addAsReply();
}

const char* HttpOpRequest::methodName(int method)
{
    static const char* const names[] = {"GET", "POST", "PUT", "DELETE", "PATCH", "COPY", "MOVE"};
    if (method < 0 || method > HOR_MOVE)
        return "UNKNOWN";
    return names[method];
}

void HttpOpRequest::visitNotifier(HttpRequest*)
{
    if (!mUserHandler)
        return;
    HttpResponse* response = new HttpResponse();
    response->setStatus(mStatus);
    response->setBody(mReplyBody);
    response->setHeaders(mReplyHeaders);
    response->setRequestURL(mReqURL);
    response->setRequestMethod(methodName(mReqMethod));
    if (mReplyOffset || mReplyLength)
        response->setRange(static_cast<unsigned int>(mReplyOffset), static_cast<unsigned int>(mReplyLength),
                           static_cast<unsigned int>(mReplyFullLength));
    response->setContentType(mReplyConType);
    response->setRetries(static_cast<unsigned int>(mPolicyRetries), static_cast<unsigned int>(mPolicy503Retries));
    response->setTransferStats(std::make_shared<HttpResponse::TransferStats>(mTransferStats));
    mUserHandler->onCompleted(getHandle(), response);
    response->release();
}

HttpStatus HttpOpRequest::cancel()
{
    mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_OP_CANCELED);
    addAsReply();
    return HttpStatus();
}

HttpStatus HttpOpRequest::prepareRequest(HttpService* service)
{
    HttpLibcurl& transport = service->getTransport();

    // A fresh start for this attempt.
    mCurlActive = false;
    if (mCurlHandle)
    {
        transport.getHandleCache().freeHandle(mCurlHandle);
        mCurlHandle = nullptr;
    }
    mCurlService = nullptr;
    if (mCurlHeaders)
    {
        curl_slist_free_all(mCurlHeaders);
        mCurlHeaders = nullptr;
    }
    mCurlBodyPos = 0;
    if (mReplyBody)
    {
        mReplyBody->release();
        mReplyBody = nullptr;
    }
    mReplyOffset = 0;
    mReplyLength = 0;
    mReplyFullLength = 0;
    mReplyHeaders.reset();
    mReplyConType.clear();
    mTransferStats = HttpResponse::TransferStats();
    mStatus = HttpStatus();

    HttpPolicy& policy = service->getPolicy();
    const HttpPolicyGlobal& gpolicy = policy.getGlobalOptions();
    const HttpPolicyClass& cpolicy = policy.getClassOptions(mReqPolicy);

    mCurlHandle = transport.getHandleCache().getHandle();
    if (!mCurlHandle)
    {
        ZY_WARNS("CoreHttp") << "Failed to allocate libcurl easy handle.  Continuing." << ZY_ENDL;
        return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_NO_RESOURCE);
    }

    // A request without options takes the defaults of the moment.
    const HttpOptions defaults;
    const HttpOptions& options = mReqOptions ? *mReqOptions : defaults;
    void* const handle = getHandle();

    setopt(mCurlHandle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    setopt(mCurlHandle, CURLOPT_NOSIGNAL, 1L);
    setopt(mCurlHandle, CURLOPT_NOPROGRESS, 1L);
    setopt(mCurlHandle, CURLOPT_URL, mReqURL.c_str());
    setopt(mCurlHandle, CURLOPT_PRIVATE, handle);
    setopt(mCurlHandle, CURLOPT_ACCEPT_ENCODING, "");
    setopt(mCurlHandle, CURLOPT_AUTOREFERER, 1L);
    setopt(mCurlHandle, CURLOPT_MAXREDIRS, 10L);
    setoptFunction(mCurlHandle, CURLOPT_WRITEFUNCTION, &writeCallback);
    setopt(mCurlHandle, CURLOPT_WRITEDATA, handle);
    setoptFunction(mCurlHandle, CURLOPT_READFUNCTION, &readCallback);
    setopt(mCurlHandle, CURLOPT_READDATA, handle);
    setoptFunction(mCurlHandle, CURLOPT_SEEKFUNCTION, &seekCallback);
    setopt(mCurlHandle, CURLOPT_SEEKDATA, handle);
    setopt(mCurlHandle, CURLOPT_COOKIEFILE, "");
    if (gpolicy.mSslCtxCallback)
    {
        setoptFunction(mCurlHandle, CURLOPT_SSL_CTX_FUNCTION, &curlSslCtxCallback);
        setopt(mCurlHandle, CURLOPT_SSL_CTX_DATA, handle);
        mCallbackSSLVerify = gpolicy.mSslCtxCallback;
    }
    setopt(mCurlHandle, CURLOPT_FOLLOWLOCATION, options.getFollowRedirects() ? 1L : 0L);
    setopt(mCurlHandle, CURLOPT_SSL_VERIFYPEER, options.getSSLVerifyPeer() ? 1L : 0L);
    setopt(mCurlHandle, CURLOPT_SSL_VERIFYHOST, options.getSSLVerifyHost() ? 2L : 0L);
    setopt(mCurlHandle, CURLOPT_NOBODY, options.getHeadersOnly() ? 1L : 0L);
    setopt(mCurlHandle, CURLOPT_DNS_CACHE_TIMEOUT, static_cast<long>(options.getDNSCacheTimeout()));

    if (gpolicy.mUseLLProxy)
        ZyProxy::applyProxySettings(mCurlHandle);
    else if (!gpolicy.mHttpProxy.empty())
    {
        setopt(mCurlHandle, CURLOPT_PROXY, gpolicy.mHttpProxy.c_str());
        setopt(mCurlHandle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
    }
    if (!gpolicy.mCAFile.empty())
        setopt(mCurlHandle, CURLOPT_CAINFO, gpolicy.mCAFile.c_str());
    if (!gpolicy.mCAPath.empty())
        setopt(mCurlHandle, CURLOPT_CAPATH, gpolicy.mCAPath.c_str());

    const long bodyLength = mReqBody ? static_cast<long>(mReqBody->size()) : 0L;
    switch (mReqMethod)
    {
    case HOR_GET:
        if (!options.getHeadersOnly())
            setopt(mCurlHandle, CURLOPT_HTTPGET, 1L);
        break;
    case HOR_POST:
        setopt(mCurlHandle, CURLOPT_POST, 1L);
        setopt(mCurlHandle, CURLOPT_ACCEPT_ENCODING, "");
        setopt(mCurlHandle, CURLOPT_POSTFIELDS, static_cast<void*>(nullptr));
        setopt(mCurlHandle, CURLOPT_POSTFIELDSIZE, bodyLength);
        appendLine(mCurlHeaders, "Expect:");
        break;
    case HOR_PATCH:
        setopt(mCurlHandle, CURLOPT_CUSTOMREQUEST, "PATCH");
        [[fallthrough]];
    case HOR_PUT:
        setopt(mCurlHandle, CURLOPT_UPLOAD, 1L);
        setopt(mCurlHandle, CURLOPT_INFILESIZE, bodyLength);
        appendLine(mCurlHeaders, "Expect:");
        break;
    case HOR_DELETE:
        setopt(mCurlHandle, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    case HOR_COPY:
        setopt(mCurlHandle, CURLOPT_CUSTOMREQUEST, "COPY");
        break;
    case HOR_MOVE:
        setopt(mCurlHandle, CURLOPT_CUSTOMREQUEST, "MOVE");
        break;
    default:
        ZY_ERRS("CoreHttp") << "Invalid HTTP method in request:  " << static_cast<int>(mReqMethod)
                            << ".  Can't recover." << ZY_ENDL;
        break;
    }

    appendLine(mCurlHeaders, "Connection: keep-alive");
    appendLine(mCurlHeaders, "Keep-alive: 300");
    if (mTracing >= 2)
    {
        setopt(mCurlHandle, CURLOPT_VERBOSE, 1L);
        setopt(mCurlHandle, CURLOPT_DEBUGDATA, handle);
        setoptFunction(mCurlHandle, CURLOPT_DEBUGFUNCTION, &debugCallback);
    }
    if (mReqMethod == HOR_GET && (mReqOffset || mReqLength))
    {
        char range[64];
        if (mReqLength)
            std::snprintf(range, sizeof(range), "Range: bytes=%lu-%lu", static_cast<unsigned long>(mReqOffset),
                          static_cast<unsigned long>(mReqOffset + mReqLength - 1));
        else
            std::snprintf(range, sizeof(range), "Range: bytes=%lu-", static_cast<unsigned long>(mReqOffset));
        appendLine(mCurlHeaders, range);
    }
    appendLine(mCurlHeaders, "Pragma:");
    mCurlHeaders = append_headers_to_slist(mReqHeaders, mCurlHeaders);

    long timeout = 0;
    long xferTimeout = 0;
    const bool pipelined = cpolicy.mPipelining > 1;
    transferTimeouts(mReqOptions.get(), pipelined, timeout, xferTimeout);
    if (pipelined && std::getenv("VIEWERASSET"))
        setopt(mCurlHandle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2_0));
    setopt(mCurlHandle, CURLOPT_TIMEOUT, xferTimeout);
    setopt(mCurlHandle, CURLOPT_CONNECTTIMEOUT, timeout);

    setopt(mCurlHandle, CURLOPT_HTTPHEADER, static_cast<void*>(mCurlHeaders));

    if (mProcFlags & (PF_SCAN_RANGE_HEADER | PF_SAVE_HEADERS | PF_USE_RETRY_AFTER))
    {
        setoptFunction(mCurlHandle, CURLOPT_HEADERFUNCTION, &headerCallback);
        setopt(mCurlHandle, CURLOPT_HEADERDATA, handle);
    }

    mCurlService = service;
    return HttpStatus();
}

void HttpOpRequest::transferTimeouts(const HttpOptions* options, bool pipelined, long& connectTimeout,
                                     long& transferTimeout)
{
    connectTimeout = DEFAULT_TIMEOUT_SECONDS;
    transferTimeout = 0;
    if (options)
    {
        connectTimeout = std::min(options->getTimeout(), TIMEOUT_MAX_SECONDS);
        transferTimeout = std::min(options->getTransferTimeout(), TIMEOUT_MAX_SECONDS);
    }
    if (transferTimeout == 0)
        transferTimeout = connectTimeout;
    // Multiplexed transfers share a connection, so each gets longer to finish.
    if (pipelined)
        transferTimeout *= 2;
}

std::size_t HttpOpRequest::writeCallback(void* data, std::size_t size, std::size_t nmemb, void* userdata)
{
    // The body's bytes arrive here, once per chunk of every reply: no trip through the handle
    // registry and its lock, which the caller's thread takes for every request it makes and
    // ends. The handle is the operation's address, and libcurl only writes for a transfer that
    // the transport holds in its active set, so the operation is alive.
    HttpOpRequest* op = static_cast<HttpOpRequest*>(static_cast<HttpOperation*>(static_cast<HttpOpHandle>(userdata)));
    if (!op)
        return 0;
    if (!op->mReplyBody)
        op->mReplyBody = new BufferArray();
    const std::size_t requested = size * nmemb;
    const std::size_t written = op->mReplyBody->append(data, requested);
    if (HTTPStats* stats = HTTPStats::getInstance())
        stats->recordDataDown(written);
    return written;
}

std::size_t HttpOpRequest::readCallback(char* data, std::size_t size, std::size_t nmemb, void* userdata)
{
    HttpOpRequest* op = opFromHandle(userdata);
    if (!op || !op->mReqBody)
        return 0;
    const std::size_t bodySize = op->mReqBody->size();
    if (op->mCurlBodyPos > bodySize)
    {
        ZY_WARNS("CoreHttp") << "Request body position beyond body size.  Truncating request body." << ZY_ENDL;
        return 0;
    }
    const std::size_t todo = std::min(bodySize - op->mCurlBodyPos, size * nmemb);
    if (todo == 0)
        return 0;
    const std::size_t done = op->mReqBody->read(op->mCurlBodyPos, data, todo);
    if (HTTPStats* stats = HTTPStats::getInstance())
        stats->recordDataUp(done);
    op->mCurlBodyPos += done;
    return done;
}

int HttpOpRequest::seekCallback(void* userdata, curl_off_t offset, int origin)
{
    HttpOpRequest* op = opFromHandle(userdata);
    if (!op || !op->mReqBody)
        return CURL_SEEKFUNC_OK;
    const std::size_t bodySize = op->mReqBody->size();
    std::size_t newPos;
    switch (origin)
    {
    case SEEK_SET:
        newPos = static_cast<std::size_t>(offset);
        break;
    case SEEK_CUR:
        newPos = op->mCurlBodyPos + static_cast<std::size_t>(offset);
        break;
    case SEEK_END:
        newPos = bodySize + static_cast<std::size_t>(offset);
        break;
    default:
        return CURL_SEEKFUNC_CANTSEEK;
    }
    // Unsigned: a position before the start wraps around and is refused with the rest.
    if (newPos >= bodySize)
    {
        ZY_WARNS("CoreHttp") << "Attempt to seek to position outside post body." << ZY_ENDL;
        return CURL_SEEKFUNC_CANTSEEK;
    }
    op->mCurlBodyPos = newPos;
    return CURL_SEEKFUNC_OK;
}

std::size_t HttpOpRequest::headerCallback(char* data, std::size_t size, std::size_t nmemb, void* userdata)
{
    static const char statusLine[] = "HTTP/";
    static const std::size_t statusLineLen = sizeof(statusLine) - 1;

    const std::size_t whole = size * nmemb;
    HttpOpRequest* op = opFromHandle(userdata);
    if (!op)
        return whole;

    std::size_t len = whole;
    if (len >= statusLineLen && std::memcmp(data, statusLine, statusLineLen) == 0)
    {
        // A new reply begins (after a redirect or an interim reply): forget the previous one.
        op->mReplyOffset = 0;
        op->mReplyLength = 0;
        op->mReplyFullLength = 0;
        op->mReplyRetryAfter = 0;
        op->mStatus = HttpStatus();
        if (op->mReplyHeaders)
            op->mReplyHeaders->clear();
        return whole;
    }

    if (len && data[len - 1] == '\n')
    {
        --len;
        if (len && data[len - 1] == '\r')
            --len;
    }
    if (len >= op->mCurlTempLen)
    {
        delete[] op->mCurlTemp;
        op->mCurlTempLen = 2 * len + 1;
        op->mCurlTemp = new char[op->mCurlTempLen];
    }
    std::memcpy(op->mCurlTemp, data, len);
    op->mCurlTemp[len] = '\0';
    const std::string line(op->mCurlTemp, len);

    std::string name;
    std::string value;
    bool hasColon = false;
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos)
    {
        hasColon = true;
        std::size_t begin = 0;
        std::size_t end = colon;
        while (begin < end && isSpaceOrTab(line[begin]))
            ++begin;
        while (end > begin && isSpaceOrTab(line[end - 1]))
            --end;
        name = line.substr(begin, end - begin);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::size_t vbegin = colon + 1;
        while (vbegin < line.size() && isSpaceOrTab(line[vbegin]))
            ++vbegin;
        value = line.substr(vbegin);
    }
    else
    {
        std::size_t begin = 0;
        while (begin < line.size() && isSpaceOrTab(line[begin]))
            ++begin;
        name = line.substr(begin);
    }
    if (name.empty())
        return whole;

    if (op->mProcFlags & PF_SAVE_HEADERS)
    {
        if (!op->mReplyHeaders)
            op->mReplyHeaders = std::make_shared<HttpHeaders>();
        op->mReplyHeaders->append(name, hasColon ? value : std::string());
    }
    if ((op->mProcFlags & PF_SCAN_RANGE_HEADER) && !value.empty() && name == "content-range")
        op->parseContentRange(value.c_str(), line);
    if ((op->mProcFlags & PF_USE_RETRY_AFTER) && !value.empty() && name == "retry-after")
    {
        std::uint32_t seconds = 0;
        if (parseU32(value, seconds) && seconds > 0 && seconds <= 0x7FFFFFFFu)
            op->mReplyRetryAfter = static_cast<int>(seconds);
    }
    return whole;
}

void HttpOpRequest::parseContentRange(const char* value, const std::string& line)
{
    // Tokens separated by spaces and tabs: "bytes" and the range.
    std::vector<std::string> tokens;
    std::string current;
    for (const char* p = value; *p; ++p)
    {
        if (isSpaceOrTab(*p))
        {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
        }
        else
            current.push_back(*p);
    }
    if (!current.empty())
        tokens.push_back(current);

    bool understood = false;
    if (tokens.size() >= 2 && tokens[0].size() == 5 && strncasecmp(tokens[0].c_str(), "bytes", 5) == 0)
    {
        const std::string& range = tokens[1];
        const std::size_t dash = range.find('-');
        const std::size_t slash = range.find('/');
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::uint32_t total = 0;
        if (dash != std::string::npos && slash != std::string::npos && dash < slash &&
            parseU32(range.substr(0, dash), first) && parseU32(range.substr(dash + 1, slash - dash - 1), last))
        {
            const std::string totalText = range.substr(slash + 1);
            if (totalText == "*")
            {
                understood = true;
                if (first > last)
                    mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_CONTENT_RANGE);
                else
                {
                    mReplyOffset = first;
                    mReplyLength = static_cast<std::size_t>(last) - first + 1;
                    mReplyFullLength = 0;
                }
            }
            else if (parseU32(totalText, total))
            {
                understood = true;
                if (first > last || last >= total)
                    mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_CONTENT_RANGE);
                else
                {
                    mReplyOffset = first;
                    mReplyLength = static_cast<std::size_t>(last) - first + 1;
                    mReplyFullLength = total;
                }
            }
        }
    }
    if (!understood)
        ZY_INFOS_ONCE("CoreHttp") << "Problem parsing odd Content-Range header:  '" << line << "'.  Ignoring."
                                  << ZY_ENDL;
}

int HttpOpRequest::debugCallback(CURL*, curl_infotype info, char* buffer, std::size_t len, void* userdata)
{
    HttpOpRequest* op = opFromHandle(userdata);
    if (!op)
        return 0;
    const char* tag = nullptr;
    std::string text;
    switch (info)
    {
    case CURLINFO_TEXT:
        tag = "TEXT";
        // libcurl's own notes on the cookies it stores quote their values.
        if (mentionsCookie(buffer, len))
            text = "<cookie details redacted>";
        else
            text = scrub(buffer, len);
        break;
    case CURLINFO_HEADER_IN:
    case CURLINFO_HEADER_OUT:
    {
        // Credentials and session cookies stay out of the log whatever the trace level.
        tag = info == CURLINFO_HEADER_IN ? "HEADERIN" : "HEADEROUT";
        const std::string redacted = redactHeaderBlock(buffer, len);
        text = scrub(redacted.data(), redacted.size());
        break;
    }
    case CURLINFO_DATA_IN:
    case CURLINFO_DATA_OUT:
        tag = info == CURLINFO_DATA_IN ? "DATAIN" : "DATAOUT";
        if (op->mTracing >= 3)
            text = escape(buffer, len);
        else
            text = std::to_string(len) + " Bytes";
        break;
    default:
        return 0;
    }
    ZY_INFOS("CoreHttp") << "TRACE, LibcurlDebug, Handle:  " << op->getHandle() << ", Type:  " << tag
                         << ", Data:  " << text << ZY_ENDL;
    return 0;
}

CURLcode HttpOpRequest::curlSslCtxCallback(CURL*, void* sslctx, void* userdata)
{
    HttpOpRequest* op = opFromHandle(userdata);
    if (op && op->mCallbackSSLVerify)
    {
        SSL_CTX* ctx = static_cast<SSL_CTX*>(sslctx);
        const bool verifyPeer = op->mReqOptions ? op->mReqOptions->getSSLVerifyPeer()
                                                : HttpOptions::getDefaultSSLVerifyPeer();
        SSL_CTX_set_verify(ctx, verifyPeer ? SSL_VERIFY_PEER : SSL_VERIFY_NONE, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, sslCertVerifyCallback, userdata);
    }
    return CURLE_OK;
}

int HttpOpRequest::sslCertVerifyCallback(x509_store_ctx_st* ctx, void* param)
{
    HttpOpRequest* op = opFromHandle(param);
    if (!op || !op->mCallbackSSLVerify)
        return 0;
    op->mStatus = op->mCallbackSSLVerify(op->mReqURL, op->mUserHandler, ctx);
    return op->mStatus.isSuccess() ? 1 : 0;
}
} // namespace ZyCore
