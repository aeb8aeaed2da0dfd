// The option operation: kinds checked on the caller's thread, scope and class on the worker.
#include "_httpopsetget.h"

#include "_httpservice.h"

namespace ZyCore
{
HttpOpSetGet::HttpOpSetGet() = default;
HttpOpSetGet::~HttpOpSetGet() = default;

HttpStatus HttpOpSetGet::setupSet(EPolicyOption opt, policy_t pclass, long value)
{
    if (opt < 0 || opt >= PO_LAST || !HttpService::sOptionDesc[opt].mIsLong)
        return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_BAD_OPTION_TYPE);
    if (!HttpService::sOptionDesc[opt].mIsDynamic)
        return HttpStatus(HttpStatus::STATUS_TYPE_CORE, CORE_OPTION_NOT_DYNAMIC);
    mReqOption = opt;
    mReqClass = pclass;
    mReqValue = value;
    return HttpStatus();
}

void HttpOpSetGet::stageFromRequest(HttpService* service)
{
    mStatus = service->setPolicyOption(mReqOption, mReqClass, static_cast<long>(mReqValue), nullptr);
    addAsReply();
}
} // namespace ZyCore
