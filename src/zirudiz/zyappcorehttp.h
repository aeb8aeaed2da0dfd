// The application's side of the HTTP service: creates and starts the service with its global
// options and one policy class per use of HTTP (sized from a fixed table and the settings, and
// kept in line with later setting changes), checks server certificates against the credential
// store, and stops and destroys the service at shutdown.
//
//   gAppCoreHttp.init();
//   policy_t textures = gAppCoreHttp.getClassPolicy(ZyAppCoreHttp::APP_HTTP_TEXTURE);
//   ...; gAppCoreHttp.requestStop(); ...; gAppCoreHttp.cleanup();
#pragma once

#include "httpcommon.h"
#include "httphandler.h"
#include "httpstatus.h"

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <string>

namespace ZyCore
{
class HttpRequest;
}

/// Set by the application once its connection to the world is lost; read by the certificate
/// check on the HTTP worker thread.
extern bool gDisconnected;

class ZyAppCoreHttp : public ZyCore::HttpHandler
{
public:
    enum EAppHttpClass
    {
        APP_HTTP_OTHER = 0,
        APP_HTTP_TEXTURE,
        APP_HTTP_MESH,
        APP_HTTP_MESH2,
        APP_HTTP_LARGE_MESH,
        APP_HTTP_UPLOAD,
        APP_HTTP_LONG_POLL,
        APP_HTTP_INVENTORY,
        APP_HTTP_MATERIALS,
        APP_HTTP_AGENT,
        APP_HTTP_COUNT
    };

    /// The pipelining depth of a pipelined class.
    static constexpr std::int64_t PIPELINING_DEPTH = 5;

    ZyAppCoreHttp();
    ~ZyAppCoreHttp() override;
    ZyAppCoreHttp(const ZyAppCoreHttp&) = delete;
    ZyAppCoreHttp& operator=(const ZyAppCoreHttp&) = delete;

    /// Creates, configures and starts the service; once, before anyone issues requests.
    void init();
    /// Applies the class table and the settings; initial only for the call from init.
    void refreshSettings(bool initial);
    /// Asks the worker thread to stop; the reply reaches onCompleted.
    void requestStop();
    /// Stops (waiting at most 10 s) and destroys the service.
    void cleanup();

    /// The stop request's completion.
    void onCompleted(ZyCore::HttpOpHandle handle, ZyCore::HttpResponse* response) override;

    ZyCore::policy_t getClassPolicy(EAppHttpClass appClass) const { return mAppClasses[appClass].policyId; }
    bool isClassPipelined(EAppHttpClass appClass) const { return mAppClasses[appClass].pipelined; }

    /// The certificate check: success accepts the chain of the handshake whose OpenSSL store
    /// context appdata is.
    static ZyCore::HttpStatus sslVerify(const std::string& url, const ZyCore::HttpHandler::ptr_t& handler,
                                        void* appdata);

private:
    struct AppHttpClass
    {
        ZyCore::policy_t policyId = ZyCore::DEFAULT_POLICY_CLASS;
        std::uint32_t connectionLimit = 0;
        bool pipelined = false;
        boost::signals2::connection settingConnection;
    };

    ZyCore::HttpRequest* mRequest = nullptr;
    ZyCore::HttpOpHandle mStopOpHandle = ZyCore::ZY_CORE_HTTP_HANDLE_INVALID;
    double mStopRequestTime = 0.0;
    bool mThreadStopped = false;
    AppHttpClass mAppClasses[APP_HTTP_COUNT];
    bool mPipeliningAllowed = true;
    boost::signals2::connection mSslNoVerifyConnection;
};
