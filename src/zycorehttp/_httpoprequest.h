// One HTTP request on its way through the service: set up on the caller's thread, prepared as a
// libcurl transfer and fed by libcurl's callbacks on the worker thread, and turned into a
// response for the caller's handler when it is delivered.
#pragma once

#include "_httpoperation.h"
#include "httpcommon.h"
#include "httpheaders.h"
#include "httpoptions.h"
#include "httpresponse.h"

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct x509_store_ctx_st;

namespace ZyCore
{
class BufferArray;

class HttpOpRequest : public HttpOperation
{
public:
    typedef std::shared_ptr<HttpOpRequest> ptr_t;

    enum EMethod
    {
        HOR_GET,
        HOR_POST,
        HOR_PUT,
        HOR_DELETE,
        HOR_PATCH,
        HOR_COPY,
        HOR_MOVE
    };

    /// Processing flags: what the header callback looks at.
    static constexpr std::uint32_t PF_SCAN_RANGE_HEADER = 0x01;
    static constexpr std::uint32_t PF_SAVE_HEADERS = 0x02;
    static constexpr std::uint32_t PF_USE_RETRY_AFTER = 0x04;

    /// Ceilings of what the caller's options may ask for.
    static constexpr int RETRY_LIMIT_MAX = 100;
    static constexpr std::uint64_t RETRY_BACKOFF_MAX_US = 20000000;
    static constexpr unsigned int TIMEOUT_MAX_SECONDS = 3600;
    static constexpr unsigned int DEFAULT_TIMEOUT_SECONDS = 30;

    HttpOpRequest();
    ~HttpOpRequest() override;

    // Setup, on the caller's thread before the request is queued.
    [[nodiscard]] HttpStatus setupGet(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                      const HttpHeaders::ptr_t& headers);
    /// Offset and length 0 and 0 ask for the whole resource; a length of 0 reads to the end.
    [[nodiscard]] HttpStatus setupGetByteRange(policy_t policy, const std::string& url, std::size_t offset,
                                               std::size_t length, const HttpOptions::ptr_t& options,
                                               const HttpHeaders::ptr_t& headers);
    [[nodiscard]] HttpStatus setupPost(policy_t policy, const std::string& url, BufferArray* body,
                                       const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers);
    [[nodiscard]] HttpStatus setupPut(policy_t policy, const std::string& url, BufferArray* body,
                                      const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers);
    [[nodiscard]] HttpStatus setupPatch(policy_t policy, const std::string& url, BufferArray* body,
                                        const HttpOptions::ptr_t& options, const HttpHeaders::ptr_t& headers);
    [[nodiscard]] HttpStatus setupDelete(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                         const HttpHeaders::ptr_t& headers);
    [[nodiscard]] HttpStatus setupCopy(policy_t policy, const std::string& url, const HttpOptions::ptr_t& options,
                                       const HttpHeaders::ptr_t& headers);

    // Staging, on the worker thread.
    void stageFromRequest(HttpService* service) override;
    void stageFromReady(HttpService* service) override;
    void stageFromActive(HttpService* service) override;
    /// Delivery on the caller's thread: builds the response and calls the handler.
    void visitNotifier(HttpRequest* request) override;
    /// Ends the request with "Operation canceled" and queues its reply.
    HttpStatus cancel() override;

    /// Fills a libcurl easy handle for the next attempt; CORE_NO_RESOURCE without a handle.
    [[nodiscard]] HttpStatus prepareRequest(HttpService* service);

    /// Connection and whole-transfer timeouts in seconds for the options (null: none given) in a
    /// class that pipelines or not.
    static void transferTimeouts(const HttpOptions* options, bool pipelined, long& connectTimeout,
                                 long& transferTimeout);
    /// The method's name on the wire ("UNKNOWN" for a value out of range).
    static const char* methodName(int method);

    // libcurl and OpenSSL callbacks; userdata is the operation handle.
    static std::size_t writeCallback(void* data, std::size_t size, std::size_t nmemb, void* userdata);
    static std::size_t readCallback(char* data, std::size_t size, std::size_t nmemb, void* userdata);
    static int seekCallback(void* userdata, curl_off_t offset, int origin);
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t nmemb, void* userdata);
    static int debugCallback(CURL* handle, curl_infotype info, char* buffer, std::size_t len, void* userdata);
    static CURLcode curlSslCtxCallback(CURL* curl, void* sslctx, void* userdata);
    static int sslCertVerifyCallback(x509_store_ctx_st* ctx, void* param);

protected:
    void setupCommon(policy_t policy, const std::string& url, BufferArray* body, const HttpOptions::ptr_t& options,
                     const HttpHeaders::ptr_t& headers);
    /// Reading the reply's Content-Range into the reply range (or a bad-range status).
    void parseContentRange(const char* value, const std::string& line);

public:
    // Control.
    std::uint32_t mProcFlags = 0;
    policyCallback_t mCallbackSSLVerify;

    // Request.
    EMethod mReqMethod = HOR_GET;
    std::string mReqURL;
    BufferArray* mReqBody = nullptr;
    std::size_t mReqOffset = 0;
    std::size_t mReqLength = 0;
    HttpHeaders::ptr_t mReqHeaders;
    HttpOptions::ptr_t mReqOptions;

    // Transport (worker thread).
    bool mCurlActive = false;
    CURL* mCurlHandle = nullptr;
    HttpService* mCurlService = nullptr;
    curl_slist* mCurlHeaders = nullptr;
    std::size_t mCurlBodyPos = 0;
    char* mCurlTemp = nullptr;
    std::size_t mCurlTempLen = 0;

    // Result.
    BufferArray* mReplyBody = nullptr;
    std::size_t mReplyOffset = 0;
    std::size_t mReplyLength = 0;
    std::size_t mReplyFullLength = 0;
    HttpHeaders::ptr_t mReplyHeaders;
    std::string mReplyConType;
    int mReplyRetryAfter = 0;
    HttpResponse::TransferStats mTransferStats;

    // Policy.
    int mPolicyRetries = 0;
    int mPolicy503Retries = 0;
    std::uint64_t mPolicyRetryAt = 0;
    int mPolicyRetryLimit = 5;
    std::uint64_t mPolicyMinRetryBackoff = 1000000;
    std::uint64_t mPolicyMaxRetryBackoff = 50000006;

private:
    /// Frees what only the worker thread uses: the header list and the scratch buffer.
    void releaseCurlLists();
};
} // namespace ZyCore
