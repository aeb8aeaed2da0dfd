// The cancel operation; the cancelled request delivers its own completion separately.
#include "_httpopcancel.h"

#include "_httpservice.h"

namespace ZyCore
{
HttpOpCancel::HttpOpCancel(HttpOpHandle handle) : mHandle(handle) {}
HttpOpCancel::~HttpOpCancel() = default;

void HttpOpCancel::stageFromRequest(HttpService* service)
{
    if (!service->cancel(mHandle))
        mStatus = HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_HANDLE_NOT_FOUND);
    addAsReply();
}
} // namespace ZyCore
