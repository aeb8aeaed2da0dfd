// Start and end of the foundation library: the portable runtime, the timer class, the main
// thread's identity, the main-thread task timer and the master statistics recorder.
#pragma once

namespace ZyTrace
{
class ThreadRecorder;
}

class ZyCommon
{
public:
    /// Called by the application object's constructor, on the thread that becomes main.
    static void initClass();
    /// Called by the application object's destructor; undoes initClass.
    static void cleanupClass();

    static bool sAprInitialized;
    static ZyTrace::ThreadRecorder* sMasterThreadRecorder;
};
