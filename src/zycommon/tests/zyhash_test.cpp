#include "qxxxh.h"
#include "zybase64.h"
#include "zycrc.h"
#include "zyerror.h"
#include "zymd5.h"
#include "zylogcapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{
const std::uint8_t* bytes(const std::string& s)
{
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

std::string md5Hex(ZyMD5& md5)
{
    char hex[33];
    md5.hex_digest(hex);
    return hex;
}

std::string tempPath(const std::string& name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

using HashLogTest = ZyLogTest;
} // namespace

TEST(CRCTest, StandardCheckValueInOnePieceOrMany)
{
    EXPECT_EQ(ZyCRC().getCRC(), 0u);
    const std::string digits = "123456789";
    ZyCRC whole;
    whole.update(bytes(digits), digits.size());
    EXPECT_EQ(whole.getCRC(), 0xCBF43926u);
    EXPECT_EQ(whole.getCRC(), 0xCBF43926u) << "reading the value leaves the accumulator as it was";

    ZyCRC parts;
    parts.update(bytes(digits), 2);
    parts.update(bytes(digits) + 2, 0);
    parts.update(bytes(digits) + 2, 7);
    EXPECT_EQ(parts.getCRC(), 0xCBF43926u);

    ZyCRC zeros;
    const std::uint8_t four[4] = {};
    zeros.update(four, 4);
    EXPECT_EQ(zeros.getCRC(), 0x2144DF1Cu);
}

TEST_F(HashLogTest, CRCOfFiles)
{
    const std::string digitsFile = tempPath("digits.bin");
    const std::string emptyFile = tempPath("empty.bin");
    std::ofstream(digitsFile, std::ios::binary) << "123456789";
    std::ofstream(emptyFile, std::ios::binary).flush();

    struct Case
    {
        std::string file;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {digitsFile, 0xCBF43926u},
        {emptyFile, 0u},
        {tempPath("missing.bin"), 0u},
        {tempPath(""), 0u}, // a directory opens for reading but has no contents to fold in
    };
    for (const Case& c : cases)
    {
        ZyCRC crc;
        crc.update(c.file);
        EXPECT_EQ(crc.getCRC(), c.expected) << c.file;
    }
    EXPECT_TRUE(lines().empty()) << lines().front();
}

TEST(CRCDeathTest, EmptyFileNameIsFatal)
{
    EXPECT_DEATH(
        {
            ZyError::logToStderr();
            ZyCRC().update(std::string());
        },
        "No filename specified");
}

TEST(MD5Test, RFC1321Suite)
{
    struct Case
    {
        const char* text;
        const char* hex;
    };
    const std::vector<Case> cases = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        ZyMD5 md5(reinterpret_cast<const unsigned char*>(c.text));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(md5Hex(md5), c.hex) << c.text;
        EXPECT_EQ(err, *c.text ? "" : "ZyMD5::update:  Invalid input!\n") << c.text;

        // The same bytes fed in uneven pieces, crossing block boundaries.
        ZyMD5 pieces;
        const std::string text = c.text;
        for (std::size_t at = 0; at < text.size(); at += 7)
            pieces.update(text.substr(at, 7));
        pieces.finalize();
        EXPECT_EQ(md5Hex(pieces), c.hex) << c.text;
    }
}

TEST(MD5Test, RawDigestAndLongInput)
{
    ZyMD5 md5;
    const std::string block(1000, 'a');
    for (int i = 0; i < 1000; ++i)
        md5.update(block);
    md5.finalize();
    EXPECT_EQ(md5Hex(md5), "7707d6ae4e027c70eea2a935c2296f21"); // a million "a"

    unsigned char raw[16];
    ZyMD5 abc(reinterpret_cast<const unsigned char*>("abc"));
    abc.raw_digest(raw);
    EXPECT_EQ(raw[0], 0x90);
    EXPECT_EQ(raw[15], 0x72);
}

TEST(MD5Test, MisuseIsReportedOnStandardError)
{
    struct Case
    {
        const char* name;
        void (*misuse)(ZyMD5&, std::string& result);
        const char* message;
        const char* result;
    };
    const std::vector<Case> cases = {
        {"update after finalize",
         [](ZyMD5& m, std::string& r) {
             m.update("abc");
             m.finalize();
             m.update("more");
             r = md5Hex(m);
         },
         "ZyMD5::update:  Can't update a finalized digest!\n", "900150983cd24fb0d6963f7d28e17f72"},
        {"finalize twice",
         [](ZyMD5& m, std::string& r) {
             m.update("abc");
             m.finalize();
             m.finalize();
             r = md5Hex(m);
         },
         "ZyMD5::finalize:  Already finalized this digest!\n", "900150983cd24fb0d6963f7d28e17f72"},
        {"null input",
         [](ZyMD5& m, std::string& r) {
             m.update(nullptr, 3);
             m.finalize();
             r = md5Hex(m);
         },
         "ZyMD5::update:  Invalid input!\n", "d41d8cd98f00b204e9800998ecf8427e"},
        {"hex before finalize",
         [](ZyMD5& m, std::string& r) { r = md5Hex(m); },
         "ZyMD5::hex_digest:  Can't get digest if you haven't finalized the digest!\n", ""},
        {"raw before finalize",
         [](ZyMD5& m, std::string& r) {
             unsigned char raw[16];
             raw[0] = 0xAA;
             m.raw_digest(raw);
             r = std::to_string(raw[0]);
         },
         "ZyMD5::raw_digest:  Can't get digest if you haven't finalized the digest!\n", "0"},
    };
    for (const Case& c : cases)
    {
        ZyMD5 md5;
        std::string result;
        testing::internal::CaptureStderr();
        c.misuse(md5, result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(HashLogTest, XXH64IncrementalMatchesOneShot)
{
    // Reference values of XXH3-64 with seed 0.
    EXPECT_EQ(QxXXH64::digest("", 0), 0x2D06800538D394C2ull);
    const std::string text = "The quick brown fox jumps over the lazy dog, again and again, " + std::string(300, 'z');
    const std::uint64_t oneShot = QxXXH64::digest(text.data(), text.size());

    QxXXH64 hasher;
    hasher.update(text.substr(0, 10));
    hasher.update(text.data() + 10, text.size() - 10);
    const std::uint64_t before = hasher.digest();
    EXPECT_EQ(before, oneShot);
    hasher.finalize();
    EXPECT_EQ(hasher.digest(), before);
    EXPECT_TRUE(lines().empty());

    hasher.finalize();
    hasher.update("late");
    EXPECT_EQ(hasher.digest(), before) << "a finalised digest does not change";
    ASSERT_EQ(lines().size(), 2u);
    EXPECT_NE(lines()[0].find("Already finalized !"), std::string::npos);
    EXPECT_NE(lines()[1].find("Cannot update a finalized digest !"), std::string::npos);

    hasher.init();
    EXPECT_EQ(hasher.digest(), QxXXH64::digest("", 0)) << "init starts over";
}

TEST_F(HashLogTest, XXH128GivesUUIDsLowHalfFirst)
{
    // XXH3-128 of no bytes (seed 0): high 0x99aa06d3014798d8, low 0x6001c324468d497f.
    EXPECT_EQ(QxXXH128::digest("", 0).asString(), "7f498d46-24c3-0160-d898-4701d306aa99");

    const std::string text = "name-based identifiers " + std::string(500, 'q');
    const ZyUUID oneShot = QxXXH128::digest(text.data(), text.size());
    ZyUUID viaString;
    QxXXH128::digest(viaString, text);
    EXPECT_EQ(viaString, oneShot);

    QxXXH128 hasher;
    hasher.update(text.substr(0, 100));
    EXPECT_EQ(hasher.digest(), QxXXH128::digest(text.data(), 100)) << "digest leaves the state open";
    hasher.update(text.data() + 100, text.size() - 100);
    EXPECT_EQ(hasher.digest(), oneShot);
    EXPECT_NE(oneShot, QxXXH128::digest(text.data(), text.size() - 1));
    EXPECT_TRUE(lines().empty());
}

TEST(Base64Test, EncodesAndDecodes)
{
    struct Case
    {
        std::string bytes, text;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xFB\xFF\xBF", "+/+/"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ZyBase64::encode(bytes(c.bytes), c.bytes.size()), c.text) << c.bytes;
        EXPECT_EQ(ZyBase64::decode(c.text), c.bytes) << c.text;
        EXPECT_EQ(ZyBase64::decodeAsString(c.text), c.bytes) << c.text;
    }
    EXPECT_EQ(ZyBase64::encode(nullptr, 3), "");
}

TEST(Base64Test, DecodingStopsAtZeroBytesAndForeignCharacters)
{
    const std::string withZero("ab\0cd", 5);
    const std::string text = ZyBase64::encode(bytes(withZero), withZero.size());
    EXPECT_EQ(ZyBase64::decode(text), withZero);
    EXPECT_EQ(ZyBase64::decodeAsString(text), "ab");
    EXPECT_EQ(ZyBase64::decodeAsString("Zm9v YmFy"), "foo");
    EXPECT_EQ(ZyBase64::decodeAsString("Zm9vYg"), "foob") << "padding may be missing";
    EXPECT_EQ(ZyBase64::decodeAsString("Z"), "") << "a lone character makes no byte";
    EXPECT_EQ(ZyBase64::decodeAsString("!!!"), "");
}
