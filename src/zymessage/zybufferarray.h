// The segmented byte store of a pipe chain: fixed-size heap blocks carved into segments, each
// segment tagged with the numbered channel it belongs to. Bytes are copied once, on append;
// afterwards segments are split and erased, never moved.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

class ZyMutex;

/// The input and output channel of one link of a chain; a link's output is the next one's input.
class ZyChannelDescriptors
{
public:
    ZyChannelDescriptors() = default;
    explicit ZyChannelDescriptors(std::int32_t base) : mBase(base) {}

    std::int32_t in() const { return mBase; }
    std::int32_t out() const { return mBase + 1; }

private:
    std::int32_t mBase = 0;
};

/// A run of bytes inside one block, on one channel; it does not own the bytes.
class ZySegment
{
public:
    ZySegment() = default;
    ZySegment(std::int32_t channel, std::uint8_t* data, std::int32_t size) : mChannel(channel), mData(data), mSize(size) {}

    bool isOnChannel(std::int32_t channel) const { return mChannel == channel; }
    std::int32_t getChannel() const { return mChannel; }
    std::uint8_t* data() const { return mData; }
    std::int32_t size() const { return mSize; }
    void setSize(std::int32_t size) { mSize = size; }

    bool operator==(const ZySegment& other) const = default;

private:
    std::int32_t mChannel = 0;
    std::uint8_t* mData = nullptr;
    std::int32_t mSize = 0;
};

/// A block of memory from which segments are carved.
class ZyBuffer
{
public:
    virtual ~ZyBuffer() = default;
    /// Carves up to `size` bytes from the unused space; false when none is left.
    [[nodiscard]] virtual bool createSegment(std::int32_t channel, std::int32_t size, ZySegment& segment) = 0;
    /// Takes a segment's bytes back; false when the segment is not in this block.
    [[nodiscard]] virtual bool reclaimSegment(const ZySegment& segment) = 0;
    virtual bool containsSegment(const ZySegment& segment) const = 0;
    virtual std::int32_t capacity() const = 0;
};

/// A block on the heap, handed out front to back; it becomes whole again only once every
/// byte of it has been handed out and given back.
class ZyHeapBuffer : public ZyBuffer
{
public:
    static constexpr std::int32_t DEFAULT_HEAP_BUFFER_SIZE = 16384;

    ZyHeapBuffer();
    ~ZyHeapBuffer() override;
    ZyHeapBuffer(const ZyHeapBuffer&) = delete;
    ZyHeapBuffer& operator=(const ZyHeapBuffer&) = delete;

    [[nodiscard]] bool createSegment(std::int32_t channel, std::int32_t size, ZySegment& segment) override;
    [[nodiscard]] bool reclaimSegment(const ZySegment& segment) override;
    bool containsSegment(const ZySegment& segment) const override;
    std::int32_t capacity() const override { return mSize; }

    /// Bytes from the free start to the end of the block.
    std::int32_t bytesLeft() const;

private:
    std::uint8_t* mBuffer;
    std::int32_t mSize;
    std::uint8_t* mNextFree;
    std::int32_t mReclaimedBytes = 0;
};

/// The channels of one chain over a list of segments; see the file comment.
class ZyBufferArray
{
public:
    typedef std::list<ZySegment> segment_list_t;
    typedef segment_list_t::iterator segment_iterator_t;
    typedef segment_list_t::const_iterator const_segment_iterator_t;

    /// The position after a channel's last byte: the 32-bit all-ones address.
    static std::uint8_t* const npos;

    ZyBufferArray();
    ~ZyBufferArray();
    ZyBufferArray(const ZyBufferArray&) = delete;
    ZyBufferArray& operator=(const ZyBufferArray&) = delete;

    /// A fresh pair of channels; successive calls give bases 0, 1, 2, ...
    ZyChannelDescriptors nextChannel();

    /// Threaded arrays own a mutex that append holds and that other users take themselves.
    void setThreaded(bool threaded);
    ZyMutex* getMutex() const { return mMutex.get(); }

    /// Copies the bytes into blocks and adds their segments at the end of the list.
    [[nodiscard]] bool append(std::int32_t channel, const std::uint8_t* src, std::int32_t len);
    /// Carves and fills segments for the bytes, collected in order; the list is not touched.
    [[nodiscard]] bool copyIntoBuffers(std::int32_t channel, const std::uint8_t* src, std::int32_t len,
                                       std::vector<ZySegment>& segments);
    /// One new segment of at most `len` bytes at the end of the list; end on failure.
    segment_iterator_t makeSegment(std::int32_t channel, std::int32_t len);
    /// Gives the bytes back to their block and drops the segment; true when a block took them.
    bool eraseSegment(const segment_iterator_t& iter);
    /// Splits the segment holding the address just after it; the first part, or end.
    segment_iterator_t splitAfter(std::uint8_t* address);
    /// The segment whose bytes include the address, or end.
    segment_iterator_t getSegment(std::uint8_t* address);
    const_segment_iterator_t getSegment(const std::uint8_t* address) const;
    segment_iterator_t beginSegment() { return mSegments.begin(); }
    segment_iterator_t endSegment() { return mSegments.end(); }
    /// Describes the bytes after the address (from the list's first segment for null).
    segment_iterator_t constructSegmentAfter(std::uint8_t* address, ZySegment& segment);
    /// The position `delta` bytes of the channel away from `start`, or null.
    std::uint8_t* seek(std::int32_t channel, std::uint8_t* start, std::int32_t delta) const;

    std::size_t blockCount() const { return mBlocks.size(); }

private:
    std::int32_t mNextBaseChannel = 0;
    std::vector<std::unique_ptr<ZyBuffer>> mBlocks;
    segment_list_t mSegments;
    std::unique_ptr<ZyMutex> mMutex;
};
