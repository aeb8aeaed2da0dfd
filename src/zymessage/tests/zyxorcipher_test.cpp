// XOR cipher: the running pad, round trips, refusals.
#include "zyxorcipher.h"

#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

typedef std::vector<std::uint8_t> Bytes;

Bytes run(ZyCipher& cipher, const Bytes& in)
{
    Bytes out(in.size(), 0xEE);
    EXPECT_EQ(cipher.encrypt(in.data(), std::uint32_t(in.size()), out.data(), std::uint32_t(out.size())), in.size());
    return out;
}

} // namespace

TEST(ZyXORCipher, CombinesWithTheRepeatingPad)
{
    const Bytes pad1{0x5A};
    ZyXORCipher one(pad1.data(), 1);
    EXPECT_EQ(run(one, {0x00, 0xFF, 0x5A, 0x12}), (Bytes{0x5A, 0xA5, 0x00, 0x48}));

    const Bytes pad3{0x01, 0x02, 0x04};
    ZyXORCipher whole(pad3.data(), 3);
    const Bytes input{0x10, 0x20, 0x30, 0x40, 0x50};
    const Bytes expected{0x11, 0x22, 0x34, 0x41, 0x52};
    EXPECT_EQ(run(whole, input), expected);

    // Split calls continue where the last one stopped.
    ZyXORCipher split(pad3.data(), 3);
    Bytes joined = run(split, {0x10, 0x20});
    const Bytes tail = run(split, {0x30, 0x40, 0x50});
    joined.insert(joined.end(), tail.begin(), tail.end());
    EXPECT_EQ(joined, expected);

    // A new cipher over the same pad undoes it; in place works too.
    ZyXORCipher back(pad3.data(), 3);
    Bytes inPlace = expected;
    EXPECT_EQ(back.decrypt(inPlace.data(), 5, inPlace.data(), 5), 5u);
    EXPECT_EQ(inPlace, input);
}

TEST(ZyXORCipher, OneObjectRestoresOnlyAfterWholePads)
{
    const Bytes pad{0x01, 0x02, 0x04};
    ZyXORCipher cipher(pad.data(), 3);
    const Bytes six{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(run(cipher, run(cipher, six)), six);
    const Bytes four{1, 2, 3, 4};
    EXPECT_NE(run(cipher, run(cipher, four)), four);
}

TEST(ZyXORCipher, RefusesWithoutWriting)
{
    ZyLogCapture log;
    const Bytes pad{0x01, 0x02};
    std::uint8_t src[4] = {1, 2, 3, 4};
    struct Case
    {
        const char* what;
        const std::uint8_t* pad;
        std::uint32_t padLen;
        const std::uint8_t* src;
        std::uint32_t srcLen;
        bool dst;
        std::uint32_t dstLen;
    };
    const Case cases[] = {
        {"no pad", nullptr, 2, src, 4, true, 4},
        {"pad length 0", pad.data(), 0, src, 4, true, 4},
        {"no source", pad.data(), 2, nullptr, 4, true, 4},
        {"empty source", pad.data(), 2, src, 0, true, 4},
        {"no destination", pad.data(), 2, src, 4, false, 4},
        {"empty destination", pad.data(), 2, src, 4, true, 0},
        {"short destination", pad.data(), 2, src, 4, true, 3},
    };
    for (const Case& c : cases)
    {
        ZyXORCipher cipher(c.pad, c.padLen);
        // The guard byte after the destination must survive a short destination.
        std::uint8_t dst[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(cipher.encrypt(c.src, c.srcLen, c.dst ? dst : nullptr, c.dstLen), 0u) << c.what;
        for (std::uint8_t b : dst)
            EXPECT_EQ(b, 0xEE) << c.what;
    }
    EXPECT_EQ(log.count("ZyXORCipher refused 4 bytes for a destination of 3"), 1);

    ZyXORCipher cipher(pad.data(), 2);
    EXPECT_EQ(cipher.requiredEncryptionSpace(0), 0u);
    EXPECT_EQ(cipher.requiredEncryptionSpace(1200), 1200u);
}
