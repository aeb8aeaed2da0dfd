// Generic message dispatcher: registering, replacing and removing handlers by method name.
#include "zydispatcher.h"

#include "zylogcapture.h"

#include <gtest/gtest.h>

namespace {

class Recorder : public ZyDispatchHandler
{
public:
    explicit Recorder(bool result) : mResult(result) {}
    bool operator()(const ZyDispatcher* dispatcher, const std::string& key, const ZyUUID& invoice,
                    const sparam_t& strings) override
    {
        ++mCalls;
        mDispatcher = dispatcher;
        mKey = key;
        mInvoice = invoice;
        mStrings = strings;
        return mResult;
    }
    bool mResult;
    int mCalls = 0;
    const ZyDispatcher* mDispatcher = nullptr;
    std::string mKey;
    ZyUUID mInvoice;
    sparam_t mStrings;
};

} // namespace

TEST(ZyDispatcher, HandlersByMethodName)
{
    ZyLogCapture log;
    ZyDispatcher dispatcher;
    Recorder first(true), second(false);
    ZyUUID invoice;
    invoice.generate();

    EXPECT_EQ(dispatcher.addHandler("estateinfo", &first), nullptr);
    EXPECT_TRUE(dispatcher.isHandlerPresent("estateinfo"));
    EXPECT_FALSE(dispatcher.isHandlerPresent("EstateInfo")) << "names are case-sensitive";
    EXPECT_TRUE(dispatcher.dispatch("estateinfo", invoice, {"a", "b"}));
    EXPECT_EQ(first.mCalls, 1);
    EXPECT_EQ(first.mDispatcher, &dispatcher);
    EXPECT_EQ(first.mKey, "estateinfo");
    EXPECT_EQ(first.mInvoice, invoice);
    EXPECT_EQ(first.mStrings, (ZyDispatcher::sparam_t{"a", "b"}));

    EXPECT_FALSE(dispatcher.dispatch("EstateInfo", invoice, {}));
    EXPECT_TRUE(log.contains("Unable to find handler for Generic message: EstateInfo"));

    EXPECT_EQ(dispatcher.addHandler("estateinfo", &second), &first);
    EXPECT_FALSE(dispatcher.dispatch("estateinfo", invoice, {}));
    EXPECT_EQ(second.mCalls, 1);
    EXPECT_EQ(first.mCalls, 1);

    EXPECT_EQ(dispatcher.addHandler("estateinfo", nullptr), &second);
    EXPECT_FALSE(dispatcher.isHandlerPresent("estateinfo"));
    EXPECT_FALSE(dispatcher.dispatch("estateinfo", invoice, {}));
    EXPECT_EQ(second.mCalls, 1);
    EXPECT_EQ(dispatcher.addHandler("never", nullptr), nullptr);
}
