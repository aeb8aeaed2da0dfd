// The buffer array stream buffer keeps its own cursor over the blocks; the standard get and put
// areas stay empty, so every character goes through these overrides.
#include "bufferstream.h"

#include "bufferarray.h"

namespace ZyCore
{
BufferArrayStreamBuf::BufferArrayStreamBuf(BufferArray* array)
    : mBufferArray(array), mWriteCurPos(array ? array->size() : 0)
{
    if (mBufferArray)
        mBufferArray->addRef();
}

BufferArrayStreamBuf::~BufferArrayStreamBuf()
{
    if (mBufferArray)
        mBufferArray->release();
}

bool BufferArrayStreamBuf::selectBlock(int index, bool atEnd)
{
    const char* start = nullptr;
    const char* end = nullptr;
    if (!mBufferArray->getBlockStartEnd(index, &start, &end))
        return false;
    mReadCurBlock = index;
    mReadEnd = static_cast<std::size_t>(end - start);
    mReadCur = atEnd ? mReadEnd : 0;
    return true;
}

const char* BufferArrayStreamBuf::readBlock() const
{
    const char* start = nullptr;
    const char* end = nullptr;
    return mBufferArray->getBlockStartEnd(mReadCurBlock, &start, &end) ? start : nullptr;
}

BufferArrayStreamBuf::int_type BufferArrayStreamBuf::underflow()
{
    if (!mBufferArray)
        return traits_type::eof();
    if (mReadCurBlock >= 0 && mReadCur < mReadEnd)
        return traits_type::to_int_type(readBlock()[mReadCur]);
    for (int next = mReadCurBlock + 1; next < mBufferArray->blockCount(); ++next)
    {
        const char* start = nullptr;
        const char* end = nullptr;
        if (mBufferArray->getBlockStartEnd(next, &start, &end) && start < end)
        {
            selectBlock(next, false);
            return traits_type::to_int_type(start[0]);
        }
    }
    return traits_type::eof();
}

BufferArrayStreamBuf::int_type BufferArrayStreamBuf::uflow()
{
    const int_type result = underflow();
    if (!traits_type::eq_int_type(result, traits_type::eof()))
    {
        ++mReadCur;
        ++mReadCurPos;
    }
    return result;
}

BufferArrayStreamBuf::int_type BufferArrayStreamBuf::pbackfail(int_type c)
{
    if (!mBufferArray)
        return traits_type::eof();
    if (mReadCur == 0)
    {
        int previous = mReadCurBlock - 1;
        for (; previous >= 0; --previous)
        {
            const char* start = nullptr;
            const char* end = nullptr;
            if (mBufferArray->getBlockStartEnd(previous, &start, &end) && start < end)
                break;
        }
        if (previous < 0)
            return traits_type::eof();
        selectBlock(previous, true);
    }
    const char* data = readBlock();
    const unsigned char before = static_cast<unsigned char>(data[mReadCur - 1]);
    if (!traits_type::eq_int_type(c, traits_type::eof()) &&
        static_cast<unsigned char>(traits_type::to_char_type(c)) != before)
        return traits_type::eof();
    --mReadCur;
    --mReadCurPos;
    return traits_type::to_int_type(data[mReadCur]);
}

std::streamsize BufferArrayStreamBuf::showmanyc()
{
    if (!mBufferArray)
        return -1;
    return static_cast<std::streamsize>(mBufferArray->size() - mReadCurPos);
}

std::streamsize BufferArrayStreamBuf::xsputn(const char_type* src, std::streamsize count)
{
    if (!mBufferArray || mWriteCurPos > mBufferArray->size() || count <= 0)
        return 0;
    const std::size_t written = mBufferArray->write(mWriteCurPos, src, static_cast<std::size_t>(count));
    mWriteCurPos += written;
    return static_cast<std::streamsize>(written);
}

BufferArrayStreamBuf::int_type BufferArrayStreamBuf::overflow(int_type c)
{
    if (!mBufferArray || mWriteCurPos > mBufferArray->size())
        return traits_type::eof();
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::eof();
    const char byte = traits_type::to_char_type(c);
    const std::size_t written = mBufferArray->write(mWriteCurPos, &byte, 1);
    mWriteCurPos += written;
    return written ? c : traits_type::eof();
}

BufferArrayStreamBuf::pos_type BufferArrayStreamBuf::seekoff(off_type off, std::ios_base::seekdir way,
                                                             std::ios_base::openmode which)
{
    const pos_type failed(off_type(-1));
    if (!mBufferArray)
        return failed;
    const off_type length = static_cast<off_type>(mBufferArray->size());

    if (which == std::ios_base::in)
    {
        off_type pos;
        if (way == std::ios_base::beg)
            pos = off;
        else if (way == std::ios_base::cur)
            pos = static_cast<off_type>(mReadCurPos) + off;
        else if (way == std::ios_base::end)
            pos = length - off;
        else
            return failed;
        if (pos >= length)
            pos = length - 1;
        if (pos < 0)
            return failed;
        std::size_t offset = 0;
        const int block = mBufferArray->findBlock(static_cast<std::size_t>(pos), &offset);
        if (block < 0 || !selectBlock(block, false))
            return failed;
        mReadCur = offset;
        mReadCurPos = static_cast<std::size_t>(pos);
        return pos_type(pos);
    }
    if (which == std::ios_base::out)
    {
        off_type pos;
        if (way == std::ios_base::beg)
            pos = off;
        else if (way == std::ios_base::cur)
            pos = static_cast<off_type>(mWriteCurPos) + off;
        else if (way == std::ios_base::end)
            pos = length - off;
        else
            return failed;
        if (pos > length)
            pos = length;
        if (pos < 0)
            return failed;
        mWriteCurPos = static_cast<std::size_t>(pos);
        return pos_type(pos);
    }
    return failed;
}

BufferArrayStream::BufferArrayStream(BufferArray* array) : std::iostream(nullptr), mStreamBuf(array)
{
    rdbuf(&mStreamBuf);
}

BufferArrayStream::~BufferArrayStream() = default;
} // namespace ZyCore
