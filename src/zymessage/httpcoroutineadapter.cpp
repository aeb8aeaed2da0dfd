// The coroutine HTTP adapter: one request queued per call, the coroutine suspended on the
// call's reply stream until the handler posts the result record; the request pumper that
// delivers completions once per frame; and the one-shot callback coroutines.
#include "zycorehttputil.h"

#include "bufferarray.h"
#include "bufferstream.h"
#include "httpconstants.h"
#include "httprequest.h"
#include "message.h"
#include "zyfilesystem.h"
#include "zycoros.h"
#include "zyerror.h"
#include "zyeventcoro.h"
#include "zyevents.h"
#include "zysdjson.h"
#include "zysdserialize.h"

#include <boost/json/serialize.hpp>

#include <fstream>
#include <iterator>
#include <vector>

namespace ZyCoreHttpUtil
{
namespace
{
std::shared_ptr<ZyEventPump> makeReplyStream(const std::string& name)
{
    // The registry makes the name unique when another call's stream holds it.
    return std::make_shared<ZyEventStream>(name, true);
}

// A new buffer holding the bytes; the caller owns its one reference.
ZyCore::BufferArray* bufferOf(const std::string& bytes)
{
    ZyCore::BufferArray* buffer = new ZyCore::BufferArray;
    if (!bytes.empty() && buffer->append(bytes.data(), bytes.size()) != bytes.size())
        ZY_WARNS("CoreHTTP") << "Out of memory building a request body of " << bytes.size() << " bytes"
                             << ZY_ENDL;
    return buffer;
}

// The body as compact JSON text. Bodies carry credentials and personal data: only their size
// reaches the log.
std::string jsonBody(const ZySD& body, bool post)
{
    const std::string text = boost::json::serialize(ZysdToJson(body));
    if (post)
        ZY_DEBUGS("Http::post") << "JSON Generates " << text.size() << " bytes" << ZY_ENDL;
    else
        ZY_DEBUGS("Http::put") << "JSON Generates " << text.size() << " bytes" << ZY_ENDL;
    return text;
}

// Releases the buffer's creator reference when the call is done with it.
struct BufferHold
{
    explicit BufferHold(ZyCore::BufferArray* buffer) : mBuffer(buffer) {}
    ~BufferHold()
    {
        if (mBuffer)
            mBuffer->release();
    }
    BufferHold(const BufferHold&) = delete;
    BufferHold& operator=(const BufferHold&) = delete;
    ZyCore::BufferArray* mBuffer;
};

typedef ZyCore::HttpOpHandle (ZyCore::HttpRequest::*BodyRequest)(
    ZyCore::policy_t, const std::string&, ZyCore::BufferArray*, const ZyCore::HttpOptions::ptr_t&,
    const ZyCore::HttpHeaders::ptr_t&, ZyCore::HttpHandler::ptr_t);

ZyCore::HttpOpHandle requestWithZySD(BodyRequest method, ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                     const std::string& url, const ZySD& body,
                                     const ZyCore::HttpOptions::ptr_t& options,
                                     const ZyCore::HttpHeaders::ptr_t& headers,
                                     const ZyCore::HttpHandler::ptr_t& handler)
{
    BufferHold buffer(new ZyCore::BufferArray);
    {
        ZyCore::BufferArrayStream stream(buffer.mBuffer);
        ZySDSerialize::toXML(body, stream);
    }
    return (request->*method)(policyId, url, buffer.mBuffer, options, headers, handler);
}
} // namespace

ZyCore::HttpOpHandle requestPostWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                         const std::string& url, const ZySD& body,
                                         const ZyCore::HttpOptions::ptr_t& options,
                                         const ZyCore::HttpHeaders::ptr_t& headers,
                                         const ZyCore::HttpHandler::ptr_t& handler)
{
    return requestWithZySD(&ZyCore::HttpRequest::requestPost, request, policyId, url, body, options, headers,
                           handler);
}

ZyCore::HttpOpHandle requestPutWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                        const std::string& url, const ZySD& body,
                                        const ZyCore::HttpOptions::ptr_t& options,
                                        const ZyCore::HttpHeaders::ptr_t& headers,
                                        const ZyCore::HttpHandler::ptr_t& handler)
{
    return requestWithZySD(&ZyCore::HttpRequest::requestPut, request, policyId, url, body, options, headers,
                           handler);
}

ZyCore::HttpOpHandle requestPatchWithZySD(ZyCore::HttpRequest* request, ZyCore::policy_t policyId,
                                          const std::string& url, const ZySD& body,
                                          const ZyCore::HttpOptions::ptr_t& options,
                                          const ZyCore::HttpHeaders::ptr_t& headers,
                                          const ZyCore::HttpHandler::ptr_t& handler)
{
    return requestWithZySD(&ZyCore::HttpRequest::requestPatch, request, policyId, url, body, options, headers,
                           handler);
}

// ---------------------------------------------------------------------------------------------
// The pumper

HttpRequestPumper::HttpRequestPumper(const std::shared_ptr<ZyCore::HttpRequest>& request) : mRequest(request)
{
    mConnection = ZyEventPumps::instance().obtain("mainloop").listen(
        ZyEventPump::ANONYMOUS, [this](const ZySD& event) { return pollRequest(event); });
}

HttpRequestPumper::~HttpRequestPumper()
{
    mConnection.disconnect();
    mRequest.reset();
}

bool HttpRequestPumper::pollRequest(const ZySD&)
{
    if (mRequest->getStatus() !=
        ZyCore::HttpStatus(ZyCore::HttpStatus::STATUS_TYPE_CORE, ZyCore::CORE_OP_CANCELED))
        (void)mRequest->update(0);
    return false;
}

// ---------------------------------------------------------------------------------------------
// The adapter

HttpCoroutineAdapter::HttpCoroutineAdapter(const std::string& name, ZyCore::policy_t policyId)
    : mName(name), mPolicyId(policyId)
{
}

HttpCoroutineAdapter::~HttpCoroutineAdapter()
{
    cancelSuspendedOperation();
}

ZySD HttpCoroutineAdapter::postAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                                          ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName);
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return postAndSuspend_(request, url, body, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::postAndSuspend(request_ptr_t request, const std::string& url,
                                          ZyCore::BufferArray* rawbody, ZyCore::HttpOptions::ptr_t options,
                                          ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName);
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return postAndSuspend_(request, url, rawbody, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::postRawAndSuspend(request_ptr_t request, const std::string& url,
                                             ZyCore::BufferArray* rawbody, ZyCore::HttpOptions::ptr_t options,
                                             ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName);
    auto handler = std::make_shared<HttpCoroRawHandler>(stream);
    return postAndSuspend_(request, url, rawbody, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::postFileAndSuspend(request_ptr_t request, const std::string& url,
                                              const std::string& fileName, ZyCore::HttpOptions::ptr_t options,
                                              ZyCore::HttpHeaders::ptr_t headers)
{
    // Opened for reading and writing, as uploads expect a file the viewer itself may change.
    std::string bytes;
    std::fstream file(fileName, std::ios::in | std::ios::out | std::ios::binary);
    if (file.is_open())
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    else
        ZY_WARNS("CoreHTTP") << "Cannot open " << fileName << " to post it; posting an empty body" << ZY_ENDL;
    BufferHold buffer(bufferOf(bytes));
    return postAndSuspend(request, url, buffer.mBuffer, options, headers);
}

ZySD HttpCoroutineAdapter::postFileAndSuspend(request_ptr_t request, const std::string& url,
                                              const ZyUUID& assetId, ZyAssetType::EType assetType,
                                              ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    BufferHold buffer(new ZyCore::BufferArray);
    ZyFileSystem file(assetId, assetType, ZyFileSystem::READ);
    const std::int32_t size = file.getSize();
    if (size > 0)
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        if (file.read(bytes.data(), size))
        {
            const std::size_t read = static_cast<std::size_t>(file.getLastBytesRead());
            if (buffer.mBuffer->append(bytes.data(), read) != read)
                ZY_WARNS("CoreHTTP") << "Out of memory building a request body of " << read << " bytes" << ZY_ENDL;
        }
    }
    return postAndSuspend(request, url, buffer.mBuffer, options, headers);
}

ZySD HttpCoroutineAdapter::postJsonAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                                              ZyCore::HttpOptions::ptr_t options,
                                              ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName);
    auto handler = std::make_shared<HttpCoroJSONHandler>(stream);
    BufferHold buffer(bufferOf(jsonBody(body, true)));
    return postAndSuspend_(request, url, buffer.mBuffer, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::putAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                                         ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return putAndSuspend_(request, url, body, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::putJsonAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                                             ZyCore::HttpOptions::ptr_t options,
                                             ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName);
    auto handler = std::make_shared<HttpCoroJSONHandler>(stream);
    BufferHold buffer(bufferOf(jsonBody(body, false)));
    return putAndSuspend_(request, url, buffer.mBuffer, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::getAndSuspend(request_ptr_t request, const std::string& url,
                                         ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return getAndSuspend_(request, url, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::getRawAndSuspend(request_ptr_t request, const std::string& url,
                                            ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroRawHandler>(stream);
    return getAndSuspend_(request, url, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::getJsonAndSuspend(request_ptr_t request, const std::string& url,
                                             ZyCore::HttpOptions::ptr_t options,
                                             ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroJSONHandler>(stream);
    return getAndSuspend_(request, url, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::deleteAndSuspend(request_ptr_t request, const std::string& url,
                                            ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return deleteAndSuspend_(request, url, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::deleteJsonAndSuspend(request_ptr_t request, const std::string& url,
                                                ZyCore::HttpOptions::ptr_t options,
                                                ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroJSONHandler>(stream);
    return deleteAndSuspend_(request, url, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::patchAndSuspend(request_ptr_t request, const std::string& url, const ZySD& body,
                                           ZyCore::HttpOptions::ptr_t options, ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return patchAndSuspend_(request, url, body, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::copyAndSuspend(request_ptr_t request, const std::string& url,
                                          const std::string& destination, ZyCore::HttpOptions::ptr_t options,
                                          ZyCore::HttpHeaders::ptr_t headers)
{
    stream_ptr_t stream = makeReplyStream(mName + "Reply");
    auto handler = std::make_shared<HttpCoroZySDHandler>(stream);
    return copyAndSuspend_(request, url, destination, options, headers, handler, stream);
}

ZySD HttpCoroutineAdapter::postAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                                          ZyCore::HttpHeaders::ptr_t& headers)
{
    return postAndSuspend(request, url, body, std::make_shared<ZyCore::HttpOptions>(), headers);
}

ZySD HttpCoroutineAdapter::postJsonAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                                              ZyCore::HttpHeaders::ptr_t& headers)
{
    return postJsonAndSuspend(request, url, body, std::make_shared<ZyCore::HttpOptions>(), headers);
}

ZySD HttpCoroutineAdapter::putJsonAndSuspend(request_ptr_t& request, const std::string& url, const ZySD& body,
                                             ZyCore::HttpHeaders::ptr_t& headers)
{
    return putJsonAndSuspend(request, url, body, std::make_shared<ZyCore::HttpOptions>(), headers);
}

ZySD HttpCoroutineAdapter::getJsonAndSuspend(request_ptr_t& request, const std::string& url,
                                             ZyCore::HttpHeaders::ptr_t& headers)
{
    return getJsonAndSuspend(request, url, std::make_shared<ZyCore::HttpOptions>(), headers);
}

// ---- the common paths ----

ZySD HttpCoroutineAdapter::postAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                                           ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                                           const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle =
        requestPostWithZySD(request.get(), mPolicyId, url, body, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::postAndSuspend_(request_ptr_t& request, const std::string& url,
                                           ZyCore::BufferArray* rawbody, ZyCore::HttpOptions::ptr_t& options,
                                           ZyCore::HttpHeaders::ptr_t& headers,
                                           const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle = request->requestPost(mPolicyId, url, rawbody, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::putAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                                          ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                                          const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle =
        requestPutWithZySD(request.get(), mPolicyId, url, body, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::putAndSuspend_(request_ptr_t& request, const std::string& url,
                                          ZyCore::BufferArray* rawbody, ZyCore::HttpOptions::ptr_t& options,
                                          ZyCore::HttpHeaders::ptr_t& headers, const HttpCoroHandler::ptr_t& handler,
                                          const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle = request->requestPut(mPolicyId, url, rawbody, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::getAndSuspend_(request_ptr_t& request, const std::string& url,
                                          ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                                          const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle = request->requestGet(mPolicyId, url, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::deleteAndSuspend_(request_ptr_t& request, const std::string& url,
                                             ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                                             const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle = request->requestDelete(mPolicyId, url, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::patchAndSuspend_(request_ptr_t& request, const std::string& url, const ZySD& body,
                                            ZyCore::HttpOptions::ptr_t& options, ZyCore::HttpHeaders::ptr_t& headers,
                                            const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle =
        requestPatchWithZySD(request.get(), mPolicyId, url, body, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::copyAndSuspend_(request_ptr_t& request, const std::string& url,
                                           const std::string& destination, ZyCore::HttpOptions::ptr_t& options,
                                           ZyCore::HttpHeaders::ptr_t& headers,
                                           const HttpCoroHandler::ptr_t& handler, const stream_ptr_t& stream)
{
    HttpRequestPumper pumper(request);
    if (!headers)
        headers = std::make_shared<ZyCore::HttpHeaders>();
    headers->append(ZyCore::HTTP_OUT_HEADER_DESTINATION, destination);
    checkDefaultHeaders(headers);
    const ZyCore::HttpOpHandle handle = request->requestCopy(mPolicyId, url, options, headers, handler);
    return waitForResult(request, url, handle, handler, stream);
}

ZySD HttpCoroutineAdapter::waitForResult(request_ptr_t& request, const std::string& url,
                                         ZyCore::HttpOpHandle handle, const HttpCoroHandler::ptr_t& handler,
                                         const stream_ptr_t& stream)
{
    if (handle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        return buildImmediateErrorResult(request, url);

    handler->setRequestHandle(handle);
    mPendingHandle = handle;
    mPendingRequest = request;
    mPendingHandler = handler;

    // Nothing is posted: the call only waits for the handler's result on its own stream. A
    // stop of the coroutine leaves by exception with the pending fields set, so that the
    // destructor cancels the request.
    ZySD result = zycoro::postAndSuspend(ZySD(), ZyEventPumpOrPumpName(), *stream, ZySD());

    mPendingHandle = ZyCore::ZY_CORE_HTTP_HANDLE_INVALID;
    mPendingRequest.reset();
    mPendingHandler.reset();
    return result;
}

void HttpCoroutineAdapter::checkDefaultHeaders(ZyCore::HttpHeaders::ptr_t& headers)
{
    if (!headers)
        headers = std::make_shared<ZyCore::HttpHeaders>();
    if (!headers->find(ZyCore::HTTP_OUT_HEADER_ACCEPT))
        headers->append(ZyCore::HTTP_OUT_HEADER_ACCEPT, ZyCore::HTTP_CONTENT_ZYSD_XML);
    if (!headers->find(ZyCore::HTTP_OUT_HEADER_CONTENT_TYPE))
        headers->append(ZyCore::HTTP_OUT_HEADER_CONTENT_TYPE, ZyCore::HTTP_CONTENT_ZYSD_XML);
    // The simulator answers over UDP to the port the message system listens on.
    static const char udpListenPort[] = "X-Orvanta-UDP-Listen-Port";
    if (!headers->find(udpListenPort) && !gMessageSystem.isEmpty())
        headers->append(udpListenPort, std::to_string(gMessageSystem->getListenPort()));
}

ZySD HttpCoroutineAdapter::buildImmediateErrorResult(const request_ptr_t& request, const std::string& url)
{
    const ZyCore::HttpStatus status = request->getStatus();
    ZY_WARNS("CoreHTTP") << "Error posting to " << urlForLog(url) << " Status=" << status.getStatus()
                         << " message = " << status.getMessage() << ZY_ENDL;
    ZySD entry = ZySD::emptyMap();
    HttpCoroHandler::writeStatusCodes(status, url, entry);
    ZySD result = ZySD::emptyMap();
    result[HTTP_RESULTS] = entry;
    return result;
}

void HttpCoroutineAdapter::cancelSuspendedOperation()
{
    std::shared_ptr<ZyCore::HttpRequest> request = mPendingRequest.lock();
    std::shared_ptr<ZyCore::HttpHandler> handler = mPendingHandler.lock();
    if (!request || !handler || mPendingHandle == ZyCore::ZY_CORE_HTTP_HANDLE_INVALID)
        return;
    const ZyCore::HttpOpHandle handle = mPendingHandle;
    mPendingHandle = ZyCore::ZY_CORE_HTTP_HANDLE_INVALID;
    mPendingRequest.reset();
    mPendingHandler.reset();
    ZY_INFOS() << "Canceling yielding request!" << ZY_ENDL;
    (void)request->requestCancel(handle, handler);
}

// ---------------------------------------------------------------------------------------------
// One-shot requests

void HttpCoroutineAdapter::callbackHttpGet(const std::string& url, ZyCore::policy_t policyId,
                                           completionCallback_t success, completionCallback_t failure)
{
    ZyCoros::instance().launch("HttpCoroutineAdapter::genericGetCoro", [=] {
        trivialGetCoro(url, policyId, success, failure);
    });
}

void HttpCoroutineAdapter::callbackHttpGet(const std::string& url, completionCallback_t success,
                                           completionCallback_t failure)
{
    callbackHttpGet(url, ZyCore::DEFAULT_POLICY_CLASS, std::move(success), std::move(failure));
}

void HttpCoroutineAdapter::callbackHttpPost(const std::string& url, ZyCore::policy_t policyId,
                                            const ZySD& postData, completionCallback_t success,
                                            completionCallback_t failure)
{
    ZyCoros::instance().launch("HttpCoroutineAdapter::genericPostCoro", [=] {
        trivialPostCoro(url, policyId, postData, success, failure);
    });
}

void HttpCoroutineAdapter::callbackHttpPost(const std::string& url, const ZySD& postData,
                                            completionCallback_t success, completionCallback_t failure)
{
    callbackHttpPost(url, ZyCore::DEFAULT_POLICY_CLASS, postData, std::move(success), std::move(failure));
}

void HttpCoroutineAdapter::callbackHttpDel(const std::string& url, ZyCore::policy_t policyId,
                                           completionCallback_t success, completionCallback_t failure)
{
    ZyCoros::instance().launch("HttpCoroutineAdapter::genericDelCoro", [=] {
        trivialDelCoro(url, policyId, success, failure);
    });
}

namespace
{
// The last steps of every one-shot request: the status entry to the failure function, or the
// whole record to the success function.
void deliverOneShot(const ZySD& result, const HttpCoroutineAdapter::completionCallback_t& success,
                    const HttpCoroutineAdapter::completionCallback_t& failure)
{
    const ZySD& entry = result[HttpCoroutineAdapter::HTTP_RESULTS];
    const ZyCore::HttpStatus status = HttpCoroutineAdapter::getStatusFromZySD(entry);
    if (!status.isSuccess())
    {
        if (failure)
            failure(entry);
    }
    else if (success)
    {
        success(result);
    }
}

ZyCore::HttpOptions::ptr_t oneShotOptions()
{
    auto options = std::make_shared<ZyCore::HttpOptions>();
    options->setWantHeaders(true);
    return options;
}
} // namespace

void HttpCoroutineAdapter::trivialGetCoro(std::string url, ZyCore::policy_t policyId,
                                          completionCallback_t success, completionCallback_t failure)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("genericGetCoro", policyId);
    auto request = std::make_shared<ZyCore::HttpRequest>();
    ZY_INFOS("HttpCoroutineAdapter", "genericGetCoro") << "Generic GET for " << urlForLog(url) << ZY_ENDL;
    const ZySD result =
        adapter->getAndSuspend(request, url, oneShotOptions(), std::make_shared<ZyCore::HttpHeaders>());
    deliverOneShot(result, success, failure);
}

void HttpCoroutineAdapter::trivialPostCoro(std::string url, ZyCore::policy_t policyId, ZySD postData,
                                           completionCallback_t success, completionCallback_t failure)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("genericPostCoro", policyId);
    auto request = std::make_shared<ZyCore::HttpRequest>();
    ZY_INFOS("HttpCoroutineAdapter", "genericPostCoro") << "Generic POST for " << urlForLog(url) << ZY_ENDL;
    const ZySD result = adapter->postAndSuspend(request, url, postData, oneShotOptions(),
                                                std::make_shared<ZyCore::HttpHeaders>());
    deliverOneShot(result, success, failure);
}

void HttpCoroutineAdapter::trivialDelCoro(std::string url, ZyCore::policy_t policyId,
                                          completionCallback_t success, completionCallback_t failure)
{
    auto adapter = std::make_shared<HttpCoroutineAdapter>("genericDelCoro", policyId);
    auto request = std::make_shared<ZyCore::HttpRequest>();
    ZY_INFOS("HttpCoroutineAdapter", "genericDelCoro") << "Generic DEL for " << urlForLog(url) << ZY_ENDL;
    const ZySD result =
        adapter->deleteAndSuspend(request, url, oneShotOptions(), std::make_shared<ZyCore::HttpHeaders>());
    deliverOneShot(result, success, failure);
}

void HttpCoroutineAdapter::messageHttpPost(const std::string& url, const ZySD& postData,
                                           const std::string& successMessage, const std::string& failureMessage)
{
    completionCallback_t success;
    completionCallback_t failure;
    if (!successMessage.empty())
        success = [url, successMessage](const ZySD&) {
            logMessageSuccess("HttpCoroutineAdapter", url, successMessage);
        };
    if (!failureMessage.empty())
        failure = [url, failureMessage](const ZySD&) {
            logMessageFail("HttpCoroutineAdapter", url, failureMessage);
        };
    callbackHttpPost(url, ZyCore::DEFAULT_POLICY_CLASS, postData, success, failure);
}
} // namespace ZyCoreHttpUtil
