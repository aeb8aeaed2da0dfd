// Asks the service to cancel a queued request or an active transfer by handle.
#pragma once

#include "_httpoperation.h"

namespace ZyCore
{
class HttpOpCancel : public HttpOperation
{
public:
    explicit HttpOpCancel(HttpOpHandle handle);
    ~HttpOpCancel() override;

    /// Completes with CORE_HANDLE_NOT_FOUND when nothing held the handle.
    void stageFromRequest(HttpService* service) override;

    HttpOpHandle mHandle;
};
} // namespace ZyCore
