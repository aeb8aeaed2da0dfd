// ZyResponder: a completion callback, counted atomically, handed to work done on another thread.
#pragma once

#include "zythreadsaferefcount.h"

class ZyResponder : public ZyThreadSafeRefCount
{
public:
    /// Reports the outcome of the operation; may run on the thread that did the work.
    virtual void completed(bool success) = 0;

protected:
    ~ZyResponder() override = default;
};
