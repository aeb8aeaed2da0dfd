// Test support: TLS peers on loopback. A certificate authority and server certificates made at
// test time with the openssl program (good, expired, self-signed, and chains through issuers
// that may not issue for the address), an nginx of the test's own serving HTTP/1.1 and HTTPS
// with HTTP/2, and `openssl s_server` presenting any one of the certificates.
#pragma once

#include "zytestserver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace zytls
{
/// Runs a program (searched on PATH) with its output appended to logFile; true when it exits 0.
inline bool run(const std::vector<std::string>& argv, const std::string& logFile)
{
    const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const pid_t pid = ZyTestServer::spawnWithOutput(argv, out);
    ::close(out);
    if (pid < 0)
        return false;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// The certificates of one test, in its folder. The server certificates name 127.0.0.1 and
/// localhost (all but one made for another name); they differ in who issued them and when they
/// are valid.
class TestPKI
{
public:
    explicit TestPKI(const std::string& dir) : mDir(dir)
    {
        std::filesystem::create_directories(dir);
        spit(file("leaf.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                               "extendedKeyUsage=serverAuth\n");
        spit(file("othername.ext"), "subjectAltName=DNS:other.invalid\nbasicConstraints=CA:FALSE\n"
                                    "extendedKeyUsage=serverAuth\n");
        spit(file("notca.ext"), "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,keyCertSign,digitalSignature\n");
        spit(file("narrow.ext"), "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n"
                                 "nameConstraints=critical,permitted;IP:10.0.0.0/255.0.0.0,"
                                 "permitted;DNS:example.invalid\n");
        mOk = makeRoot("ca", "Orvanta Test CA") && makeKey("server") &&
              sign("server", "ca", "leaf.ext", "2", "1") && sign("server", "ca", "leaf.ext", "3", "-1", "expired") &&
              sign("server", "ca", "othername.ext", "8", "1", "server-other-name") &&
              makeKey("notca") && sign("notca", "ca", "notca.ext", "4", "1") &&
              sign("server", "notca", "leaf.ext", "5", "1", "server-by-notca") && makeKey("narrow") &&
              sign("narrow", "ca", "narrow.ext", "6", "1") &&
              sign("server", "narrow", "leaf.ext", "7", "1", "server-by-narrow") &&
              makeRoot("self", "127.0.0.1", "subjectAltName=IP:127.0.0.1,DNS:localhost");
    }

    /// False when openssl failed; log() says why.
    bool ok() const { return mOk; }
    std::string log() const { return slurp(file("openssl.log")); }
    /// A file of the folder: "ca.crt", "server.crt", "server.key", "expired.crt",
    /// "server-other-name.crt" (for another host name only), "self.crt",
    /// "self.key", "notca.crt", "server-by-notca.crt", "narrow.crt", "server-by-narrow.crt".
    std::string file(const std::string& name) const { return mDir + "/" + name; }

private:
    bool openssl(std::vector<std::string> args)
    {
        args.insert(args.begin(), "openssl");
        return run(args, file("openssl.log"));
    }
    bool makeRoot(const std::string& name, const std::string& cn, const std::string& extra = {})
    {
        std::vector<std::string> args{"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                      "-nodes", "-keyout", file(name + ".key"), "-out", file(name + ".crt"),
                                      "-days", "2", "-subj", "/CN=" + cn};
        const std::vector<std::string> exts =
            extra.empty() ? std::vector<std::string>{"basicConstraints=critical,CA:TRUE",
                                                     "keyUsage=critical,keyCertSign,cRLSign"}
                          : std::vector<std::string>{extra};
        for (const std::string& ext : exts)
        {
            args.push_back("-addext");
            args.push_back(ext);
        }
        return openssl(args);
    }
    bool makeKey(const std::string& name)
    {
        return openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                        file(name + ".key"), "-out", file(name + ".csr"), "-subj", "/CN=" + name});
    }
    /// Signs name.csr with issuer's key into out.crt (name.crt by default); a negative number of
    /// days gives a certificate that expired before it began.
    bool sign(const std::string& name, const std::string& issuer, const std::string& ext, const std::string& serial,
              const std::string& days, std::string out = {})
    {
        if (out.empty())
            out = name;
        return openssl({"x509", "-req", "-in", file(name + ".csr"), "-CA", file(issuer + ".crt"), "-CAkey",
                        file(issuer + ".key"), "-set_serial", serial, "-days", days, "-extfile", file(ext), "-out",
                        file(out + ".crt")});
    }

    std::string mDir;
    bool mOk = false;
};

/// nginx serving one folder over HTTP/1.1 and over HTTPS with HTTP/2, with "/hello" answering
/// "hello\n" and every request logged as "<protocol> <uri> <status>" in accessLog().
class NginxPeer
{
public:
    NginxPeer(const std::string& dir, const TestPKI& pki) : mDir(dir)
    {
        std::filesystem::create_directories(dir + "/html");
        mHttpPort = ZyTestServer::freePort();
        mHttpsPort = ZyTestServer::freePort();
        while (mHttpsPort == mHttpPort)
            mHttpsPort = ZyTestServer::freePort();
        // Started by root, nginx would hand its workers to an unprivileged user who cannot enter
        // the test's private folder: they stay with the user who started it.
        const std::string conf =
            std::string(::geteuid() == 0 ? "user root;\n" : "") + "daemon off;\nmaster_process on;\nworker_processes 1;\n"
            "pid " + dir + "/nginx.pid;\nerror_log " + dir + "/error.log warn;\n"
            "events { worker_connections 512; }\n"
            "http {\n"
            "  client_body_temp_path " + dir + "/tmp_body;\n  proxy_temp_path " + dir + "/tmp_proxy;\n"
            "  fastcgi_temp_path " + dir + "/tmp_fastcgi;\n  uwsgi_temp_path " + dir + "/tmp_uwsgi;\n"
            "  scgi_temp_path " + dir + "/tmp_scgi;\n"
            "  log_format proto '$server_protocol $request_uri $status';\n"
            "  access_log " + dir + "/access.log proto;\n"
            "  keepalive_requests 1000000;\n  keepalive_timeout 60s;\n"
            "  http2_max_requests 1000000;\n"
            "  server {\n"
            "    listen 127.0.0.1:" + std::to_string(mHttpPort) + ";\n"
            "    listen 127.0.0.1:" + std::to_string(mHttpsPort) + " ssl http2;\n"
            "    ssl_certificate " + pki.file("server.crt") + ";\n"
            "    ssl_certificate_key " + pki.file("server.key") + ";\n"
            "    root " + dir + "/html;\n"
            "    location = /hello { default_type text/plain; return 200 \"hello\\n\"; }\n"
            "  }\n"
            "}\n";
        spit(dir + "/nginx.conf", conf);
        mServer = std::make_unique<ZyTestServer>(
            std::vector<std::string>{"nginx", "-p", dir, "-c", dir + "/nginx.conf", "-e", dir + "/error.log"},
            ZyTestServer::Listening{mHttpsPort, dir + "/nginx.out"});
        if (mServer->started() && !ZyTestServer::accepts(mHttpPort))
            mServer->stop();
    }

    bool started() const { return mServer && mServer->started(); }
    /// Why it did not start.
    std::string log() const { return slurp(mDir + "/nginx.out") + slurp(mDir + "/error.log"); }
    std::string httpUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(mHttpPort) + path; }
    std::string httpsUrl(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(mHttpsPort) + path;
    }
    /// A file served under "/" + name.
    std::string content(const std::string& name) const { return mDir + "/html/" + name; }
    std::string accessLog() const { return slurp(mDir + "/access.log"); }

private:
    std::string mDir;
    int mHttpPort = 0;
    int mHttpsPort = 0;
    std::unique_ptr<ZyTestServer> mServer;
};

/// `openssl s_server` answering every request with its status page, presenting one certificate
/// (and, when given, the issuer certificates after it).
class OpensslPeer
{
public:
    OpensslPeer(const std::string& logFile, const std::string& cert, const std::string& key,
                const std::string& chain = {})
    {
        const int port = ZyTestServer::freePort();
        std::vector<std::string> argv{"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                                      cert, "-key", key, "-www", "-quiet", "-naccept", "1000"};
        if (!chain.empty())
        {
            argv.push_back("-cert_chain");
            argv.push_back(chain);
        }
        mServer = std::make_unique<ZyTestServer>(argv, ZyTestServer::Listening{port, logFile});
        mPort = port;
    }
    bool started() const { return mServer->started(); }
    std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(mPort) + path; }

private:
    int mPort = 0;
    std::unique_ptr<ZyTestServer> mServer;
};
} // namespace zytls
