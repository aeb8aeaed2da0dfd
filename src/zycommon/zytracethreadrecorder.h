// The statistics recorder of one thread: it keeps the stack of recordings running on the
// thread, gives the innermost one a partial buffer group that receives the values, and folds
// partial data into the recordings when they are read or stopped. The main thread's recorder is
// the master; other threads' recorders register with it as its children.
#pragma once

#include "zyfasttimer.h"
#include "zymutex.h"
#include "zytraceaccumulators.h"

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

namespace ZyTrace
{
class ThreadRecorder
{
public:
    /// The master recorder (no parent).
    ThreadRecorder();
    /// A recorder reporting to `parent`.
    explicit ThreadRecorder(ThreadRecorder& parent);
    ~ThreadRecorder();
    ThreadRecorder(const ThreadRecorder&) = delete;
    ThreadRecorder& operator=(const ThreadRecorder&) = delete;

    /// Makes `target` the innermost recording of this thread: the partial group it records into.
    AccumulatorBufferGroup* activate(AccumulatorBufferGroup* target);
    /// Folds the partial data into `target` and removes it from the active recordings.
    void deactivate(AccumulatorBufferGroup* target);
    /// Folds partial data down to `target`; false (with a warning) when it is not active.
    [[nodiscard]] bool bringUpToDate(AccumulatorBufferGroup* target);

    /// Merges the counts and events that the children have shared since the last pull.
    void pullFromChildren();
    void removeChildRecorder(ThreadRecorder* child);

    TimeBlockTreeNode* getTimeBlockTreeNode(std::size_t index);
    std::size_t getNumTimeBlockTreeNodes() const { return mNumTimeBlockTreeNodes; }
    std::size_t getNumActiveRecordings() const { return mActiveRecordings.size(); }

private:
    struct ActiveRecording
    {
        AccumulatorBufferGroup* mTargetRecording;
        AccumulatorBufferGroup mPartialRecording;
    };

    void init();
    std::vector<std::unique_ptr<ActiveRecording>>::iterator findActive(AccumulatorBufferGroup* target);

    AccumulatorBufferGroup mThreadRecordingBuffers;
    BlockTimerStackRecord mBlockTimerStackRecord;
    std::vector<std::unique_ptr<ActiveRecording>> mActiveRecordings;
    BlockTimer* mRootTimer = nullptr;
    TimeBlockTreeNode* mTimeBlockTreeNodes = nullptr;
    std::size_t mNumTimeBlockTreeNodes = 0;
    std::list<ThreadRecorder*> mChildThreadRecorders;
    ZyMutex mChildListMutex;
    ZyMutex mSharedRecordingMutex;
    AccumulatorBufferGroup mSharedRecordingBuffers;
    ThreadRecorder* mParentRecorder = nullptr;
};

/// The calling thread's recorder, or null.
ThreadRecorder* get_thread_recorder();
ThreadRecorder* get_master_thread_recorder();
/// Publishes the master recorder; null clears it.
void set_master_thread_recorder(ThreadRecorder* recorder);
} // namespace ZyTrace
