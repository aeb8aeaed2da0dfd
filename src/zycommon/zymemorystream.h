// Reading a byte range in memory through the ordinary input-stream interface, without copying.
#pragma once

#include <cstdint>
#include <istream>
#include <streambuf>

/// A read-only stream buffer over a caller's byte range, which must outlive it.
class ZyMemoryStreamBuf : public std::streambuf
{
public:
    /// A null start or a length of 0 or less gives an empty range.
    ZyMemoryStreamBuf(const std::uint8_t* start, std::int32_t length);
    ~ZyMemoryStreamBuf() override;

protected:
    /// The range is never refilled: once it is used up, reads meet end of file.
    int_type underflow() override;
};

class ZyMemoryStream : public std::istream
{
public:
    ZyMemoryStream(const std::uint8_t* start, std::int32_t length);
    ~ZyMemoryStream() override;

private:
    ZyMemoryStreamBuf mStreamBuf;
};
