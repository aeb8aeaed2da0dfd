// Reading a byte range in memory through the ordinary input-stream interface, without copying.
#include "zymemorystream.h"

ZyMemoryStreamBuf::ZyMemoryStreamBuf(const std::uint8_t* start, std::int32_t length)
{
    if (start && length > 0)
    {
        // The get area is only ever read; the cast is what the stream buffer interface needs.
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(start));
        setg(begin, begin, begin + length);
    }
}

ZyMemoryStreamBuf::~ZyMemoryStreamBuf() = default;

ZyMemoryStreamBuf::int_type ZyMemoryStreamBuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    return traits_type::eof();
}

ZyMemoryStream::ZyMemoryStream(const std::uint8_t* start, std::int32_t length)
    : std::istream(nullptr), mStreamBuf(start, length)
{
    rdbuf(&mStreamBuf);
}

ZyMemoryStream::~ZyMemoryStream() = default;
