// Input-stream helpers: read exactly N bytes, expect a literal, concatenated stream buffers.
#include "zystreamtools.h"

std::streamsize fullread(std::istream& stream, char* buffer, std::streamsize requested)
{
    if (requested <= 0)
        return 0;
    stream.read(buffer, requested);
    std::streamsize total = stream.gcount();
    if (total == 0)
        return 0;
    while (total < requested)
    {
        if (stream.bad())
            break;
        if (stream.fail())
            stream.clear(); // end of input or a short read: try once more
        stream.read(buffer + total, requested - total);
        const std::streamsize got = stream.gcount();
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

std::istream& operator>>(std::istream& stream, const char* literal)
{
    for (const char* p = literal; p && *p; ++p)
    {
        if (stream.bad())
            break;
        const std::istream::int_type c = stream.get();
        if (c == std::istream::traits_type::eof() || std::istream::traits_type::to_char_type(c) != *p)
        {
            stream.setstate(std::ios::failbit);
            break;
        }
    }
    return stream;
}

cat_streambuf::~cat_streambuf() = default;

cat_streambuf::int_type cat_streambuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    while (!mSources.empty())
    {
        const std::streamsize got =
            mSources.front()->sgetn(mBuffer.data(), static_cast<std::streamsize>(mBuffer.size()));
        if (got > 0)
        {
            setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
            return traits_type::to_int_type(*gptr());
        }
        mSources.pop_front();
    }
    setg(mBuffer.data(), mBuffer.data(), mBuffer.data());
    return traits_type::eof();
}
