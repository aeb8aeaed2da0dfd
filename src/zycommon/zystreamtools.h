// Input-stream helpers: read exactly N bytes, expect a literal, and read several stream
// buffers one after another.
#pragma once

#include <deque>
#include <istream>
#include <streambuf>
#include <vector>

/// Reads up to `requested` bytes, retrying after short reads; returns how many were read.
std::streamsize fullread(std::istream& stream, char* buffer, std::streamsize requested);

/// Consumes `literal` from the stream; the stream is left failed unless every character matched.
std::istream& operator>>(std::istream& stream, const char* literal);

/// A read-only stream buffer that reads its sources (not owned) in order, through a buffer of
/// its own.
class cat_streambuf : public std::streambuf
{
public:
    template <typename... Sources>
    explicit cat_streambuf(Sources*... sources) : mSources{sources...}, mBuffer(1024)
    {
    }
    ~cat_streambuf() override;

protected:
    int_type underflow() override;

private:
    std::deque<std::streambuf*> mSources;
    std::vector<char> mBuffer;
};
