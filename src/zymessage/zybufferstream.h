// Character-stream access to the channels of a buffer array: reads consume the input channel
// segment by segment, writes append segments on the output channel. No bytes are copied
// between the array and the stream; the get and put areas point into segment memory.
#pragma once

#include "zybufferarray.h"

#include <iostream>
#include <streambuf>

class ZyBufferStreamBuf : public std::streambuf
{
public:
    ZyBufferStreamBuf(const ZyChannelDescriptors& channels, ZyBufferArray* buffer);
    ~ZyBufferStreamBuf() override;

protected:
    int_type underflow() override;
    int_type overflow(int_type c = traits_type::eof()) override;
    int sync() override;
    pos_type seekoff(off_type off, std::ios::seekdir way, std::ios::openmode which = std::ios::in | std::ios::out) override;

private:
    ZyChannelDescriptors mChannels;
    ZyBufferArray* mBuffer;
};

class ZyBufferStream : public std::iostream
{
public:
    ZyBufferStream(const ZyChannelDescriptors& channels, ZyBufferArray* buffer);
    ~ZyBufferStream() override;

private:
    ZyBufferStreamBuf mStreamBuf;
};
