// ZyCRC: the table-driven CRC-32 with the reflected polynomial 0xEDB88320.
#include "zycrc.h"

#include "zyerror.h"
#include "zyfile.h"

#include <array>
#include <sys/stat.h>
#include <cstdio>
#include <vector>

namespace
{
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> CRC_TABLE = makeTable();
} // namespace

void ZyCRC::update(const std::uint8_t* buffer, std::size_t length)
{
    if (!buffer)
        return;
    std::uint32_t value = mCurrent;
    for (std::size_t i = 0; i < length; ++i)
        value = (value >> 8) ^ CRC_TABLE[(value ^ buffer[i]) & 0xFF];
    mCurrent = value;
}

void ZyCRC::update(const std::string& filename)
{
    if (filename.empty())
    {
        ZY_ERRS() << "No filename specified" << ZY_ENDL;
        return;
    }
    ZyUniqueFile file(filename, "rb");
    if (!file)
        return;
    // Only a regular file has a size worth reading: a directory opens on this platform and
    // seeks to an absurd end, which would ask for an impossible buffer.
    struct stat status;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return;
    if (std::fseek(file, 0, SEEK_END) != 0)
        return;
    const long size = std::ftell(file);
    if (size < 1 || std::fseek(file, 0, SEEK_SET) != 0)
        return;
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    const std::size_t got = std::fread(data.data(), 1, data.size(), file);
    if (got != data.size())
        ZY_WARNS() << "Short read on " << filename << ZY_ENDL;
    update(data.data(), got);
}
