// Tests of the template file reader: words and comments, numbers by frequency, sizes, the
// fatal faults of a broken file, and the data holders' size rules.
#include "zymessagestringtable.h"
#include "zymessagetemplateparser.h"
#include "zymsgdata.h"

#include "zydeathlogged.h"
#include "zyerror.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* intern(const char* name)
{
    return ZyMessageStringTable::getInstance()->getString(name);
}

struct Parsed
{
    std::vector<std::unique_ptr<ZyMessageTemplate>> messages;
    float version = 0.f;
};

Parsed parse(const std::string& text)
{
    ZyTemplateTokenizer tokens(text);
    ZyTemplateParser parser(tokens);
    Parsed parsed;
    parsed.version = parser.getVersion();
    for (auto it = parser.getMessagesBegin(); it != parser.getMessagesEnd(); ++it)
    {
        parsed.messages.emplace_back(*it);
    }
    return parsed;
}

const ZyMessageTemplate* find(const Parsed& parsed, const char* name)
{
    for (const auto& message : parsed.messages)
    {
        if (message->mName == intern(name))
        {
            return message.get();
        }
    }
    return nullptr;
}
} // namespace

TEST(MessageStringTable, InternsEqualNamesOnceAndHashesAsDocumented)
{
    EXPECT_EQ(ZyMessageStringTable::hash("ID"), 272u);
    EXPECT_EQ(ZyMessageStringTable::hash("IP"), 320u);
    EXPECT_EQ(ZyMessageStringTable::hash("Q"), 0u);
    EXPECT_EQ(ZyMessageStringTable::hash(""), 0u);
    std::string copy = "AgentData";
    EXPECT_EQ(intern("AgentData"), intern(copy.c_str()));
    EXPECT_NE(intern("AgentData"), intern("AgentDatb"));
    EXPECT_STREQ(intern("AgentData"), "AgentData");
    // A name beyond 63 characters is kept cut, and found again.
    std::string longName(80, 'k');
    const char* cut = intern(longName.c_str());
    EXPECT_EQ(strlen(cut), 63u);
    EXPECT_EQ(cut, intern(longName.c_str()));
}

TEST(TemplateParser, ReadsMessagesNumbersAndStates)
{
    const std::string text = "version 2.0\n"
                             "// a comment line\n"
                             "{ PingA High 0x0A Trusted Unencoded { B Single { V U8 } } }\n"
                             "{ MedB Medium 3 NotTrusted Zerocoded UDPBlackListed }\n"
                             "{ LowC Low 3 NotTrusted Zerocoded /comment { Ignored Single } \n"
                             "}\n"
                             "{ FixD Fixed 0xFFFFFFFB NotTrusted Unencoded NotDeprecated }\n"
                             "{ GoneE Low 9 NotTrusted Unencoded Deprecated }\n"
                             "{ OctF Low 010 NotTrusted Unencoded UDPDeprecated }\n";
    Parsed parsed = parse(text);
    EXPECT_FLOAT_EQ(parsed.version, 2.0f);
    ASSERT_EQ(parsed.messages.size(), 5u);
    EXPECT_EQ(find(parsed, "GoneE"), nullptr);

    struct Case
    {
        const char* name;
        uint32_t number;
        ZyMessageTemplate::EMsgFrequency frequency;
        ZyMessageTemplate::EMsgTrust trust;
        ZyMessageTemplate::EMsgEncoding encoding;
        ZyMessageTemplate::EMsgDeprecation deprecation;
        size_t blocks;
    };
    const Case cases[] = {
        {"PingA", 10, ZyMessageTemplate::MFT_HIGH, ZyMessageTemplate::MT_TRUST,
         ZyMessageTemplate::ME_UNENCODED, ZyMessageTemplate::MD_NOTDEPRECATED, 1},
        {"MedB", 0xFF03, ZyMessageTemplate::MFT_MEDIUM, ZyMessageTemplate::MT_NOTRUST,
         ZyMessageTemplate::ME_ZEROCODED, ZyMessageTemplate::MD_UDPBLACKLISTED, 0},
        {"LowC", 0xFFFF0003, ZyMessageTemplate::MFT_LOW, ZyMessageTemplate::MT_NOTRUST,
         ZyMessageTemplate::ME_ZEROCODED, ZyMessageTemplate::MD_NOTDEPRECATED, 0},
        {"FixD", 0xFFFFFFFB, ZyMessageTemplate::MFT_LOW, ZyMessageTemplate::MT_NOTRUST,
         ZyMessageTemplate::ME_UNENCODED, ZyMessageTemplate::MD_NOTDEPRECATED, 0},
        {"OctF", 0xFFFF0008, ZyMessageTemplate::MFT_LOW, ZyMessageTemplate::MT_NOTRUST,
         ZyMessageTemplate::ME_UNENCODED, ZyMessageTemplate::MD_UDPDEPRECATED, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const ZyMessageTemplate* t = find(parsed, c.name);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->mMessageNumber, c.number);
        EXPECT_EQ(t->mFrequency, c.frequency);
        EXPECT_EQ(t->getTrust(), c.trust);
        EXPECT_EQ(t->getEncoding(), c.encoding);
        EXPECT_EQ(t->getDeprecation(), c.deprecation);
        EXPECT_EQ(t->mMemberBlocks.size(), c.blocks);
    }
}

TEST(TemplateParser, SizesOfBlocksAndTemplates)
{
    const std::string text = "version 2.0\n"
                             "{ Fix Low 1 NotTrusted Unencoded\n"
                             "  { M Multiple 4 { A U8 } { B F32 } }\n"
                             "  { S Single { C ZyUUID } { D Fixed 7 } }\n"
                             "}\n"
                             "{ VarField Low 2 NotTrusted Unencoded\n"
                             "  { S Single { C U32 } { D Variable 2 } { E U8 } } }\n"
                             "{ VarBlock Low 3 NotTrusted Unencoded\n"
                             "  { S Single { C U32 } } { V Variable { E U8 } } { T Single { F U8 } } }\n";
    Parsed parsed = parse(text);
    ASSERT_EQ(parsed.messages.size(), 3u);

    const ZyMessageTemplate* fix = find(parsed, "Fix");
    ASSERT_NE(fix, nullptr);
    const ZyMessageBlock* multiple = fix->getBlock(intern("M"));
    ASSERT_NE(multiple, nullptr);
    EXPECT_EQ(multiple->mType, MBT_MULTIPLE);
    EXPECT_EQ(multiple->mNumber, 4);
    EXPECT_EQ(multiple->mTotalSize, 5);
    EXPECT_EQ(fix->mTotalSize, 20 + 16 + 7);
    // Blocks and variables come out in file order.
    std::vector<std::string> order;
    for (const ZyMessageBlock* block : fix->mMemberBlocks)
    {
        for (const ZyMessageVariable* var : block->mMemberVariables)
        {
            order.push_back(std::string(block->mName) + "." + var->getName());
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"M.A", "M.B", "S.C", "S.D"}));
    EXPECT_EQ(fix->getBlock(intern("S"))->getVariable(intern("D"))->getSize(), 7);

    const ZyMessageTemplate* varField = find(parsed, "VarField");
    EXPECT_EQ(varField->getBlock(intern("S"))->mTotalSize, -1);
    EXPECT_EQ(varField->mTotalSize, -1);
    EXPECT_EQ(varField->getBlock(intern("S"))->getVariable(intern("D"))->getType(), MVT_VARIABLE);

    const ZyMessageTemplate* varBlock = find(parsed, "VarBlock");
    EXPECT_EQ(varBlock->getBlock(intern("V"))->mTotalSize, 1);
    EXPECT_EQ(varBlock->mTotalSize, -1);
}

TEST(TemplateParserDeathTest, BrokenFilesAreFatal)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{ A Low 1 NotTrusted Unencoded }", "Version must be first in the message template, found \\{"},
        {"version 2.0\r\n{ A Low 1 NotTrusted Unencoded\r\n{ B Single { C U9 } } }",
         "bad variable type:U9 at 5"},
        {"version 2.0\n{ A Low 1 NotTrusted Unencoded { B Single } { B Single } }",
         "Block Bhas already been used as a block name!"},
        {"version 2.0\n{ A Low 1 NotTrusted Unencoded { B Single { C U8 } { C U16 } } }",
         "C has already been used as a variable name!"},
        {"version 2.0\n{ A Sometimes 1 NotTrusted Unencoded }", "Expected frequency, got Sometimes at 2"},
        {"version 2.0\n{ A Low 1 Maybe Unencoded }", "Bad trust Maybe at 2"},
        {"version 2.0\n{ A Low 1 Trusted Packed }", "Bad encoding Packed at 2"},
        {"version 2.0\n{ 9A Low 1 Trusted Unencoded }", "Not legit variable name: 9A at 2"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded { B Multiple x4 } }",
         "not a legal integer for block multiple count: x4"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded { B Several } }", "bad block type: Several"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded { B Single { C Fixed -3 } } }",
         "not a legal integer variable size: -3"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded", "Expecting closing } for message A at 0"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded }\n\nstray", "instead found: stray at 4"},
        {"version 2.0\n{ A Low 1 Trusted Unencoded }\n{ B Medium 1 Trusted Unencoded }\n"
         "{ C Low 0xFFFF0001 Trusted Unencoded }",
         "Message number 4294901761 of C is already used by A"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_DEATH(
            {
                ZyError::logToStderr();
                parse(c.text);
            },
            c.message);
    }
}

TEST(TemplateParser, DuplicateNumberOfADroppedMessageIsNoClash)
{
    Parsed parsed = parse("version 2.0\n{ A High 1 Trusted Unencoded Deprecated }\n"
                          "{ B High 1 Trusted Unencoded }\n");
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_EQ(parsed.messages[0]->mName, intern("B"));
}

TEST(TokenChecks, PatternsAndErrors)
{
    struct Case
    {
        const char* token;
        const char* pattern;
        bool ok;
    };
    const Case cases[] = {
        {"_abc9", "fv*", true}, {"9abc", "fv*", false}, {"a-b", "fv*", false}, {"", "fv*", true},
        {"123", "d*", true},    {"12a", "d*", false},   {"-12", "s*", true},   {"ab", "cc", true},
        {"a1", "ca", true},     {"a1", "cc", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(b_check_token(c.token, c.pattern), c.ok) << c.token << " " << c.pattern;
    }
    EXPECT_DEATH_LOGGED(b_check_token("abc", "*v"), "Regular expression can't start with \\*!");
    EXPECT_DEATH_LOGGED(b_check_token("abc", "x*"), "Invalid regular expression value!");
    EXPECT_DEATH_LOGGED(b_check_token("abc", "cc"), "Input exceeds regular expression!");
}

TEST(TemplateTokenizer, CursorMovesAndComments)
{
    ZyTemplateTokenizer tokens("one two // three\n\tfour/x\r\n five");
    std::vector<std::pair<std::string, unsigned>> seen;
    for (;;)
    {
        tokens.inc();
        if (tokens.atEOF())
        {
            break;
        }
        seen.emplace_back(tokens.get(), tokens.line());
    }
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, unsigned>>{
                        {"one", 1}, {"two", 1}, {"four/x", 2}, {"five", 4}}));
    EXPECT_EQ(tokens.line(), 0u);
    EXPECT_DEATH_LOGGED(tokens.get(), "Unexpected end of file: trying to get EOF");

    ZyTemplateTokenizer fresh("alpha beta");
    EXPECT_FALSE(fresh.want("beta"));
    EXPECT_TRUE(fresh.want("alpha"));
    EXPECT_TRUE(fresh.want("beta"));
    EXPECT_FALSE(fresh.want("gamma")); // from the last word a failed want reaches the end
    EXPECT_TRUE(fresh.atEOF());
    ZyTemplateTokenizer start("alpha");
    EXPECT_DEATH_LOGGED(start.dec(), "Problem parsing message template at line 1, with token 'alpha' : "
                              "trying to decrement past beginning of file");
}

TEST(MessageTemplate, BanUdpLogsThePreviousState)
{
    const char* name = intern("Banned"); // before recording: making the table logs too
    std::vector<std::string> lines;
    ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
        if (level == ZyError::LEVEL_INFO)
        {
            lines.push_back(line);
        }
    });
    struct Case
    {
        ZyMessageTemplate::EMsgDeprecation before;
        ZyMessageTemplate::EMsgDeprecation after;
        const char* line;
    };
    const Case cases[] = {
        {ZyMessageTemplate::MD_NOTDEPRECATED, ZyMessageTemplate::MD_UDPBLACKLISTED,
         "Setting Banned to UDPBlackListed was NotDeprecated"},
        {ZyMessageTemplate::MD_UDPDEPRECATED, ZyMessageTemplate::MD_UDPBLACKLISTED,
         "Setting Banned to UDPBlackListed was UDPDeprecated"},
        {ZyMessageTemplate::MD_DEPRECATED, ZyMessageTemplate::MD_DEPRECATED,
         "Banned is already more deprecated than UDPBlackListed"},
    };
    for (const Case& c : cases)
    {
        lines.clear();
        ZyMessageTemplate t(name, 1, ZyMessageTemplate::MFT_LOW);
        t.setDeprecation(c.before);
        t.banUdp();
        EXPECT_EQ(t.getDeprecation(), c.after);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    ZyError::resetConfiguration();
}

TEST(MsgVarData, AddDataSizeRules)
{
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZyMsgVarData fixed(intern("Fx"), MVT_FIXED);
    fixed.addData(bytes, 7, MVT_FIXED);
    EXPECT_EQ(fixed.getSize(), 7);
    EXPECT_EQ(memcmp(fixed.getData(), bytes, 7), 0);

    ZyMsgVarData u32(intern("Ux"), MVT_U32);
    u32.addData(bytes, 4, MVT_U32);
    u32.addData(bytes, 0, MVT_U32);
    EXPECT_EQ(u32.getSize(), 0);
    ASSERT_NE(u32.getData(), nullptr); // earlier data stays
    EXPECT_EQ(u32.getData()[3], 4);

    ZyMsgVarData var(intern("Vx"), MVT_VARIABLE);
    var.addData(bytes, 3, MVT_VARIABLE, 2);
    EXPECT_EQ(var.getDataSize(), 2);

    ZyMsgVarData u16(intern("U16x"), MVT_U16);
    EXPECT_DEATH_LOGGED(u16.addData(bytes, 4, MVT_U16), "doesn't match swizzle type size");
    ZyMsgVarData s16array(intern("Sx"), MVT_S16ARRAY);
    EXPECT_DEATH_LOGGED(s16array.addData(bytes, 3, MVT_S16ARRAY), "doesn't match swizzle type size");

    ZyMsgVarData f32(intern("Fl"), MVT_F32);
    std::vector<std::string> lines;
    ZyError::addGenericRecorder([&](ZyError::ELevel level, const std::string& line) {
        if (level == ZyError::LEVEL_WARN)
        {
            lines.push_back(line);
        }
    });
    f32.addData(bytes, 4, MVT_U32); // a mismatch only warns; the data is stored
    EXPECT_EQ(f32.getSize(), 4);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Type mismatch in ZyMsgVarData::addData for Fl"), std::string::npos);
    ZyError::resetConfiguration();
}
