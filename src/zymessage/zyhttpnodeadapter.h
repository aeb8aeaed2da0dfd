// A node of the URL path tree that serves requests through one service object: post and
// validate are forwarded to it.
#pragma once

#include "zyhttpnode.h"

template <class Service> class ZyHTTPNodeAdapter : public ZyHTTPNode
{
public:
    void post(ResponsePtr response, const ZySD& context, const ZySD& input) const override
    {
        mService.post(response, context, input);
    }
    bool validate(const std::string& name, ZySD& context) const override { return mService.validate(name, context); }

private:
    Service mService;
};
