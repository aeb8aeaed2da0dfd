// Thread recorders: active recordings, partial groups and the master's pull from its children.
#include "zytracethreadrecorder.h"

#include "zyerror.h"

#include <algorithm>

namespace ZyTrace
{
namespace
{
ThreadRecorder*& threadRecorder()
{
    static thread_local ThreadRecorder* sRecorder = nullptr;
    return sRecorder;
}
std::atomic<ThreadRecorder*> sMasterRecorder{nullptr};
} // namespace

ThreadRecorder* get_thread_recorder()
{
    return threadRecorder();
}

ThreadRecorder* get_master_thread_recorder()
{
    return sMasterRecorder.load();
}

void set_master_thread_recorder(ThreadRecorder* recorder)
{
    sMasterRecorder.store(recorder);
}

ThreadRecorder::ThreadRecorder()
{
    init();
}

ThreadRecorder::ThreadRecorder(ThreadRecorder& parent) : mParentRecorder(&parent)
{
    init();
    ZyMutexLock lock(&parent.mChildListMutex);
    parent.mChildThreadRecorders.push_back(this);
}

void ThreadRecorder::init()
{
    block_timer_stack_record() = &mBlockTimerStackRecord;
    threadRecorder() = this;

    BlockTimerStatHandle& root = BlockTimer::getRootTimeBlock();
    mBlockTimerStackRecord.mTimeBlock = &root;
    mBlockTimerStackRecord.mActiveTimer = nullptr;

    mNumTimeBlockTreeNodes = AccumulatorBuffer<TimeBlockAccumulator>::getNumIndices();
    mTimeBlockTreeNodes = new TimeBlockTreeNode[mNumTimeBlockTreeNodes];

    activate(&mThreadRecordingBuffers);

    // Every timer starts as a child of the root.
    for (auto [name, handle] : StatType<TimeBlockAccumulator>::snapshot())
    {
        const std::size_t index = handle->getIndex();
        if (index < mNumTimeBlockTreeNodes)
        {
            mTimeBlockTreeNodes[index].mBlock = static_cast<BlockTimerStatHandle*>(handle.get());
            mTimeBlockTreeNodes[index].mParent = &root;
        }
        AccumulatorBuffer<TimeBlockAccumulator>::current(index).mParent = &root;
    }

    mRootTimer = new BlockTimer(root);
    mBlockTimerStackRecord.mActiveTimer = mRootTimer;
    AccumulatorBuffer<TimeBlockAccumulator>::current(root.getIndex()).mActiveCount = 1;
}

ThreadRecorder::~ThreadRecorder()
{
    // The root timer's time is not credited: the stack record goes first.
    block_timer_stack_record() = nullptr;
    deactivate(&mThreadRecordingBuffers);
    delete mRootTimer;
    mRootTimer = nullptr;
    mActiveRecordings.clear();
    AccumulatorBufferGroup::clearCurrent();
    if (threadRecorder() == this)
        threadRecorder() = nullptr;
    delete[] mTimeBlockTreeNodes;
    mTimeBlockTreeNodes = nullptr;
    mNumTimeBlockTreeNodes = 0;
    if (mParentRecorder)
        mParentRecorder->removeChildRecorder(this);
}

TimeBlockTreeNode* ThreadRecorder::getTimeBlockTreeNode(std::size_t index)
{
    return index < mNumTimeBlockTreeNodes ? &mTimeBlockTreeNodes[index] : nullptr;
}

AccumulatorBufferGroup* ThreadRecorder::activate(AccumulatorBufferGroup* target)
{
    auto recording = std::make_unique<ActiveRecording>();
    recording->mTargetRecording = target;
    if (!mActiveRecordings.empty())
    {
        AccumulatorBufferGroup& previous = mActiveRecordings.back()->mPartialRecording;
        previous.sync();
        BlockTimer::updateTimes();
        previous.handOffTo(recording->mPartialRecording);
    }
    AccumulatorBufferGroup* partial = &recording->mPartialRecording;
    mActiveRecordings.push_back(std::move(recording));
    partial->makeCurrent();
    return partial;
}

std::vector<std::unique_ptr<ThreadRecorder::ActiveRecording>>::iterator
ThreadRecorder::findActive(AccumulatorBufferGroup* target)
{
    if (mActiveRecordings.empty())
        return mActiveRecordings.end();
    mActiveRecordings.back()->mPartialRecording.sync();
    BlockTimer::updateTimes();

    for (std::size_t i = mActiveRecordings.size(); i-- > 0;)
    {
        ActiveRecording& recording = *mActiveRecordings[i];
        if (i > 0)
            mActiveRecordings[i - 1]->mPartialRecording.append(recording.mPartialRecording);
        recording.mTargetRecording->append(recording.mPartialRecording);
        recording.mPartialRecording.reset(&recording.mPartialRecording);
        if (recording.mTargetRecording == target)
            return mActiveRecordings.begin() + std::ptrdiff_t(i);
    }
    ZY_WARNS() << "Recording not active on this thread" << ZY_ENDL;
    return mActiveRecordings.end();
}

bool ThreadRecorder::bringUpToDate(AccumulatorBufferGroup* target)
{
    return findActive(target) != mActiveRecordings.end();
}

void ThreadRecorder::deactivate(AccumulatorBufferGroup* target)
{
    auto recording_it = findActive(target);
    ZY_ASSERT(recording_it != mActiveRecordings.end());
    if (recording_it == mActiveRecordings.end())
        return;
    const bool wasCurrent = (*recording_it)->mPartialRecording.isCurrent();
    std::unique_ptr<ActiveRecording> removed = std::move(*recording_it);
    mActiveRecordings.erase(recording_it);
    if (wasCurrent)
    {
        if (mActiveRecordings.empty())
            AccumulatorBufferGroup::clearCurrent();
        else
            mActiveRecordings.back()->mPartialRecording.makeCurrent();
    }
}

void ThreadRecorder::pullFromChildren()
{
    if (mActiveRecordings.empty())
        return;
    ZyMutexLock lock(&mChildListMutex);
    AccumulatorBufferGroup& target = mActiveRecordings.back()->mPartialRecording;
    target.sync();
    for (ThreadRecorder* child : mChildThreadRecorders)
    {
        ZyMutexLock childLock(&child->mSharedRecordingMutex);
        target.merge(child->mSharedRecordingBuffers);
        child->mSharedRecordingBuffers.reset();
    }
}

void ThreadRecorder::removeChildRecorder(ThreadRecorder* child)
{
    ZyMutexLock lock(&mChildListMutex);
    mChildThreadRecorders.remove(child);
}
} // namespace ZyTrace
