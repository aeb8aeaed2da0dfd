// Deflating a value's binary form and inflating it back, with a cap on the inflated size so a
// small hostile block cannot claim unbounded memory.
#include "zyuziphelper.h"

#include "zyerror.h"
#include "zysdserialize.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <vector>

namespace
{
constexpr std::size_t kDeflateStep = 65536;
constexpr std::size_t kUnzipBufferSize = 524288;
constexpr std::size_t kNavMeshStep = 16384;
constexpr int kUnzipMaxDepth = 96;
constexpr char kDeprecatedHeader[] = "<? ZySD/Binary ?>";
constexpr std::size_t kDeprecatedHeaderLength = 17;

/// Reads a block of memory as a stream without copying it.
class MemoryStreamBuf : public std::streambuf
{
public:
    MemoryStreamBuf(const std::uint8_t* data, std::size_t size)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

/// zlib's per-call counts are 32-bit; input is fed in pieces no larger than that.
constexpr std::size_t kMaxZlibChunk = 1u << 30;

/// Reads up to `size` bytes, growing the block as they arrive, so a size that the stream does
/// not hold costs no more memory than the stream delivers. False when memory runs out.
bool readUpTo(std::istream& is, std::size_t size, std::vector<std::uint8_t>& out)
{
    constexpr std::size_t kStep = 1u << 20;
    out.clear();
    try
    {
        while (out.size() < size && is.good())
        {
            const std::size_t done = out.size();
            const std::size_t step = std::min(kStep, size - done);
            out.resize(done + step);
            is.read(reinterpret_cast<char*>(out.data() + done), static_cast<std::streamsize>(step));
            out.resize(done + static_cast<std::size_t>(is.gcount()));
        }
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}
} // namespace

std::string zip_zysd(const ZySD& data)
{
    std::ostringstream binary;
    ZySDFormatter::ptr_t formatter = new ZySDBinaryFormatter(false, "", ZySDFormatter::FMT_HEX_BINARY);
    formatter->format_impl(data, binary, ZySDFormatter::FMT_PLAIN, 0);
    const std::string source = binary.str();

    z_stream strm{};
    if (deflateInit(&strm, Z_BEST_COMPRESSION) != Z_OK)
    {
        ZY_WARNS() << "Failed to compress ZySD block." << ZY_ENDL;
        return {};
    }
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
    std::size_t inputLeft = source.size();

    std::string result;
    std::vector<unsigned char> out(kDeflateStep);
    int ret = Z_OK;
    while (ret != Z_STREAM_END)
    {
        const std::size_t feed = std::min(inputLeft, kMaxZlibChunk - strm.avail_in);
        strm.avail_in += static_cast<uInt>(feed);
        inputLeft -= feed;
        strm.next_out = out.data();
        strm.avail_out = static_cast<uInt>(out.size());
        ret = deflate(&strm, inputLeft ? Z_NO_FLUSH : Z_FINISH);
        const std::size_t have = out.size() - strm.avail_out;
        if ((ret != Z_OK && ret != Z_STREAM_END) || (have == 0 && !inputLeft && ret != Z_STREAM_END))
        {
            deflateEnd(&strm);
            ZY_WARNS() << "Failed to compress ZySD block." << ZY_ENDL;
            return {};
        }
        try
        {
            result.append(reinterpret_cast<const char*>(out.data()), have);
        }
        catch (const std::bad_alloc&)
        {
            deflateEnd(&strm);
            ZY_WARNS() << "Failed to compress ZySD block: can't reallocate memory, current size: " << result.size()
                       << " bytes; requested " << result.size() + have << " bytes." << ZY_ENDL;
            return {};
        }
    }
    deflateEnd(&strm);
    return result;
}

const std::uint8_t* strip_deprecated_header(const std::uint8_t* in, std::size_t& size, std::size_t* header_size)
{
    if (size >= kDeprecatedHeaderLength + 1 && std::memcmp(in, kDeprecatedHeader, kDeprecatedHeaderLength) == 0)
    {
        size -= kDeprecatedHeaderLength + 1;
        if (header_size)
            *header_size = kDeprecatedHeaderLength + 1;
        return in + kDeprecatedHeaderLength + 1;
    }
    return in;
}

ZyUZipHelper::EUnzipResult ZyUZipHelper::unzip_zysd(ZySD& out, const std::uint8_t* in, std::size_t size,
                                                   std::size_t max_inflated)
{
    // One output buffer per thread, made on first use.
    thread_local std::unique_ptr<unsigned char[]> tBuffer;
    if (!tBuffer)
    {
        tBuffer.reset(new (std::nothrow) unsigned char[kUnzipBufferSize]);
        if (!tBuffer)
            return UNZIP_MEMORY_ERROR;
    }

    z_stream strm{};
    if (inflateInit(&strm) != Z_OK)
        return UNZIP_MEMORY_ERROR;
    struct InflateEnd
    {
        z_stream& s;
        ~InflateEnd() { inflateEnd(&s); }
    } end{strm};

    strm.next_in = const_cast<Bytef*>(in);
    std::size_t inputLeft = size;
    std::vector<std::uint8_t> result;
    for (;;)
    {
        const std::size_t feed = std::min(inputLeft, kMaxZlibChunk - strm.avail_in);
        strm.avail_in += static_cast<uInt>(feed);
        inputLeft -= feed;
        strm.next_out = tBuffer.get();
        strm.avail_out = static_cast<uInt>(kUnzipBufferSize);
        const int ret = inflate(&strm, Z_NO_FLUSH);
        switch (ret)
        {
        case Z_NEED_DICT:
        case Z_DATA_ERROR:
            return UNZIP_DATA_ERROR;
        case Z_STREAM_ERROR:
        case Z_BUF_ERROR:
            return UNZIP_BUFFER_ERROR;
        case Z_MEM_ERROR:
            return UNZIP_MEMORY_ERROR;
        case Z_OK:
        case Z_STREAM_END:
            break;
        default:
            return UNZIP_DATA_ERROR;
        }
        const std::size_t have = kUnzipBufferSize - strm.avail_out;
        if (result.size() + have > max_inflated)
            return UNZIP_SIZE_ERROR;
        try
        {
            result.insert(result.end(), tBuffer.get(), tBuffer.get() + have);
        }
        catch (const std::bad_alloc&)
        {
            return UNZIP_MEMORY_ERROR;
        }
        if (ret == Z_STREAM_END)
            break;
    }

    std::size_t remaining = result.size();
    const std::uint8_t* data = strip_deprecated_header(result.data(), remaining);
    MemoryStreamBuf buf(data, remaining);
    std::istream stream(&buf);
    const int count = ZySDSerialize::fromBinary(out, stream, static_cast<std::int64_t>(remaining), kUnzipMaxDepth);
    if (count == ZySDParser::PARSE_ERROR || count == 0)
        return UNZIP_PARSE_ERROR;
    return UNZIP_OK;
}

ZyUZipHelper::EUnzipResult ZyUZipHelper::unzip_zysd(ZySD& out, std::istream& is, std::size_t size,
                                                   std::size_t max_inflated)
{
    std::vector<std::uint8_t> in;
    if (!readUpTo(is, size, in))
        return UNZIP_MEMORY_ERROR;
    return unzip_zysd(out, in.data(), in.size(), max_inflated);
}

std::uint8_t* unzip_zysdNavMesh(bool& valid, std::size_t& outsize, std::istream& is, std::size_t size,
                                std::size_t max_inflated)
{
    if (size == 0)
    {
        ZY_WARNS() << "No data to unzip." << ZY_ENDL;
        return nullptr;
    }
    std::vector<std::uint8_t> in;
    if (!readUpTo(is, size, in))
    {
        ZY_WARNS() << "Memory allocation failure." << ZY_ENDL;
        return nullptr;
    }
    const std::size_t got = in.size();

    z_stream strm{};
    // 15 window bits plus 32: a zlib or a gzip header, whichever the data has.
    if (inflateInit2(&strm, 15 + 32) != Z_OK)
    {
        valid = false;
        return nullptr;
    }
    strm.next_in = in.data();
    std::size_t inputLeft = got;

    struct FreeBlock
    {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, FreeBlock> result;
    std::size_t cur_size = 0;
    unsigned char out[kNavMeshStep];
    int ret = Z_OK;
    do
    {
        const std::size_t feed = std::min(inputLeft, kMaxZlibChunk - strm.avail_in);
        strm.avail_in += static_cast<uInt>(feed);
        inputLeft -= feed;
        strm.next_out = out;
        strm.avail_out = kNavMeshStep;
        ret = inflate(&strm, Z_NO_FLUSH);
        if (ret == Z_MEM_ERROR || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR || ret == Z_NEED_DICT)
            break;
        const std::size_t have = kNavMeshStep - strm.avail_out;
        if (cur_size + have > max_inflated)
        {
            ZY_WARNS() << "NavMesh block inflates beyond " << max_inflated << " bytes." << ZY_ENDL;
            ret = Z_BUF_ERROR;
            break;
        }
        if (have)
        {
            auto* grown = static_cast<std::uint8_t*>(std::realloc(result.get(), cur_size + have));
            if (!grown)
            {
                ZY_WARNS() << "Failed to unzip ZySD NavMesh block: can't reallocate memory, current size: " << cur_size
                           << " bytes; requested " << cur_size + have << " bytes; total syze: ." << size
                           << " bytes." << ZY_ENDL;
                ret = Z_MEM_ERROR;
                break;
            }
            result.release();
            result.reset(grown);
            std::memcpy(result.get() + cur_size, out, have);
            cur_size += have;
        }
        // Input that ends before the stream does makes no further progress.
        if (ret == Z_BUF_ERROR || (ret == Z_OK && have == 0 && strm.avail_in == 0 && inputLeft == 0))
        {
            ret = Z_BUF_ERROR;
            break;
        }
    } while (ret == Z_OK);
    inflateEnd(&strm);

    if (ret != Z_STREAM_END)
    {
        valid = false;
        return nullptr;
    }
    outsize = cur_size;
    valid = true;
    return result.release();
}
