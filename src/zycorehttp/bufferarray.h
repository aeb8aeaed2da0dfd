// The body container of the HTTP transport: bytes in a list of fixed-size blocks, so appending
// never moves stored data, shared by reference count between caller, worker and response.
#pragma once

#include "_refcounted.h"

#include <cstddef>
#include <vector>

namespace ZyCore
{
class BufferArray : public ZyCoreInt::RefCounted
{
public:
    /// Content capacity of every block.
    static constexpr std::size_t BLOCK_ALLOC_SIZE = 65540;

    BufferArray();

    std::size_t size() const { return mLen; }

    /// Appends len bytes; returns the number appended (short only when memory ran out).
    [[nodiscard]] std::size_t append(const void* src, std::size_t len);
    /// Copies up to len bytes from byte pos; returns the count copied (0 when pos >= size()).
    [[nodiscard]] std::size_t read(std::size_t pos, void* dst, std::size_t len);
    /// Overwrites from pos, then extends; pos beyond size() writes nothing. Returns the count.
    [[nodiscard]] std::size_t write(std::size_t pos, const void* src, std::size_t len);

    /// Index of the block holding byte pos and the byte's offset in it; -1 (offset 0) past the end.
    int findBlock(std::size_t pos, std::size_t* offset);
    /// The used bytes of block index as [start, end); false for an index out of range. The
    /// pointers hold until the array next grows: the first block may move as it fills.
    [[nodiscard]] bool getBlockStartEnd(int block, const char** start, const char** end);

    int blockCount() const { return static_cast<int>(mBlocks.size()); }

protected:
    ~BufferArray() override;

private:
    class Block;
    Block* appendBlock(const char* src, std::size_t len);

    std::vector<Block*> mBlocks;
    std::size_t mLen = 0;
};
} // namespace ZyCore
