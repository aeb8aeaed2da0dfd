// Standard stream access to a buffer array: reads walk the blocks in place, writes append or
// overwrite through the array, so stream parsers and formatters work on HTTP bodies directly.
#pragma once

#include <iostream>
#include <streambuf>

namespace ZyCore
{
class BufferArray;

class BufferArrayStreamBuf : public std::streambuf
{
public:
    /// Takes a reference on array (which may be null); writing starts at its end.
    explicit BufferArrayStreamBuf(BufferArray* array);
    ~BufferArrayStreamBuf() override;

    BufferArrayStreamBuf(const BufferArrayStreamBuf&) = delete;
    BufferArrayStreamBuf& operator=(const BufferArrayStreamBuf&) = delete;

protected:
    pos_type seekoff(off_type off, std::ios_base::seekdir way, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;
    int_type underflow() override;
    int_type uflow() override;
    int_type pbackfail(int_type c) override;
    std::streamsize xsputn(const char_type* src, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    /// Makes block index current with the cursor at its start (or at its end when atEnd).
    bool selectBlock(int index, bool atEnd);
    /// The current block's bytes, looked up afresh: a block may move when the array grows.
    const char* readBlock() const;

    BufferArray* mBufferArray;
    std::size_t mReadCurPos = 0;
    int mReadCurBlock = -1;
    /// The read cursor and the end of the readable part, as offsets into the current block.
    std::size_t mReadCur = 0;
    std::size_t mReadEnd = 0;
    std::size_t mWriteCurPos;
};

class BufferArrayStream : public std::iostream
{
public:
    explicit BufferArrayStream(BufferArray* array);
    ~BufferArrayStream() override;

    BufferArrayStream(const BufferArrayStream&) = delete;
    BufferArrayStream& operator=(const BufferArrayStream&) = delete;

private:
    BufferArrayStreamBuf mStreamBuf;
};
} // namespace ZyCore
