// Tests of the shipped message template: it is what the message table generates, it parses,
// its numbers are unique and fit their frequency, and every handled message is defined.
#include "zyfile.h"
#include "zymessagestringtable.h"
#include "zymessagetemplateparser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
const std::string kTemplatePath = std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg";

std::string runGenerator()
{
    std::string command = "python3 " + std::string(ZY_SOURCE_ROOT) + "tools/message_table.py --stdout";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        return out;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
    {
        out.append(buffer, got);
    }
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}
} // namespace

TEST(MessageTemplateFile, IsWhatTheTableGenerates)
{
    std::string committed = ZyFile::getContents(kTemplatePath);
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(committed, runGenerator()) << "run tools/message_table.py and commit the result";
}

TEST(MessageTemplateFile, ParsesWithUniqueNumbersAndEveryHandledMessage)
{
    ZyTemplateTokenizer tokens(ZyFile::getContents(kTemplatePath));
    ZyTemplateParser parser(tokens);
    EXPECT_FLOAT_EQ(parser.getVersion(), 2.0f);

    std::vector<std::unique_ptr<ZyMessageTemplate>> messages(parser.getMessagesBegin(),
                                                             parser.getMessagesEnd());
    std::map<uint32_t, std::string> numbers;
    std::map<std::string, const ZyMessageTemplate*> byName;
    for (const auto& message : messages)
    {
        SCOPED_TRACE(message->mName);
        EXPECT_TRUE(numbers.emplace(message->mMessageNumber, message->mName).second);
        EXPECT_TRUE(byName.emplace(message->mName, message.get()).second);
        switch (message->mFrequency)
        {
        case ZyMessageTemplate::MFT_HIGH:
            EXPECT_LT(message->mMessageNumber, 255u);
            break;
        case ZyMessageTemplate::MFT_MEDIUM:
            EXPECT_LT(message->mMessageNumber & 0xFF, 255u);
            EXPECT_EQ(message->mMessageNumber & ~0xFFu, 0xFF00u);
            break;
        case ZyMessageTemplate::MFT_LOW:
            EXPECT_EQ(message->mMessageNumber & 0xFFFF0000u, 0xFFFF0000u);
            break;
        }
    }

    // Each message the message system registers a handler for or sends, and how it must be
    // trusted: the circuit-opening message comes only from trusted peers.
    struct Case
    {
        const char* name;
        ZyMessageTemplate::EMsgTrust trust;
    };
    const Case handled[] = {
        {"StartPingCheck", ZyMessageTemplate::MT_NOTRUST},
        {"CompletePingCheck", ZyMessageTemplate::MT_NOTRUST},
        {"OpenCircuit", ZyMessageTemplate::MT_TRUST},
        {"CloseCircuit", ZyMessageTemplate::MT_NOTRUST},
        {"AddCircuitCode", ZyMessageTemplate::MT_TRUST},
        {"UseCircuitCode", ZyMessageTemplate::MT_NOTRUST},
        {"PacketAck", ZyMessageTemplate::MT_NOTRUST},
        {"CreateTrustedCircuit", ZyMessageTemplate::MT_NOTRUST},
        {"DenyTrustedCircuit", ZyMessageTemplate::MT_NOTRUST},
        {"Error", ZyMessageTemplate::MT_NOTRUST},
        {"RequestTrustedCircuit", ZyMessageTemplate::MT_TRUST},
        {"GenericMessage", ZyMessageTemplate::MT_NOTRUST},
        {"LargeGenericMessage", ZyMessageTemplate::MT_NOTRUST},
        {"GenericStreamingMessage", ZyMessageTemplate::MT_NOTRUST},
        {"ImprovedInstantMessage", ZyMessageTemplate::MT_NOTRUST},
    };
    for (const Case& c : handled)
    {
        SCOPED_TRACE(c.name);
        auto it = byName.find(c.name);
        ASSERT_NE(it, byName.end());
        EXPECT_EQ(it->second->getTrust(), c.trust);
    }

    // The fields the circuit code reads, with the types it reads them as.
    auto* strings = ZyMessageStringTable::getInstance();
    const ZyMessageBlock* info = byName["OpenCircuit"]->getBlock(strings->getString("CircuitInfo"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getVariable(strings->getString("IP"))->getType(), MVT_IP_ADDR);
    EXPECT_EQ(info->getVariable(strings->getString("Port"))->getType(), MVT_IP_PORT);
    const ZyMessageBlock* packets = byName["PacketAck"]->getBlock(strings->getString("Packets"));
    ASSERT_NE(packets, nullptr);
    EXPECT_EQ(packets->mType, MBT_VARIABLE);
    EXPECT_EQ(packets->getVariable(strings->getString("ID"))->getType(), MVT_U32);
}
