// Event APIs: dispatch listeners with a description, registered by pump name so that every API
// and its operations can be listed; Response helps an operation build and send its reply.
//
//   class ZyWindowAPI : public ZyEventAPI
//   {
//   public:
//       ZyWindowAPI() : ZyEventAPI("ZyWindow", "Operations on windows") { add("close", ...); }
//   };
#pragma once

#include "zyeventdispatcher.h"
#include "zyinstancetracker.h"
#include "zysd.h"

#include <string>

class ZyEventAPI : public ZyDispatchListener, public ZyInstanceTracker<ZyEventAPI, std::string>
{
    ZY_LOG_CLASS(ZyEventAPI);

public:
    /// `name` is both the pump's name and the registry key.
    ZyEventAPI(const std::string& name, const std::string& desc, const std::string& field = "op");
    ~ZyEventAPI() override;

    using ZyEventPump::getName;
    /// What the API is for.
    const std::string& getDesc() const { return mAPIDesc; }

    /// The reply an operation builds: entries written through operator[], warnings and an
    /// error; sent on the request's reply pump when the Response goes out of scope.
    class Response
    {
    public:
        Response(const ZySD& seed, const ZySD& request, const std::string& replyKey = "reply");
        ~Response();
        Response(const Response&) = delete;
        Response& operator=(const Response&) = delete;

        /// Logs the text and appends it to the reply's "warnings".
        void warn(const std::string& warning);
        /// Logs the text and makes it the reply's "error".
        void error(const std::string& error);

        ZySD& operator[](const std::string& key) { return mResp[key]; }
        void setResponse(const ZySD& response) { mResp = response; }

        ZySD mResp;
        ZySD mReq;
        std::string mKey;
    };

private:
    std::string mAPIDesc;
};
