// Start and end of the foundation library.
#include "zycommon.h"

#include "zyapr.h"
#include "zyerror.h"
#include "zymainthreadtask.h"
#include "zymutex.h"
#include "zytimer.h"
#include "zytracethreadrecorder.h"

bool ZyCommon::sAprInitialized = false;
ZyTrace::ThreadRecorder* ZyCommon::sMasterThreadRecorder = nullptr;

void ZyCommon::initClass()
{
    if (!sAprInitialized)
    {
        zy_init_apr();
        sAprInitialized = true;
    }
    ZyTimer::initClass();
    // Normally the first main-thread check of the process: this thread becomes the main thread.
    (void)assert_main_thread();
    ZyMainThreadTask::initClass();
    if (!sMasterThreadRecorder)
    {
        sMasterThreadRecorder = new ZyTrace::ThreadRecorder();
        ZyTrace::set_master_thread_recorder(sMasterThreadRecorder);
    }
}

void ZyCommon::cleanupClass()
{
    delete sMasterThreadRecorder;
    sMasterThreadRecorder = nullptr;
    ZyTrace::set_master_thread_recorder(nullptr);
    ZyMainThreadTask::cleanupClass();
    log_subsystem_cleanup(ZyError::LEVEL_DEBUG, __FILE__, __LINE__, "ZyCommon::cleanupClass", "ZyTimer");
    ZyTimer::cleanupClass();
    if (sAprInitialized)
    {
        zy_cleanup_apr();
        sAprInitialized = false;
    }
}
