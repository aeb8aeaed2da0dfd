// A policy class's queue of new requests, started in arrival order.
#pragma once

#include <deque>
#include <memory>

namespace ZyCore
{
class HttpOpRequest;

class HttpReadyQueue : public std::deque<std::shared_ptr<HttpOpRequest>>
{
};
} // namespace ZyCore
