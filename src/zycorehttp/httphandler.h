// The completion interface of HTTP requests: called on the issuing thread, inside update.
#pragma once

#include <memory>

namespace ZyCore
{
class HttpResponse;

/// Names one queued operation; null means nothing was queued.
typedef void* HttpOpHandle;
constexpr HttpOpHandle ZY_CORE_HTTP_HANDLE_INVALID = nullptr;

class HttpHandler
{
public:
    typedef std::shared_ptr<HttpHandler> ptr_t;

    virtual ~HttpHandler() = default;
    /// The response lives for this call; a handler that keeps it takes its own reference.
    virtual void onCompleted(HttpOpHandle handle, HttpResponse* response) = 0;
};
} // namespace ZyCore
