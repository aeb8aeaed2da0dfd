// Compressed structured data: a value's binary form deflated as one zlib stream, and its
// inflation back into a value; plus the raw inflation of navigation-mesh blocks.
#pragma once

#include "zysd.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class ZyUZipHelper
{
public:
    enum EUnzipResult
    {
        UNZIP_OK = 0,
        UNZIP_MEMORY_ERROR = 1,
        UNZIP_DATA_ERROR = 3,
        UNZIP_PARSE_ERROR = 4,
        UNZIP_BUFFER_ERROR = 5,
        /// The data inflates beyond the size allowed.
        UNZIP_SIZE_ERROR = 6,
    };

    /// The inflated size that unzip_zysd accepts unless told otherwise.
    static constexpr std::size_t DEFAULT_MAX_INFLATED = 64u << 20;

    /// Inflates `size` bytes and parses the binary form into `out`.
    static EUnzipResult unzip_zysd(ZySD& out, const std::uint8_t* in, std::size_t size,
                                   std::size_t max_inflated = DEFAULT_MAX_INFLATED);
    /// Reads `size` bytes from the stream first.
    static EUnzipResult unzip_zysd(ZySD& out, std::istream& is, std::size_t size,
                                   std::size_t max_inflated = DEFAULT_MAX_INFLATED);
};

/// The value's binary form as one zlib stream at level 9; empty on failure.
std::string zip_zysd(const ZySD& data);

/// The data after a leading "<? ZySD/Binary ?>\n" line, with `size` reduced and `header_size`
/// set to 18; otherwise `in` unchanged.
const std::uint8_t* strip_deprecated_header(const std::uint8_t* in, std::size_t& size,
                                            std::size_t* header_size = nullptr);

/// Inflates `size` bytes of a zlib or gzip stream read from `is`. Returns a block the caller
/// releases with free(), its length in `outsize` and `valid` true; null and `valid` false on
/// failure (a size of 0 returns null and leaves `valid` alone).
std::uint8_t* unzip_zysdNavMesh(bool& valid, std::size_t& outsize, std::istream& is, std::size_t size,
                                std::size_t max_inflated = ZyUZipHelper::DEFAULT_MAX_INFLATED);
