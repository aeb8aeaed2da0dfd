// The message system's calls into the transfer layer: when each comes, in what order, and that
// nothing is called once the layer has gone.
#include "message.h"
#include "zyhost.h"
#include "zylogcapture.h"
#include "zytransferservices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const std::string kShippedTemplate = std::string(ZY_SOURCE_ROOT) + "data/app_settings/message_template.msg";

class RecordingTransfers : public ZyTransferServices
{
public:
    std::vector<std::string> calls;
    ZyMessageSystem* initSystem = nullptr;

    void initTransferManager(ZyMessageSystem* system) override
    {
        initSystem = system;
        calls.push_back("init");
    }
    void cleanupTransferManager() override { calls.push_back("cleanup"); }
    void updateVFileQueue(bool shutdown) override { calls.push_back(shutdown ? "queue:shutdown" : "queue"); }
    void updateTransfers() override { calls.push_back("transfers"); }
    void retransmitUnackedXfers() override { calls.push_back("xfers"); }
    void checkAssetTimeouts() override { calls.push_back("assets"); }
    void cleanupConnection(const ZyHost& host) override { calls.push_back("connection:" + host.getIPandPort()); }
};

class TransferServicesTest : public ZyLogTest
{
protected:
    void SetUp() override
    {
        ZyLogTest::SetUp();
        zy_set_transfer_services(&mTransfers);
    }
    void TearDown() override
    {
        end_messaging_system(false);
        zy_set_transfer_services(nullptr);
        ZyLogTest::TearDown();
    }
    bool start()
    {
        return start_messaging_system(kShippedTemplate, 0, 1, 2, 3, false, std::string(), nullptr, false, 5.f,
                                      100.f);
    }

    RecordingTransfers mTransfers;
};
} // namespace

TEST_F(TransferServicesTest, StartInitialisesOnceAfterSuccessAndEndCleansUpFirst)
{
    ASSERT_TRUE(start());
    ASSERT_NE(gMessageSystem, nullptr);
    EXPECT_EQ(mTransfers.initSystem, static_cast<ZyMessageSystem*>(gMessageSystem));
    // The manager registers its handlers at init: the core's own are already in place.
    EXPECT_EQ(mTransfers.calls, (std::vector<std::string>{"init"}));

    mTransfers.calls.clear();
    end_messaging_system(false);
    EXPECT_EQ(mTransfers.calls, (std::vector<std::string>{"cleanup", "queue:shutdown"}));

    // A start that fails leaves the transfer manager alone.
    mTransfers.calls.clear();
    EXPECT_FALSE(start_messaging_system("/nonexistent/message_template.msg", 0, 1, 2, 3, false, std::string(),
                                        nullptr, false, 5.f, 100.f));
    EXPECT_EQ(mTransfers.calls, std::vector<std::string>{});
}

TEST_F(TransferServicesTest, FrameStepsServiceTheTransferLayer)
{
    ASSERT_TRUE(start());
    mTransfers.calls.clear();
    {
        LockMessageChecker checker(gMessageSystem);
        EXPECT_FALSE(gMessageSystem->checkMessages(checker, 0));
        EXPECT_EQ(mTransfers.calls, (std::vector<std::string>{"queue"}));
        mTransfers.calls.clear();
        gMessageSystem->processAcks(checker, 0.1f);
    }
    EXPECT_EQ(mTransfers.calls, (std::vector<std::string>{"transfers", "xfers", "assets"}));
}

TEST_F(TransferServicesTest, AGoingCircuitTakesItsTransferConnection)
{
    ASSERT_TRUE(start());
    const ZyHost host("127.0.0.1:13999");
    gMessageSystem->enableCircuit(host, false);
    mTransfers.calls.clear();
    gMessageSystem->mCircuitInfo.removeCircuitData(host);
    EXPECT_EQ(mTransfers.calls, (std::vector<std::string>{"connection:" + host.getIPandPort()}));

    // Without a transfer layer the same steps simply skip it.
    zy_set_transfer_services(nullptr);
    gMessageSystem->enableCircuit(host, false);
    gMessageSystem->mCircuitInfo.removeCircuitData(host);
    LockMessageChecker checker(gMessageSystem);
    EXPECT_FALSE(gMessageSystem->checkMessages(checker, 0));
    gMessageSystem->processAcks(checker, 0.1f);
    EXPECT_EQ(mTransfers.calls.size(), 1u);
}
