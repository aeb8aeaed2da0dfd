// The segmented byte store of a pipe chain.
#include "zybufferarray.h"

#include "zyerror.h"
#include "zymutex.h"

#include <algorithm>
#include <cstring>

namespace {

// Addresses of different blocks are compared as numbers, which is defined for any pair.
std::uintptr_t addr(const std::uint8_t* p)
{
    return reinterpret_cast<std::uintptr_t>(p);
}

bool holds(const ZySegment& segment, const std::uint8_t* address)
{
    return addr(segment.data()) <= addr(address) && addr(address) < addr(segment.data()) + std::uintptr_t(segment.size());
}

} // namespace

// The 32-bit all-ones value, widened without sign extension.
std::uint8_t* const ZyBufferArray::npos = reinterpret_cast<std::uint8_t*>(std::uintptr_t(0xFFFFFFFFu));

ZyHeapBuffer::ZyHeapBuffer()
    : mBuffer(new std::uint8_t[DEFAULT_HEAP_BUFFER_SIZE]), mSize(DEFAULT_HEAP_BUFFER_SIZE), mNextFree(mBuffer)
{
}

ZyHeapBuffer::~ZyHeapBuffer()
{
    delete[] mBuffer;
}

std::int32_t ZyHeapBuffer::bytesLeft() const
{
    return std::int32_t(mSize - (mNextFree - mBuffer));
}

bool ZyHeapBuffer::createSegment(std::int32_t channel, std::int32_t size, ZySegment& segment)
{
    const std::int32_t n = std::min(size, bytesLeft());
    if (n <= 0)
        return false;
    segment = ZySegment(channel, mNextFree, n);
    mNextFree += n;
    return true;
}

bool ZyHeapBuffer::reclaimSegment(const ZySegment& segment)
{
    if (!containsSegment(segment))
        return false;
    mReclaimedBytes += segment.size();
    if (mReclaimedBytes == mSize)
    {
        // Every byte has been handed out and given back: the whole block is free again.
        mReclaimedBytes = 0;
        mNextFree = mBuffer;
    }
    else if (mReclaimedBytes > mSize)
    {
        ZY_WARNS() << "ZyHeapBuffer reclaimed more memory than allocated." << " This is probably programmer error."
                   << ZY_ENDL;
    }
    return true;
}

bool ZyHeapBuffer::containsSegment(const ZySegment& segment) const
{
    return addr(segment.data()) >= addr(mBuffer) &&
           addr(segment.data()) + std::uintptr_t(std::max(segment.size(), 0)) <= addr(mBuffer) + std::uintptr_t(mSize);
}

ZyBufferArray::ZyBufferArray() = default;
ZyBufferArray::~ZyBufferArray() = default;

ZyChannelDescriptors ZyBufferArray::nextChannel()
{
    return ZyChannelDescriptors(mNextBaseChannel++);
}

void ZyBufferArray::setThreaded(bool threaded)
{
    if (threaded && !mMutex)
        mMutex = std::make_unique<ZyMutex>();
    else if (!threaded)
        mMutex.reset();
}

bool ZyBufferArray::append(std::int32_t channel, const std::uint8_t* src, std::int32_t len)
{
    ZyMutexLock lock(mMutex.get());
    if (!src || len <= 0)
        return false;
    std::vector<ZySegment> segments;
    if (!copyIntoBuffers(channel, src, len, segments))
        return false;
    mSegments.insert(mSegments.end(), segments.begin(), segments.end());
    return true;
}

bool ZyBufferArray::copyIntoBuffers(std::int32_t channel, const std::uint8_t* src, std::int32_t len,
                                    std::vector<ZySegment>& segments)
{
    if (!src || len <= 0)
        return false;
    std::int32_t remaining = len;
    // Fill the unused tails of the existing blocks first, front to back.
    for (auto& block : mBlocks)
    {
        if (remaining <= 0)
            break;
        ZySegment segment;
        if (!block->createSegment(channel, remaining, segment))
            continue;
        const std::int32_t n = std::min(remaining, segment.size());
        std::memcpy(segment.data(), src + (len - remaining), std::size_t(n));
        remaining -= n;
        segments.push_back(segment);
    }
    while (remaining > 0)
    {
        mBlocks.push_back(std::make_unique<ZyHeapBuffer>());
        ZySegment segment;
        if (!mBlocks.back()->createSegment(channel, remaining, segment))
            return false;
        const std::int32_t n = std::min(remaining, segment.size());
        std::memcpy(segment.data(), src + (len - remaining), std::size_t(n));
        remaining -= n;
        segments.push_back(segment);
    }
    return true;
}

ZyBufferArray::segment_iterator_t ZyBufferArray::makeSegment(std::int32_t channel, std::int32_t len)
{
    if (len <= 0)
        return mSegments.end();
    ZySegment segment;
    bool made = false;
    // The newest block with room first.
    for (auto it = mBlocks.rbegin(); it != mBlocks.rend() && !made; ++it)
        made = (*it)->createSegment(channel, len, segment);
    if (!made)
    {
        mBlocks.push_back(std::make_unique<ZyHeapBuffer>());
        if (!mBlocks.back()->createSegment(channel, len, segment))
            return mSegments.end();
    }
    return mSegments.insert(mSegments.end(), segment);
}

bool ZyBufferArray::eraseSegment(const segment_iterator_t& iter)
{
    const ZySegment segment = *iter;
    bool reclaimed = false;
    for (auto& block : mBlocks)
    {
        if (block->reclaimSegment(segment))
        {
            reclaimed = true;
            break;
        }
    }
    mSegments.erase(iter);
    return reclaimed;
}

ZyBufferArray::segment_iterator_t ZyBufferArray::splitAfter(std::uint8_t* address)
{
    segment_iterator_t it = getSegment(address);
    if (it == mSegments.end())
        return it;
    const std::int32_t k = std::int32_t(address - it->data());
    const std::int32_t old_size = it->size();
    it->setSize(k + 1);
    mSegments.insert(std::next(it), ZySegment(it->getChannel(), address + 1, old_size - k - 1));
    return it;
}

ZyBufferArray::segment_iterator_t ZyBufferArray::getSegment(std::uint8_t* address)
{
    if (!address)
        return mSegments.end();
    return std::find_if(mSegments.begin(), mSegments.end(),
                        [address](const ZySegment& segment) { return holds(segment, address); });
}

ZyBufferArray::const_segment_iterator_t ZyBufferArray::getSegment(const std::uint8_t* address) const
{
    if (!address)
        return mSegments.end();
    return std::find_if(mSegments.begin(), mSegments.end(),
                        [address](const ZySegment& segment) { return holds(segment, address); });
}

ZyBufferArray::segment_iterator_t ZyBufferArray::constructSegmentAfter(std::uint8_t* address, ZySegment& segment)
{
    if (!address)
    {
        if (mSegments.empty())
        {
            segment = ZySegment();
            return mSegments.end();
        }
        segment = mSegments.front();
        return mSegments.begin();
    }
    segment_iterator_t it = getSegment(address);
    if (it == mSegments.end())
    {
        segment = ZySegment();
        return it;
    }
    std::uint8_t* last = it->data() + (it->size() - 1);
    if (address != last)
    {
        segment = ZySegment(it->getChannel(), address + 1, std::int32_t(last - address));
        return it;
    }
    ++it;
    segment = (it == mSegments.end()) ? ZySegment() : *it;
    return it;
}

std::uint8_t* ZyBufferArray::seek(std::int32_t channel, std::uint8_t* start, std::int32_t delta) const
{
    const auto end = mSegments.end();
    if (delta == 0)
    {
        if (start == npos)
        {
            for (auto rit = mSegments.rbegin(); rit != mSegments.rend(); ++rit)
            {
                if (rit->isOnChannel(channel))
                    return rit->data() + rit->size();
            }
            return npos;
        }
        if (!start)
        {
            for (const ZySegment& segment : mSegments)
            {
                if (segment.isOnChannel(channel))
                    return segment.data();
            }
            return nullptr;
        }
        const auto it = getSegment(static_cast<const std::uint8_t*>(start));
        return (it != end && it->isOnChannel(channel)) ? start : nullptr;
    }

    // Where the forward search starts, or (exclusively) where the backward one starts.
    const_segment_iterator_t from = mSegments.begin();
    std::int64_t remaining = delta;
    if (!start)
    {
        if (delta < 0)
            return nullptr;
    }
    else
    {
        const_segment_iterator_t it = getSegment(static_cast<const std::uint8_t*>(start));
        if (it == end)
        {
            if (delta > 0)
                return nullptr;
            from = end;
        }
        else if (it->isOnChannel(channel))
        {
            if (delta > 0)
            {
                const std::int64_t to_end = (it->data() + it->size()) - start;
                const std::int64_t n = std::min<std::int64_t>(delta, to_end);
                start += n;
                remaining -= n;
                if (remaining == 0)
                    return start;
                from = std::next(it);
            }
            else
            {
                const std::int64_t before = start - it->data();
                const std::int64_t n = std::min<std::int64_t>(-std::int64_t(delta), before);
                start -= n;
                remaining += n;
                if (remaining == 0)
                    return start;
                from = it;
            }
        }
        else
        {
            from = it;
        }
    }

    if (remaining > 0)
    {
        for (auto it = from; it != end; ++it)
        {
            if (!it->isOnChannel(channel))
                continue;
            if (remaining <= it->size())
                return it->data() + remaining;
            remaining -= it->size();
        }
        return nullptr;
    }
    remaining = -remaining;
    for (auto it = from; it != mSegments.begin();)
    {
        --it;
        if (!it->isOnChannel(channel))
            continue;
        if (remaining <= it->size())
            return it->data() + (it->size() - remaining);
        remaining -= it->size();
    }
    return nullptr;
}
