// A bounded, thread-safe buffer of recent text lines.
#include "zyfixedbuffer.h"

#include "zyunicode.h"

#include <boost/fiber/mutex.hpp>

#include <algorithm>
#include <mutex>

ZyFixedBuffer::ZyFixedBuffer(std::uint32_t maxLines)
    : mMaxLines(maxLines), mLineMutex(std::make_unique<boost::fibers::mutex>())
{
}

ZyFixedBuffer::~ZyFixedBuffer()
{
    clear();
}

void ZyFixedBuffer::clear()
{
    std::lock_guard<boost::fibers::mutex> lock(*mLineMutex);
    mLines.clear();
    mAddTimes.clear();
    mLineLengths.clear();
    mTimer.reset();
}

void ZyFixedBuffer::addLine(const std::string& utf8line)
{
    addWLine(utf8str_to_wstring(utf8line));
}

void ZyFixedBuffer::addWLine(const std::wstring& line)
{
    if (line.empty())
        return;
    // Trimming and appending in one critical section keeps concurrent writers from pushing
    // the buffer past its limit.
    std::lock_guard<boost::fibers::mutex> lock(*mLineMutex);
    removeExtraLinesLocked();
    mLines.push_back(line);
    mLineLengths.push_back(static_cast<std::int32_t>(line.size()));
    mAddTimes.push_back(mTimer.getElapsedTimeF32());
}

void ZyFixedBuffer::setMaxLines(std::uint32_t maxLines)
{
    mMaxLines = maxLines;
    removeExtraLines();
}

void ZyFixedBuffer::removeExtraLines()
{
    std::lock_guard<boost::fibers::mutex> lock(*mLineMutex);
    removeExtraLinesLocked();
}

void ZyFixedBuffer::removeExtraLinesLocked()
{
    const std::int64_t limit = static_cast<std::int32_t>(mMaxLines.load());
    const std::size_t keep = static_cast<std::size_t>(std::max<std::int64_t>(0, limit - 1));
    while (mLines.size() > keep)
    {
        mLines.pop_front();
        mAddTimes.pop_front();
        mLineLengths.pop_front();
    }
}
