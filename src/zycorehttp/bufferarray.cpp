// Buffer array storage: one allocation per block (header and content), blocks filled in order.
#include "bufferarray.h"

#include "zycallstacks.h"
#include "zyerror.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace ZyCore
{
class BufferArray::Block
{
public:
    std::size_t mUsed = 0;
    /// Bytes of content storage. Every block holds up to BLOCK_ALLOC_SIZE bytes; only the first
    /// one of an array may start with less storage and grow to that.
    std::size_t mAlloced = 0;

    char* data() { return reinterpret_cast<char*>(this + 1); }

    /// A block with storage for len bytes, or null when memory ran out. The content is left as
    /// the allocator gives it: nothing reads beyond the used part.
    static Block* alloc(std::size_t len)
    {
        void* memory = std::malloc(sizeof(Block) + len);
        if (!memory)
            return nullptr;
        Block* block = new (memory) Block();
        block->mAlloced = len;
        return block;
    }

    /// The block moved to storage for len bytes (its content kept), or null when memory ran out
    /// (the block is then unchanged).
    static Block* grow(Block* block, std::size_t len)
    {
        void* memory = std::realloc(block, sizeof(Block) + len);
        if (!memory)
            return nullptr;
        block = static_cast<Block*>(memory);
        block->mAlloced = len;
        return block;
    }

    static void free(Block* block)
    {
        if (!block)
            return;
        block->~Block();
        std::free(block);
    }
};

namespace
{
/// Storage for a first block that starts with len bytes. Most bodies are small replies: a
/// block of their own size costs a small allocation that the thread releasing the reply can
/// recycle at once, where 64 KB meant fresh pages on the worker for every reply. Storage then
/// doubles as the block fills, up to the full block size.
std::size_t firstBlockStorage(std::size_t len)
{
    constexpr std::size_t GRAIN = 64;
    return std::min(BufferArray::BLOCK_ALLOC_SIZE, std::max(GRAIN, (len + GRAIN - 1) / GRAIN * GRAIN));
}
} // namespace

BufferArray::BufferArray() = default;

BufferArray::~BufferArray()
{
    for (Block* block : mBlocks)
        Block::free(block);
}

BufferArray::Block* BufferArray::appendBlock(const char* src, std::size_t len)
{
    Block* block = Block::alloc(mBlocks.empty() ? firstBlockStorage(len) : BLOCK_ALLOC_SIZE);
    if (!block)
        return nullptr;
    if (mBlocks.size() == mBlocks.capacity())
        mBlocks.reserve(mBlocks.capacity() + 5);
    std::memcpy(block->data(), src, len);
    block->mUsed = len;
    mBlocks.push_back(block);
    mLen += len;
    return block;
}

std::size_t BufferArray::append(const void* src, std::size_t len)
{
    if (!len)
        return 0;
    const char* from = static_cast<const char*>(src);
    std::size_t done = 0;
    if (!mBlocks.empty())
    {
        Block* last = mBlocks.back();
        if (last->mUsed < BLOCK_ALLOC_SIZE)
        {
            const std::size_t count = std::min(len, BLOCK_ALLOC_SIZE - last->mUsed);
            if (last->mUsed + count > last->mAlloced)
            {
                // Only a first block has short storage; it grows in place or moves whole.
                const std::size_t wanted =
                    std::min(BLOCK_ALLOC_SIZE, std::max(2 * last->mAlloced, firstBlockStorage(last->mUsed + count)));
                Block* grown = Block::grow(last, wanted);
                if (!grown)
                {
                    ZyError::ZyCallStacks::print();
                    ZY_WARNS() << "Bad memory allocation in thrown by Block::alloc in read!" << ZY_ENDL;
                    return 0;
                }
                last = grown;
                mBlocks.back() = grown;
            }
            std::memcpy(last->data() + last->mUsed, from, count);
            last->mUsed += count;
            mLen += count;
            done = count;
        }
    }
    while (done < len)
    {
        const std::size_t count = std::min(len - done, BLOCK_ALLOC_SIZE);
        if (!appendBlock(from + done, count))
        {
            ZyError::ZyCallStacks::print();
            ZY_WARNS() << "Bad memory allocation in thrown by Block::alloc in read!" << ZY_ENDL;
            break;
        }
        done += count;
    }
    return done;
}

std::size_t BufferArray::read(std::size_t pos, void* dst, std::size_t len)
{
    if (pos >= mLen)
        return 0;
    len = std::min(len, mLen - pos);
    char* to = static_cast<char*>(dst);
    std::size_t done = 0;
    for (Block* block : mBlocks)
    {
        if (done == len)
            break;
        if (pos >= block->mUsed)
        {
            pos -= block->mUsed;
            continue;
        }
        const std::size_t count = std::min(len - done, block->mUsed - pos);
        std::memcpy(to + done, block->data() + pos, count);
        done += count;
        pos = 0;
    }
    return done;
}

std::size_t BufferArray::write(std::size_t pos, const void* src, std::size_t len)
{
    if (!len || pos > mLen)
        return 0;
    const char* from = static_cast<const char*>(src);
    std::size_t done = 0;

    // Overwrite what is already stored.
    if (pos < mLen)
    {
        std::size_t offset = 0;
        const int first = findBlock(pos, &offset);
        for (int index = first; index >= 0 && index < blockCount() && done < len; ++index)
        {
            Block* block = mBlocks[index];
            const std::size_t count = std::min(len - done, block->mUsed - offset);
            std::memcpy(block->data() + offset, from + done, count);
            done += count;
            offset = 0;
        }
    }
    // The rest extends the array: the last block's free space first, then new blocks.
    if (done < len)
        done += append(from + done, len - done);
    return done;
}

int BufferArray::findBlock(std::size_t pos, std::size_t* offset)
{
    *offset = 0;
    if (pos >= mLen)
        return -1;
    for (std::size_t index = 0; index < mBlocks.size(); ++index)
    {
        if (pos < mBlocks[index]->mUsed)
        {
            *offset = pos;
            return static_cast<int>(index);
        }
        pos -= mBlocks[index]->mUsed;
    }
    return -1;
}

bool BufferArray::getBlockStartEnd(int block, const char** start, const char** end)
{
    if (block < 0 || block >= blockCount())
        return false;
    *start = mBlocks[block]->data();
    *end = *start + mBlocks[block]->mUsed;
    return true;
}
} // namespace ZyCore
