// Tests of compressed structured data: the zlib block round trip, each failure code, the
// inflation cap, the nesting limit, and the raw navigation-mesh inflation of zlib and gzip.
#include "zyuziphelper.h"

#include "zyerror.h"
#include "zysd_forms_test_util.h"
#include "zysdserialize.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <sstream>
#include <string>

using zysd_forms_test::describe;
using zysd_forms_test::same;

namespace
{
std::string deflateRaw(const std::string& data, int windowBits = 15)
{
    z_stream strm{};
    EXPECT_EQ(deflateInit2(&strm, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&strm, data.size()) + 32, '\0');
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    strm.avail_in = static_cast<uInt>(data.size());
    strm.next_out = reinterpret_cast<Bytef*>(out.data());
    strm.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&strm, Z_FINISH), Z_STREAM_END);
    out.resize(strm.total_out);
    deflateEnd(&strm);
    return out;
}

ZyUZipHelper::EUnzipResult unzip(const std::string& block, ZySD& out,
                                 std::size_t cap = ZyUZipHelper::DEFAULT_MAX_INFLATED)
{
    return ZyUZipHelper::unzip_zysd(out, reinterpret_cast<const std::uint8_t*>(block.data()), block.size(), cap);
}

std::string binaryOf(const ZySD& value)
{
    std::ostringstream out;
    (void)ZySDSerialize::toBinary(value, out);
    return out.str();
}

ZySD nested(int arrays)
{
    ZySD value = 1;
    for (int i = 0; i < arrays; ++i)
    {
        ZySD outer = ZySD::emptyArray();
        outer.append(value);
        value = outer;
    }
    return value;
}
} // namespace

TEST(ZipZysd, IntegerBlockIsAZlibStreamOfTheBinaryForm)
{
    const std::string block = zip_zysd(ZySD(1));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(static_cast<unsigned char>(block[0]), 0x78);
    std::string inflated(16, '\0');
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(block.data()), block.size()),
              Z_OK);
    EXPECT_EQ(inflated.substr(0, size), std::string("i\0\0\0\1", 5));
}

TEST(ZipZysd, RoundTripsLargeAndSmallValues)
{
    ZySD big = ZySD::emptyArray();
    for (int i = 0; i < 40000; ++i)
        big.append(ZySD::emptyMap().with("n", i).with("s", std::string(i % 50, 'a' + i % 26)));
    for (const ZySD& value : {ZySD(1), ZySD("text"), big})
    {
        ZySD back;
        EXPECT_EQ(unzip(zip_zysd(value), back), ZyUZipHelper::UNZIP_OK);
        EXPECT_TRUE(same(back, value)) << describe(back).substr(0, 200);
    }
}

TEST(UnzipZysd, EachFailureHasItsCode)
{
    const std::string good = zip_zysd(ZySD::emptyMap().with("key", std::string(2000, 'v')));
    std::string random(200, '\0');
    for (std::size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>(i * 37 + 11);
    struct Case
    {
        const char* name;
        std::string block;
        ZyUZipHelper::EUnzipResult expected;
    };
    const Case cases[] = {
        {"whole", good, ZyUZipHelper::UNZIP_OK},
        {"truncated", good.substr(0, good.size() / 2), ZyUZipHelper::UNZIP_BUFFER_ERROR},
        {"random bytes", random, ZyUZipHelper::UNZIP_DATA_ERROR},
        {"not a value", deflateRaw("hello"), ZyUZipHelper::UNZIP_PARSE_ERROR},
        {"nothing inside", deflateRaw(""), ZyUZipHelper::UNZIP_PARSE_ERROR},
        {"old header", deflateRaw("<? ZySD/Binary ?>\n" + binaryOf(ZySD(5))), ZyUZipHelper::UNZIP_OK},
        {"gzip is not accepted here", deflateRaw(binaryOf(ZySD(5)), 31), ZyUZipHelper::UNZIP_DATA_ERROR},
        {"95 nested arrays", zip_zysd(nested(95)), ZyUZipHelper::UNZIP_OK},
        {"96 nested arrays", zip_zysd(nested(96)), ZyUZipHelper::UNZIP_PARSE_ERROR},
        // The inflated bytes bound the parse: a declared length beyond them fails.
        {"length beyond data", deflateRaw(std::string("s\0\0\1\0abc", 8)), ZyUZipHelper::UNZIP_PARSE_ERROR},
    };
    for (const Case& c : cases)
    {
        ZySD out;
        EXPECT_EQ(unzip(c.block, out), c.expected) << c.name;
    }
    ZySD out;
    EXPECT_EQ(unzip(deflateRaw("<? ZySD/Binary ?>\n" + binaryOf(ZySD(5))), out), ZyUZipHelper::UNZIP_OK);
    EXPECT_EQ(out.asInteger(), 5);
}

TEST(UnzipZysd, InflationStopsAtTheCap)
{
    // A few kilobytes that inflate to 8 MiB of zero bytes inside one binary blob.
    const std::string blob = std::string("b\0\x80\0\0", 5) + std::string(8u << 20, '\0');
    const std::string bomb = deflateRaw(blob);
    ASSERT_LT(bomb.size(), 20000u);
    ZySD out;
    EXPECT_EQ(unzip(bomb, out, 1u << 20), ZyUZipHelper::UNZIP_SIZE_ERROR);
    EXPECT_EQ(unzip(bomb, out, 9u << 20), ZyUZipHelper::UNZIP_OK);
    EXPECT_EQ(out.asBinary().size(), 8u << 20);
}

TEST(UnzipZysd, FromStreamReadsTheGivenSize)
{
    const std::string block = zip_zysd(ZySD("streamed"));
    std::istringstream in(block + "trailing bytes");
    ZySD out;
    EXPECT_EQ(ZyUZipHelper::unzip_zysd(out, in, block.size()), ZyUZipHelper::UNZIP_OK);
    EXPECT_EQ(out.asString(), "streamed");
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "trailing");

    // A size far beyond what the stream holds reads what there is.
    for (std::size_t size : {block.size(), std::size_t(1) << 40})
    {
        std::istringstream shortIn(block.substr(0, 4));
        EXPECT_EQ(ZyUZipHelper::unzip_zysd(out, shortIn, size), ZyUZipHelper::UNZIP_BUFFER_ERROR) << size;
    }
}

TEST(StripDeprecatedHeader, OnlyAWholeHeaderLineIsStripped)
{
    struct Case
    {
        std::string data;
        std::size_t skipped;
    };
    const Case cases[] = {
        {"<? ZySD/Binary ?>\ni", 18}, {"<? ZySD/Binary ?>\n", 18}, {"<? ZySD/Binary ?>", 0}, {"<? ZySD/XML ?>\n<zysd>", 0}, {"", 0},
    };
    for (const Case& c : cases)
    {
        std::size_t size = c.data.size();
        std::size_t header = 99;
        const auto* in = reinterpret_cast<const std::uint8_t*>(c.data.data());
        EXPECT_EQ(strip_deprecated_header(in, size, &header), in + c.skipped) << c.data;
        EXPECT_EQ(size, c.data.size() - c.skipped);
        EXPECT_EQ(header, c.skipped ? 18u : 99u);
    }
}

TEST(UnzipNavMesh, InflatesZlibAndGzipAlike)
{
    std::string data(100000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>((i * i) >> 3);
    for (int windowBits : {15, 31})
    {
        const std::string block = deflateRaw(data, windowBits);
        std::istringstream in(block);
        bool valid = false;
        std::size_t size = 0;
        std::uint8_t* out = unzip_zysdNavMesh(valid, size, in, block.size());
        ASSERT_NE(out, nullptr) << windowBits;
        EXPECT_TRUE(valid);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size), data);
        std::free(out);
    }
}

TEST(UnzipNavMesh, FailuresReturnNothing)
{
    ZyError::resetConfiguration();
    std::vector<std::string> lines;
    ZyError::addGenericRecorder([&](ZyError::ELevel, const std::string& line) { lines.push_back(line); });

    const std::string block = deflateRaw(std::string(50000, 'z'));
    struct Case
    {
        const char* name;
        std::string input;
        std::size_t cap;
    };
    const Case cases[] = {
        {"truncated", block.substr(0, block.size() - 10), ZyUZipHelper::DEFAULT_MAX_INFLATED},
        {"corrupt", std::string(64, '\x55'), ZyUZipHelper::DEFAULT_MAX_INFLATED},
        {"over the cap", block, 40000},
    };
    // A declared size beyond the stream is not taken at its word.
    {
        std::istringstream in(block.substr(0, 20));
        bool valid = true;
        std::size_t size = 0;
        EXPECT_EQ(unzip_zysdNavMesh(valid, size, in, std::size_t(1) << 40), nullptr);
        EXPECT_FALSE(valid);
    }
    for (const Case& c : cases)
    {
        std::istringstream in(c.input);
        bool valid = true;
        std::size_t size = 7;
        EXPECT_EQ(unzip_zysdNavMesh(valid, size, in, c.input.size(), c.cap), nullptr) << c.name;
        EXPECT_FALSE(valid) << c.name;
    }

    std::istringstream empty("");
    bool valid = true;
    std::size_t size = 0;
    EXPECT_EQ(unzip_zysdNavMesh(valid, size, empty, 0), nullptr);
    EXPECT_TRUE(valid) << "a size of 0 leaves the flag as the caller set it";
    bool sawNoData = false;
    for (const auto& line : lines)
        sawNoData |= line.find("No data to unzip.") != std::string::npos;
    EXPECT_TRUE(sawNoData);
    ZyError::resetConfiguration();
}
