// A policy class's failed requests waiting for their back-off to pass; the one due earliest is
// on top. Requests can be taken out from anywhere (cancellation) without losing the order.
#pragma once

#include "httphandler.h"

#include <memory>
#include <queue>
#include <vector>

namespace ZyCore
{
class HttpOpRequest;

/// Orders requests by retry time so that the earliest comes out first.
struct HttpOpRetryCompare
{
    bool operator()(const std::shared_ptr<HttpOpRequest>& lhs, const std::shared_ptr<HttpOpRequest>& rhs) const;
};

class HttpRetryQueue
    : public std::priority_queue<std::shared_ptr<HttpOpRequest>, std::vector<std::shared_ptr<HttpOpRequest>>,
                                 HttpOpRetryCompare>
{
public:
    const container_type& get_container() const { return c; }
    /// Removes and returns the request with this handle, or empty; the order of the rest is kept.
    std::shared_ptr<HttpOpRequest> removeByHandle(HttpOpHandle handle);
};
} // namespace ZyCore
