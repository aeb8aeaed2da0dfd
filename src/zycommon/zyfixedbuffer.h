// A bounded, thread-safe buffer of recent text lines: the store of the on-screen console and
// of the log's fixed-buffer recorder.
#pragma once

#include "zyerror.h"
#include "zytimer.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace boost::fibers
{
class mutex;
}

class ZyFixedBuffer : public ZyLineBuffer
{
public:
    explicit ZyFixedBuffer(std::uint32_t maxLines = 20);
    ~ZyFixedBuffer() override;

    /// Removes every line and restarts the stopwatch.
    void clear() override;
    /// Decodes UTF-8 and appends the line (see addWLine).
    void addLine(const std::string& utf8line) override;

    /// Sets the limit and trims at once to limit - 1 lines, leaving room for the next append.
    void setMaxLines(std::uint32_t maxLines);

    /// The mutex that guards the three lists; readers of the lists take it too.
    boost::fibers::mutex& getLineMutex() { return *mLineMutex; }

    /// Drops the oldest lines while more than max(0, limit - 1) remain.
    void removeExtraLines();
    /// Appends one line; an empty line is ignored. Afterwards at most max(1, limit) lines remain.
    void addWLine(const std::wstring& line);

    // Parallel lists, oldest first: the lines, the stopwatch second each was added at, and
    // each line's length in wide characters. Read them under getLineMutex().
    std::deque<std::wstring> mLines;
    std::deque<float> mAddTimes;
    std::deque<std::int32_t> mLineLengths;

protected:
    ZyTimer mTimer;
    std::atomic<std::uint32_t> mMaxLines;

private:
    void removeExtraLinesLocked();

    std::unique_ptr<boost::fibers::mutex> mLineMutex;
};
