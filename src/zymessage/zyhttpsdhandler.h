// The base of callback-style HTTP handlers: a finished request reaches onSuccess with its body
// decoded as structured data (undefined when it did not decode), or onFailure with its status.
#pragma once

#include "httphandler.h"
#include "httpstatus.h"
#include "zysd.h"

namespace ZyCore
{
class HttpResponse;
}

class ZyHttpSDHandler : public ZyCore::HttpHandler
{
public:
    ZyHttpSDHandler() = default;

    void onCompleted(ZyCore::HttpOpHandle handle, ZyCore::HttpResponse* response) override;

protected:
    virtual void onSuccess(ZyCore::HttpResponse* response, const ZySD& content) = 0;
    virtual void onFailure(ZyCore::HttpResponse* response, const ZyCore::HttpStatus& status) = 0;
};
