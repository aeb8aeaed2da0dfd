// The stop operation: tells the service to stop, then reports back.
#include "_httpoperation.h"

#include "_httpservice.h"

namespace ZyCore
{
HttpOpStop::HttpOpStop() = default;
HttpOpStop::~HttpOpStop() = default;

void HttpOpStop::stageFromRequest(HttpService* service)
{
    service->stopRequested();
    addAsReply();
}
} // namespace ZyCore
