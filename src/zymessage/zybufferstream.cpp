// Character-stream access to the channels of a buffer array.
#include "zybufferstream.h"

#include "zymutex.h"

namespace {

char* chars(std::uint8_t* p)
{
    return reinterpret_cast<char*>(p);
}

std::uint8_t* bytes(char* p)
{
    return reinterpret_cast<std::uint8_t*>(p);
}

// How far a position lies from the start of a channel's data; -1 when it is not on it.
std::streamoff offsetOnChannel(ZyBufferArray& array, std::int32_t channel, const std::uint8_t* target)
{
    std::streamoff offset = 0;
    for (auto it = array.beginSegment(); it != array.endSegment(); ++it)
    {
        if (!it->isOnChannel(channel))
            continue;
        if (target >= it->data() && target <= it->data() + it->size())
            return offset + (target - it->data());
        offset += it->size();
    }
    return -1;
}

} // namespace

ZyBufferStreamBuf::ZyBufferStreamBuf(const ZyChannelDescriptors& channels, ZyBufferArray* buffer)
    : mChannels(channels), mBuffer(buffer)
{
}

ZyBufferStreamBuf::~ZyBufferStreamBuf()
{
    sync();
}

ZyBufferStreamBuf::int_type ZyBufferStreamBuf::underflow()
{
    if (!mBuffer)
        return traits_type::eof();
    ZyMutexLock lock(mBuffer->getMutex());
    ZyBufferArray::segment_iterator_t iter;
    const ZyBufferArray::segment_iterator_t end = mBuffer->endSegment();
    if (!eback())
    {
        ZySegment first;
        iter = mBuffer->constructSegmentAfter(nullptr, first);
        if (iter == end)
            return traits_type::eof();
    }
    else
    {
        // Consume what was read: cut the segment after the last byte read and erase that part.
        ZyBufferArray::segment_iterator_t read = mBuffer->splitAfter(bytes(gptr()) - 1);
        if (read == end)
            return traits_type::eof();
        iter = std::next(read);
        mBuffer->eraseSegment(read);
        // The old get area points at given-back bytes; a later read starts from the list again.
        setg(nullptr, nullptr, nullptr);
        if (iter == end)
            return traits_type::eof();
    }
    for (; iter != end; ++iter)
    {
        if (iter->isOnChannel(mChannels.in()) && iter->size() > 0)
        {
            char* start = chars(iter->data());
            setg(start, start, start + iter->size());
            return traits_type::to_int_type(*start);
        }
    }
    return traits_type::eof();
}

ZyBufferStreamBuf::int_type ZyBufferStreamBuf::overflow(int_type c)
{
    if (!mBuffer)
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return sync() == 0 ? 1 : traits_type::eof();
    ZyMutexLock lock(mBuffer->getMutex());
    ZyBufferArray::segment_iterator_t it = mBuffer->makeSegment(mChannels.out(), 4096);
    if (it == mBuffer->endSegment())
        return traits_type::eof();
    char* start = chars(it->data());
    *start = traits_type::to_char_type(c);
    setp(start + 1, start + it->size());
    return c;
}

int ZyBufferStreamBuf::sync()
{
    if (!mBuffer)
        return -1;
    ZyMutexLock lock(mBuffer->getMutex());
    std::uint8_t* put = bytes(pptr());
    setp(nullptr, nullptr);
    std::uint8_t* last = mBuffer->seek(mChannels.out(), put, -1);
    if (!last)
        return 0;
    ZyBufferArray::segment_iterator_t it = mBuffer->splitAfter(last);
    if (it == mBuffer->endSegment())
        return -1;
    // The unused end of the output segment goes back to its block.
    mBuffer->eraseSegment(std::next(it));
    return 0;
}

ZyBufferStreamBuf::pos_type ZyBufferStreamBuf::seekoff(off_type off, std::ios::seekdir way, std::ios::openmode which)
{
    const pos_type failed = pos_type(off_type(-1));
    if (!mBuffer || (way == std::ios::beg && off < 0) || (way == std::ios::end && off > 0))
        return failed;
    const std::int32_t offset = std::int32_t(off);
    pos_type result = pos_type(off_type(0));

    // The segment that holds a target, or else the channel segment it lies just past.
    auto place = [this](std::int32_t channel, std::uint8_t* target) -> ZyBufferArray::segment_iterator_t
    {
        ZyBufferArray::segment_iterator_t it = mBuffer->getSegment(target);
        if (it != mBuffer->endSegment() && it->isOnChannel(channel))
            return it;
        it = mBuffer->getSegment(target - 1);
        if (it != mBuffer->endSegment() && it->isOnChannel(channel))
            return it;
        return mBuffer->endSegment();
    };
    auto startOf = [way](char* current) -> std::uint8_t*
    {
        if (way == std::ios::cur)
            return bytes(current);
        return way == std::ios::end ? ZyBufferArray::npos : nullptr;
    };

    if (which & std::ios::in)
    {
        ZyMutexLock lock(mBuffer->getMutex());
        std::uint8_t* target = mBuffer->seek(mChannels.in(), startOf(gptr()), offset);
        ZyBufferArray::segment_iterator_t it = (target && target != ZyBufferArray::npos)
                                                   ? place(mChannels.in(), target)
                                                   : mBuffer->endSegment();
        if (it == mBuffer->endSegment())
        {
            result = failed;
        }
        else
        {
            setg(chars(it->data()), chars(target), chars(it->data() + it->size()));
            result = pos_type(offsetOnChannel(*mBuffer, mChannels.in(), target));
        }
    }
    if (which & std::ios::out)
    {
        ZyMutexLock lock(mBuffer->getMutex());
        std::uint8_t* target = mBuffer->seek(mChannels.out(), startOf(pptr()), offset);
        ZyBufferArray::segment_iterator_t it = (target && target != ZyBufferArray::npos)
                                                   ? place(mChannels.out(), target)
                                                   : mBuffer->endSegment();
        if (it == mBuffer->endSegment())
        {
            result = failed;
        }
        else
        {
            setp(chars(target), chars(it->data() + it->size()));
            result = pos_type(offsetOnChannel(*mBuffer, mChannels.out(), target));
        }
    }
    return result;
}

ZyBufferStream::ZyBufferStream(const ZyChannelDescriptors& channels, ZyBufferArray* buffer)
    : std::iostream(nullptr), mStreamBuf(channels, buffer)
{
    rdbuf(&mStreamBuf);
}

ZyBufferStream::~ZyBufferStream() = default;
