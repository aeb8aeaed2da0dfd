// Data packers: binary layout and its length checks, counting mode, fixed-point reads, the text
// layout with and without names, and refusals of lengths that do not fit.
#include "zydatapacker.h"

#include "zycolor4.h"
#include "zycolor4u.h"
#include "zylogcapture.h"
#include "zyuuid.h"
#include "zyvector2.h"
#include "zyvector3.h"
#include "zyvector4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

typedef std::vector<std::uint8_t> Bytes;

// One value of every type, packed then unpacked and compared.
struct AllValues
{
    std::uint8_t u8 = 200;
    std::uint16_t u16 = 65000;
    std::int16_t s16 = -1234;
    std::uint32_t u32 = 4000000000u;
    std::int32_t s32 = -7;
    float f32 = 1.5f;
    ZyColor4 color{0.25f, 0.5f, 0.75f, 1.f};
    ZyColor4U color4u{1, 2, 3, 250};
    ZyVector2 v2{1.f, -2.f};
    ZyVector3 v3{1.f, 2.f, 3.5f};
    ZyVector4 v4{-1.f, 0.5f, 2.f, 8.f};
    ZyUUID id;
    std::string text = "two words";
    Bytes blob{0x01, 0xAB, 0xFF};
    Bytes fixed{0x10, 0x20};

    AllValues() { EXPECT_TRUE(id.set("0123abcd-4567-89ab-cdef-0123456789ab")); }

    void pack(ZyDataPacker& p) const
    {
        EXPECT_TRUE(p.packU8(u8, "u8"));
        EXPECT_TRUE(p.packU16(u16, "u16"));
        EXPECT_TRUE(p.packS16(s16, "s16"));
        EXPECT_TRUE(p.packU32(u32, "u32"));
        EXPECT_TRUE(p.packS32(s32, "s32"));
        EXPECT_TRUE(p.packF32(f32, "f32"));
        EXPECT_TRUE(p.packColor4(color, "color"));
        EXPECT_TRUE(p.packColor4U(color4u, "color4u"));
        EXPECT_TRUE(p.packVector2(v2, "v2"));
        EXPECT_TRUE(p.packVector3(v3, "v3"));
        EXPECT_TRUE(p.packVector4(v4, "v4"));
        EXPECT_TRUE(p.packUUID(id, "id"));
        EXPECT_TRUE(p.packString(text, "text"));
        EXPECT_TRUE(p.packBinaryData(blob.data(), std::int32_t(blob.size()), "blob"));
        EXPECT_TRUE(p.packBinaryDataFixed(fixed.data(), std::int32_t(fixed.size()), "fixed"));
    }

    void unpackAndCompare(ZyDataPacker& p) const
    {
        AllValues got;
        got.id = ZyUUID();
        got.text.clear();
        EXPECT_TRUE(p.unpackU8(got.u8, "u8"));
        EXPECT_TRUE(p.unpackU16(got.u16, "u16"));
        EXPECT_TRUE(p.unpackS16(got.s16, "s16"));
        EXPECT_TRUE(p.unpackU32(got.u32, "u32"));
        EXPECT_TRUE(p.unpackS32(got.s32, "s32"));
        EXPECT_TRUE(p.unpackF32(got.f32, "f32"));
        EXPECT_TRUE(p.unpackColor4(got.color, "color"));
        EXPECT_TRUE(p.unpackColor4U(got.color4u, "color4u"));
        EXPECT_TRUE(p.unpackVector2(got.v2, "v2"));
        EXPECT_TRUE(p.unpackVector3(got.v3, "v3"));
        EXPECT_TRUE(p.unpackVector4(got.v4, "v4"));
        EXPECT_TRUE(p.unpackUUID(got.id, "id"));
        EXPECT_TRUE(p.unpackString(got.text, "text"));
        Bytes blobOut(8, 0);
        std::int32_t size = std::int32_t(blobOut.size());
        EXPECT_TRUE(p.unpackBinaryData(blobOut.data(), size, "blob"));
        Bytes fixedOut(2, 0);
        EXPECT_TRUE(p.unpackBinaryDataFixed(fixedOut.data(), 2, "fixed"));

        EXPECT_EQ(got.u8, u8);
        EXPECT_EQ(got.u16, u16);
        EXPECT_EQ(got.s16, s16);
        EXPECT_EQ(got.u32, u32);
        EXPECT_EQ(got.s32, s32);
        EXPECT_EQ(got.f32, f32);
        EXPECT_TRUE(got.color == color);
        EXPECT_TRUE(got.color4u == color4u);
        EXPECT_TRUE(got.v2 == v2);
        EXPECT_TRUE(got.v3 == v3);
        EXPECT_TRUE(got.v4 == v4);
        EXPECT_EQ(got.id, id);
        EXPECT_EQ(got.text, text);
        ASSERT_EQ(size, 3);
        blobOut.resize(3);
        EXPECT_EQ(blobOut, blob);
        EXPECT_EQ(fixedOut, fixed);
    }
};

} // namespace

TEST(ZyDataPackerBinary, LayoutIsLittleEndianWithoutPadding)
{
    Bytes buffer(9, 0xEE);
    ZyDataPackerBinaryBuffer packer(buffer.data(), 9);
    EXPECT_TRUE(packer.packU8(0x12, "a"));
    EXPECT_TRUE(packer.packU32(0x01020304, "b"));
    EXPECT_TRUE(packer.packString("abc", "c"));
    EXPECT_EQ(buffer, (Bytes{0x12, 0x04, 0x03, 0x02, 0x01, 'a', 'b', 'c', 0}));
    EXPECT_EQ(packer.getPackedSize(), 9);
    EXPECT_FALSE(packer.hasNext());

    Bytes more(24, 0);
    ZyDataPackerBinaryBuffer typed(more.data(), 24);
    EXPECT_TRUE(typed.packS16(-2, "s16"));
    EXPECT_TRUE(typed.packF32(1.0f, "f32"));
    EXPECT_TRUE(typed.packBinaryData(Bytes{7, 8}.data(), 2, "bin"));
    EXPECT_EQ(Bytes(more.begin(), more.begin() + 12), (Bytes{0xFE, 0xFF, 0x00, 0x00, 0x80, 0x3F, 2, 0, 0, 0, 7, 8}));
}

TEST(ZyDataPackerBinary, EveryTypeRoundTripsAndCountingMeasuresTheSame)
{
    const AllValues values;
    ZyDataPackerBinaryBuffer counter;
    values.pack(counter);
    const std::int32_t needed = counter.getPackedSize();
    EXPECT_EQ(needed, 1 + 2 + 2 + 4 + 4 + 4 + 16 + 4 + 8 + 12 + 16 + 16 + 10 + (4 + 3) + 2);

    Bytes buffer(std::size_t(needed), 0);
    ZyDataPackerBinaryBuffer packer(buffer.data(), needed);
    values.pack(packer);
    EXPECT_EQ(packer.getPackedSize(), needed);
    EXPECT_FALSE(packer.hasNext());
    packer.reset();
    EXPECT_TRUE(packer.hasNext());
    values.unpackAndCompare(packer);
}

TEST(ZyDataPackerBinary, OverrunsFailWithoutMovingTheCursor)
{
    ZyLogCapture log;
    Bytes three(3, 0);
    ZyDataPackerBinaryBuffer packer(three.data(), 3);
    EXPECT_FALSE(packer.packU32(1, "big"));
    EXPECT_EQ(packer.getPackedSize(), 0);
    EXPECT_TRUE(log.contains("Buffer overflow in BinaryBuffer length verify, field name big!"));
    EXPECT_TRUE(log.contains("Current pos: 0 Buffer size: 3 Data size: 4"));
    EXPECT_TRUE(packer.packS16(1, "s16"));
    EXPECT_TRUE(packer.packU8(1, "u8"));
    EXPECT_EQ(packer.getPackedSize(), 3);

    // The one exception: a failed S16 still moves the cursor.
    Bytes one(1, 0xEE);
    ZyDataPackerBinaryBuffer small(one.data(), 1);
    EXPECT_FALSE(small.packS16(-1, "s16"));
    EXPECT_EQ(small.getPackedSize(), 2);
    EXPECT_EQ(one[0], 0xEE);
}

TEST(ZyDataPackerBinary, StringsStopAtTheirZeroAndNeedOne)
{
    const std::string withZero("ab\0cd", 5);
    Bytes buffer(8, 0xEE);
    ZyDataPackerBinaryBuffer packer(buffer.data(), 8);
    EXPECT_TRUE(packer.packString(withZero, "s"));
    EXPECT_EQ(packer.getPackedSize(), 3);
    packer.reset();
    std::string out;
    EXPECT_TRUE(packer.unpackString(out, "s"));
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(packer.getPackedSize(), 3);

    ZyLogCapture log;
    Bytes noZero{'x', 'y', 'z'};
    ZyDataPackerBinaryBuffer reader(noZero.data(), 3);
    EXPECT_FALSE(reader.unpackString(out, "s"));
    EXPECT_EQ(reader.getPackedSize(), 0);
    EXPECT_TRUE(log.contains("Buffer overflow in BinaryBuffer length verify, field name s!"));
}

TEST(ZyDataPackerBinary, StoredLengthsFromTheDataAreChecked)
{
    struct Case
    {
        const char* what;
        Bytes data;
        std::int32_t capacity;
        bool ok;
        std::int32_t sizeAfter;
        std::int64_t cursorAfter;
        const char* warning;
    };
    const Case cases[] = {
        {"fits", {3, 0, 0, 0, 1, 2, 3}, 3, true, 3, 7, nullptr},
        {"empty", {0, 0, 0, 0}, 0, true, 0, 4, nullptr},
        {"negative length", {0xFF, 0xFF, 0xFF, 0xFF, 1}, 8, false, -1, 0,
         "ZyDataPackerBinaryBuffer::unpackBinaryData unpacked invalid size, aborting!"},
        {"longer than the data", {9, 0, 0, 0, 1, 2}, 16, false, 9, 4,
         "ZyDataPackerBinaryBuffer::unpackBinaryData would unpack invalid data, aborting!"},
        {"no room for the length", {1, 0}, 16, false, 16, 0,
         "ZyDataPackerBinaryBuffer::unpackBinaryData would unpack invalid data, aborting!"},
        {"longer than the destination", {5, 0, 0, 0, 1, 2, 3, 4, 5}, 4, false, 5, 4, "exceeds the destination's 4 bytes"},
        {"huge length", {0xFF, 0xFF, 0xFF, 0x7F, 1}, 16, false, 0x7FFFFFFF, 4,
         "ZyDataPackerBinaryBuffer::unpackBinaryData would unpack invalid data, aborting!"},
    };
    for (const Case& c : cases)
    {
        ZyLogCapture log;
        Bytes data = c.data;
        ZyDataPackerBinaryBuffer packer(data.data(), std::int32_t(data.size()));
        // A guard byte after the caller's capacity must never be written.
        Bytes dest(std::size_t(c.capacity) + 1, 0xEE);
        std::int32_t size = c.capacity;
        EXPECT_EQ(packer.unpackBinaryData(dest.data(), size, "field"), c.ok) << c.what;
        EXPECT_EQ(size, c.sizeAfter) << c.what;
        EXPECT_EQ(packer.getPackedSize(), c.cursorAfter) << c.what;
        EXPECT_EQ(dest.back(), 0xEE) << c.what;
        if (!c.ok)
        {
            for (std::uint8_t b : dest)
                EXPECT_EQ(b, 0xEE) << c.what;
        }
        if (c.warning)
        {
            EXPECT_TRUE(log.contains(c.warning)) << c.what;
        }
    }
}

TEST(ZyDataPackerBinary, PackRefusesNegativeLengths)
{
    ZyLogCapture log;
    Bytes buffer(16, 0xEE);
    ZyDataPackerBinaryBuffer packer(buffer.data(), 16);
    const std::uint8_t src[2] = {1, 2};
    EXPECT_FALSE(packer.packBinaryData(src, -2, "neg"));
    EXPECT_FALSE(packer.packBinaryDataFixed(src, -2, "neg"));
    EXPECT_FALSE(packer.packBinaryData(nullptr, 2, "none"));
    EXPECT_EQ(packer.getPackedSize(), 0);
    EXPECT_EQ(buffer, Bytes(16, 0xEE));
}

TEST(ZyDataPackerBinary, CountingPackerReadsNothing)
{
    ZyLogCapture log;
    ZyDataPackerBinaryBuffer counter;
    std::uint32_t u = 5;
    EXPECT_FALSE(counter.unpackU32(u, "u"));
    std::string s;
    EXPECT_FALSE(counter.unpackString(s, "s"));
    std::uint8_t b[4];
    std::int32_t size = 4;
    EXPECT_FALSE(counter.unpackBinaryData(b, size, "b"));
    EXPECT_EQ(u, 5u);
}

TEST(ZyDataPackerBinary, FixedPointReads)
{
    struct Case
    {
        Bytes data;
        bool isSigned;
        std::uint32_t intBits, fracBits;
        float expected;
        std::int32_t bytesRead;
    };
    const Case cases[] = {
        {{0x00, 0x80}, true, 8, 7, 0.0f, 2},
        {{0x00, 0x00}, true, 8, 7, -256.0f, 2},
        {{0xFF, 0xFF}, true, 8, 7, 255.9921875f, 2},
        {{0x80, 0x01}, false, 8, 8, 1.5f, 2},
        {{0x30}, false, 3, 5, 1.5f, 1},
        {{0x00, 0x00, 0x10, 0x00}, false, 20, 11, 512.0f, 4},
    };
    for (const Case& c : cases)
    {
        Bytes data = c.data;
        ZyDataPackerBinaryBuffer packer(data.data(), std::int32_t(data.size()));
        float value = -1.f;
        EXPECT_TRUE(packer.unpackFixed(value, "fixed", c.isSigned, c.intBits, c.fracBits));
        EXPECT_EQ(value, c.expected) << c.intBits << "." << c.fracBits;
        EXPECT_EQ(packer.getPackedSize(), c.bytesRead);
    }
    Bytes empty(1, 0);
    ZyDataPackerBinaryBuffer shortPacker(empty.data(), 1);
    float value = 0.f;
    ZyLogCapture log;
    EXPECT_FALSE(shortPacker.unpackFixed(value, "fixed", true, 8, 7));
}

TEST(ZyDataPackerBinaryDeathTest, ContractBreaksEndTheProgram)
{
    Bytes four(4, 0);
    ZyDataPackerBinaryBuffer packer(four.data(), 4);
    float value = 0.f;
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            (void)packer.unpackFixed(value, "wide", false, 20, 12);
        },
        "Bad bit count: 32");

    Bytes two(2, 0);
    ZyDataPackerBinaryBuffer smaller(two.data(), 2);
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            smaller = packer;
        },
        "Trying to do an assignment with not enough room in the target.");

    Bytes text(8, 0);
    ZyDataPackerAsciiBuffer ascii(reinterpret_cast<char*>(text.data()), 8);
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ascii.dumpBufferToLog();
        },
        "dumpBufferToLog not implemented for this type!");
}

TEST(ZyDataPackerBinary, AssignmentCopiesTheOtherBuffer)
{
    Bytes small{1, 2, 3};
    Bytes big(5, 0);
    ZyDataPackerBinaryBuffer from(small.data(), 3);
    ZyDataPackerBinaryBuffer to(big.data(), 5);
    EXPECT_TRUE(to.packU8(9, "x"));
    to = from;
    EXPECT_EQ(big, (Bytes{1, 2, 3, 0, 0}));
    EXPECT_EQ(to.getPackedSize(), 1);
    EXPECT_EQ(to.getBufferSize(), 5);
}

TEST(ZyDataPackerBinary, AdoptAndReleaseOwnTheBuffer)
{
    ZyDataPackerBinaryBuffer packer;
    packer.adoptBuffer(new std::uint8_t[4], 4);
    EXPECT_TRUE(packer.packU32(7, "x"));
    EXPECT_FALSE(packer.packU8(7, "y"));
    packer.adoptBuffer(new std::uint8_t[2], 2); // frees the first
    EXPECT_EQ(packer.getPackedSize(), 0);
    packer.releaseBuffer();
    EXPECT_EQ(packer.getBufferSize(), 0);
    EXPECT_TRUE(packer.packU32(7, "counted"));
    EXPECT_EQ(packer.getPackedSize(), 4);
}

TEST(ZyDataPackerBinary, DumpWritesSixteenBytesALine)
{
    ZyLogCapture log;
    Bytes data(20);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i);
    ZyDataPackerBinaryBuffer packer(data.data(), 20);
    packer.dumpBufferToLog();
    EXPECT_TRUE(log.contains("Binary Buffer Dump, size: 20"));
    EXPECT_TRUE(log.contains("Offset:0 Data:00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f "));
    EXPECT_TRUE(log.contains("Offset:10 Data:10 11 12 13 "));
}

// ---------------------------------------------------------------------------------------------
namespace {

std::string packText(const std::function<bool(ZyDataPacker&)>& pack, bool names, std::int32_t size = 256,
                     bool* result = nullptr)
{
    std::vector<char> buffer(std::size_t(size), '#');
    ZyDataPackerAsciiBuffer packer(buffer.data(), size);
    packer.setIncludeNames(names);
    const bool ok = pack(packer);
    if (result)
        *result = ok;
    return std::string(buffer.data(), std::strlen(buffer.data()));
}

} // namespace

TEST(ZyDataPackerAscii, LinesAreFormattedPerType)
{
    struct Case
    {
        const char* what;
        std::function<bool(ZyDataPacker&)> pack;
        bool names;
        std::string expected;
    };
    const std::uint8_t blob[3] = {0x01, 0xAB, 0xFF};
    const Case cases[] = {
        {"f32", [](ZyDataPacker& p) { return p.packF32(1.5f, "f"); }, false, "1.500000\n"},
        {"u8", [](ZyDataPacker& p) { return p.packU8(200, "u"); }, false, "200\n"},
        {"u16", [](ZyDataPacker& p) { return p.packU16(65535, "u"); }, false, "65535\n"},
        {"u32", [](ZyDataPacker& p) { return p.packU32(4000000000u, "u"); }, false, "4000000000\n"},
        {"color4u", [](ZyDataPacker& p) { return p.packColor4U(ZyColor4U(1, 2, 3, 255), "c"); }, false,
         "1 2 3 255\n"},
        {"vector2", [](ZyDataPacker& p) { return p.packVector2(ZyVector2(1.f, -2.f), "v"); }, false,
         "1.000000 -2.000000\n"},
        {"named s32", [](ZyDataPacker& p) { return p.packS32(-7, "count"); }, true, "count\t-7\n"},
        {"empty string", [](ZyDataPacker& p) { return p.packString("", "s"); }, false, "\n"},
        {"binary", [&](ZyDataPacker& p) { return p.packBinaryData(blob, 3, "b"); }, false, "0000000003 01 ab ff \n"},
        {"empty binary", [&](ZyDataPacker& p) { return p.packBinaryData(blob, 0, "b"); }, false, "0000000000 \n"},
        {"fixed binary", [&](ZyDataPacker& p) { return p.packBinaryDataFixed(blob, 2, "b"); }, false, "01 ab \n"},
        {"uuid", [](ZyDataPacker& p) { return p.packUUID(ZyUUID(), "id"); }, false,
         "00000000-0000-0000-0000-000000000000\n"},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        EXPECT_EQ(packText(c.pack, c.names, 256, &ok), c.expected) << c.what;
        EXPECT_TRUE(ok) << c.what;
    }
}

TEST(ZyDataPackerAscii, EveryTypeRoundTripsWithAndWithoutNames)
{
    const AllValues values;
    for (const bool names : {false, true})
    {
        std::vector<char> buffer(2048, 0);
        ZyDataPackerAsciiBuffer packer(buffer.data(), 2048);
        packer.setIncludeNames(names);
        values.pack(packer);
        packer.reset();
        values.unpackAndCompare(packer);
    }
}

TEST(ZyDataPackerAscii, NameMismatchIsRefusedAndTheLineConsumed)
{
    ZyLogCapture log;
    char buffer[64] = "count\t-7\nother\t5\n";
    ZyDataPackerAsciiBuffer packer(buffer, sizeof(buffer));
    packer.setIncludeNames(true);
    std::int32_t value = 0;
    EXPECT_FALSE(packer.unpackS32(value, "total"));
    EXPECT_TRUE(log.contains("Data packer expecting keyword of type total, got count instead!"));
    EXPECT_TRUE(packer.unpackS32(value, "other"));
    EXPECT_EQ(value, 5);
}

TEST(ZyDataPackerAscii, CutLinesStayTerminated)
{
    ZyLogCapture log;
    bool ok = false;
    EXPECT_EQ(packText([](ZyDataPacker& p) { return p.packString("abcdefghijkl", "s"); }, false, 10, &ok),
              "abcdefgh");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.contains("ZyDataPackerAsciiBuffer::packString: string truncated: abcdefghijkl"));

    EXPECT_EQ(packText([](ZyDataPacker& p) { return p.packF32(123.5f, "f"); }, false, 6, &ok), "123.");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(log.contains("ZyDataPackerAsciiBuffer::packF32: val truncated: "));

    packText([](ZyDataPacker& p) { return p.packUUID(ZyUUID(), "id"); }, false, 20, &ok);
    EXPECT_FALSE(ok) << "a cut identifier is a failure";

    // Later packs after a cut are cut too; the text stays zero-terminated inside the buffer.
    std::vector<char> buffer(8, '#');
    ZyDataPackerAsciiBuffer packer(buffer.data(), 8);
    EXPECT_TRUE(packer.packU32(123456789, "a"));
    EXPECT_TRUE(packer.packU8(1, "b"));
    EXPECT_EQ(std::string(buffer.data()), "123456");
    EXPECT_FALSE(packer.hasNext());
}

TEST(ZyDataPackerAscii, BinaryLinesThatDoNotFitAreRefused)
{
    struct Case
    {
        const char* what;
        const char* text;
        std::int32_t capacity;
        bool ok;
        std::int32_t size;
    };
    const Case cases[] = {
        {"fits", "0000000002 0a 0b \n", 2, true, 2},
        {"longer than the destination", "0000000003 0a 0b 0c \n", 2, false, 3},
        {"fewer bytes than stated", "0000000004 0a 0b \n", 8, false, 4},
        {"negative length", "-000000001 \n", 8, false, -1},
        {"no length", "zz\n", 8, false, 8},
    };
    for (const Case& c : cases)
    {
        ZyLogCapture log;
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        ZyDataPackerAsciiBuffer packer(buffer.data(), std::int32_t(buffer.size()));
        Bytes dest(std::size_t(c.capacity) + 1, 0xEE);
        std::int32_t size = c.capacity;
        EXPECT_EQ(packer.unpackBinaryData(dest.data(), size, "b"), c.ok) << c.what;
        EXPECT_EQ(size, c.size) << c.what;
        EXPECT_EQ(dest.back(), 0xEE) << c.what;
    }
    // Fixed data reads no more than its line holds.
    char line[] = "01 02\n";
    ZyDataPackerAsciiBuffer fixed(line, sizeof(line));
    Bytes dest(3, 0xEE);
    ZyLogCapture log;
    EXPECT_FALSE(fixed.unpackBinaryDataFixed(dest.data(), 3, "f"));
}

TEST(ZyDataPackerAscii, ReadingStopsAtTheBufferEvenWithoutATerminator)
{
    // A file's text that lacks both the newline and the zero: the reader must stay inside.
    std::vector<char> buffer{'4', '2'};
    ZyDataPackerAsciiBuffer packer(buffer.data(), 2);
    std::int32_t value = 0;
    EXPECT_TRUE(packer.unpackS32(value, "n"));
    EXPECT_EQ(value, 42);
    EXPECT_FALSE(packer.hasNext());
    EXPECT_TRUE(packer.unpackS32(value, "n")); // an empty line: nothing parsed, nothing read beyond
}
