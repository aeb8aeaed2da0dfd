// The framed protocol with a child: launch with three pipes, frames in both directions, the
// child's error lines in the log, the end of the instance with its child, and the notice sent
// to the child when the program is about to end on a fatal error.
#include "zyleap.h"

#include "zyerror.h"
#include "zymutex.h"
#include "zypointer.h"
#include "zyrodelistener.h"
#include "zysdserialize.h"
#include "zystring.h"
#include "zyuuid.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <sstream>

namespace
{
/// What a log line may say about data sent to a child: its keys, never its values.
std::string keysOf(const ZySD& data)
{
    if (!data.isMap())
        return data.isUndefined() ? "undefined" : "not a map";
    std::string keys;
    for (auto it = data.beginMap(); it != data.endMap(); ++it)
        keys += (keys.empty() ? "" : ", ") + it->first;
    return "keys: " + keys;
}
} // namespace

class ZyRodeImpl : public ZyRode
{
    ZY_LOG_CLASS(ZyRode);

public:
    explicit ZyRodeImpl(const ZyProcess::Params& params);
    ~ZyRodeImpl() override;

private:
    ZyBoundListener connect(ZyEventPump& pump, const std::string& listener);
    void wstdin(const std::string& pump, const ZySD& data);
    bool rstdout(const ZySD& event);
    bool rstderr(const ZySD& event);
    bool bad_launch(const ZySD& event);
    bool done(const ZySD& event);
    void bad_protocol(const std::string& text);
    void onError(ZyError::ELevel level, const std::string& message);

    std::string mDesc;
    ZyEventStream mDonePump;
    ZyEventStream mReplyPump;
    ZyProcessPtr mChild;
    ZyTempBoundListener mStdinConnection;
    ZyTempBoundListener mStdoutConnection;
    ZyTempBoundListener mStderrConnection;
    std::uint64_t mExpect = 0;
    ZyError::RecorderPtr mRecorder;
    std::unique_ptr<ZyRodeListener> mListener;
    bool mReadPrefix = true;
};

ZyRodeImpl::ZyRodeImpl(const ZyProcess::Params& params)
    : mDesc(params.desc.isProvided() ? params.desc() : std::string()), mDonePump("ZyRode", true),
      mReplyPump(ZyUUID::generateNewID().asString(), false),
      mListener(std::make_unique<ZyRodeListener>(
          [this](ZyEventPump& pump, const std::string& name) { return connect(pump, name); }))
{
    if (!params.executable.isProvided())
        throw Error("no plugin command");
    if (mDesc.empty())
    {
        mDesc = ZyProcess::basename(params.executable());
        std::string lower = mDesc;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if ((lower == "python" || lower == "python3" || lower == "python.exe") && !params.args.empty())
            mDesc = ZyProcess::basename(params.args[0].getValue());
    }

    ZyTempBoundListener launching = mDonePump.listen("ZyRode", [this](const ZySD& e) { return bad_launch(e); });
    ZyProcess::Params copy(params);
    copy.desc = mDesc;
    for (int i = 0; i < 3; ++i)
        copy.files.add(ZyProcess::FileParam("pipe"));
    copy.postend = mDonePump.getName();
    mChild = ZyProcess::create(copy);
    if (!mChild)
        throw Error("failed to run " + mDesc);
    launching.disconnect();
    // From here the instance owns itself: it goes when its child does.
    (void)mDonePump.listen("ZyRode", [this](const ZySD& e) { return done(e); });

    ZyProcess::ReadPipe& out = mChild->getReadPipe(ZyProcess::STDOUT);
    ZyProcess::ReadPipe& err = mChild->getReadPipe(ZyProcess::STDERR);
    out.setLimit(20);
    err.setLimit(20);
    mStdinConnection = connect(mReplyPump, "ZyRode");
    mReadPrefix = true;
    mStdoutConnection = out.getPump().listen("ZyRode", [this](const ZySD& e) { return rstdout(e); });
    mStderrConnection = err.getPump().listen("ZyRode", [this](const ZySD& e) { return rstderr(e); });
    mRecorder = ZyError::addGenericRecorder(
        [this](ZyError::ELevel level, const std::string& message) { onError(level, message); });

    ZySD hello;
    hello["command"] = mListener->getName();
    hello["features"] = ZyRodeListener::getFeatures();
    wstdin(mReplyPump.getName(), hello);
}

ZyRodeImpl::~ZyRodeImpl()
{
    ZY_DEBUGS("ZyRode") << "destroying ZyRode(\"" << mDesc << "\")" << ZY_ENDL;
    if (mRecorder)
        ZyError::removeRecorder(mRecorder);
    mListener.reset();
    mRecorder.reset();
    mStderrConnection.disconnect();
    mStdoutConnection.disconnect();
    mStdinConnection.disconnect();
    mChild.reset();
}

ZyBoundListener ZyRodeImpl::connect(ZyEventPump& pump, const std::string& listener)
{
    const std::string name = pump.getName();
    return pump.listen(listener, [this, name](const ZySD& event) {
        wstdin(name, event);
        return false;
    });
}

void ZyRodeImpl::wstdin(const std::string& pump, const ZySD& data)
{
    ZySD packet;
    packet["pump"] = pump;
    packet["data"] = data;
    std::ostringstream buffer;
    ZySDSerialize::serialize(packet, buffer, ZySDSerialize::FORM_BINARY);
    const std::string bytes = buffer.str();
    // The data may hold credentials: the log names its size and keys only.
    ZY_DEBUGS("EventHost") << "Sending: " << bytes.size() << " bytes for pump \"" << pump << "\", data "
                           << keysOf(data) << ZY_ENDL;
    std::ostream& in = mChild->getWritePipe().get_ostream();
    in << bytes.size() << ':' << bytes << std::flush;
}

bool ZyRodeImpl::rstdout(const ZySD&)
{
    ZyProcess::ReadPipe& pipe = mChild->getReadPipe(ZyProcess::STDOUT);
    while (pipe.size() > 0)
    {
        if (mReadPrefix)
        {
            if (pipe.find(':') == ZyProcess::BasePipe::npos)
            {
                if (pipe.find('\n') == ZyProcess::BasePipe::npos)
                    return false;
                bad_protocol(pipe.getline());
                return false;
            }
            std::istream& in = pipe.get_istream();
            std::uint64_t length = 0;
            in >> length;
            in.clear();
            char colon = 0;
            in.get(colon);
            if (colon != ':')
            {
                std::ostringstream text;
                text << length << colon << pipe.read(std::min<std::size_t>(pipe.size(), 80));
                bad_protocol(text.str());
                return false;
            }
            if (length > MAX_FRAME_BYTES)
            {
                bad_protocol("announced length " + std::to_string(length) + " passes the bound of " +
                             std::to_string(MAX_FRAME_BYTES));
                return false;
            }
            mExpect = length;
            ZY_DEBUGS("ZyRode") << "got length, waiting for " << mExpect << " bytes of data" << ZY_ENDL;
            mReadPrefix = false;
            continue;
        }
        if (pipe.size() < mExpect)
            return false;
        ZY_DEBUGS("ZyRode") << "needed " << mExpect << " bytes, got " << pipe.size() << ", parsing ZySD" << ZY_ENDL;
        ZySD packet;
        ZyPointer<ZySDParser> parser = new ZySDNotationParser;
        if (parser->parse(pipe.get_istream(), packet, static_cast<std::int64_t>(mExpect)) == ZySDParser::PARSE_ERROR)
        {
            bad_protocol("unparseable ZySD data");
            return false;
        }
        if (!packet.isMap() || !packet["pump"].isString() || !packet.has("data"))
        {
            bad_protocol("missing 'pump' or 'data'");
            return false;
        }
        try
        {
            ZyEventPumps::instance().obtain(packet["pump"].asString()).post(packet["data"]);
        }
        catch (const std::exception& error)
        {
            std::ostringstream context;
            context << "handling request " << packet;
            log_unhandled_exception_(__FILE__, __LINE__, __PRETTY_FUNCTION__, context.str());
            packet["reply"] = mReplyPump.getName();
            ZySD reply;
            reply["error"] = ZyError::Log::demangle(typeid(error).name()) + ": " + error.what();
            (void)sendReply(reply, packet, "reply");
        }
        mReadPrefix = true;
    }
    return false;
}

bool ZyRodeImpl::rstderr(const ZySD& event)
{
    ZyProcess::ReadPipe& pipe = mChild->getReadPipe(ZyProcess::STDERR);
    while (pipe.find('\n') != ZyProcess::BasePipe::npos)
        ZY_INFOS("ZyRode") << mDesc << ": " << pipe.getline() << ZY_ENDL;
    if (event["eof"].asBoolean() && pipe.size())
        ZY_INFOS("ZyRode") << mDesc << ": " << pipe.read(pipe.size()) << ZY_ENDL;
    else if (event["eof"].asBoolean())
        ZY_DEBUGS("ZyRode") << mDesc << " ended, no partial line" << ZY_ENDL;
    else
        ZY_DEBUGS("ZyRode") << mDesc << " (still running, " << pipe.size() << " bytes pending)" << ZY_ENDL;
    return false;
}

bool ZyRodeImpl::bad_launch(const ZySD& event)
{
    ZY_WARNS("ZyRode") << event["string"].asString() << ZY_ENDL;
    return false;
}

bool ZyRodeImpl::done(const ZySD& event)
{
    // The pump's name is public: a child could post on it. Only the child's real end counts.
    if (mChild && mChild->isRunning())
    {
        ZY_WARNS("ZyRode") << mDesc << ": ignoring an end event while the child runs" << ZY_ENDL;
        return false;
    }
    ZY_INFOS("ZyRode") << event["string"].asString() << ZY_ENDL;
    ZyProcess::ReadPipe& out = mChild->getReadPipe(ZyProcess::STDOUT);
    if (out.size())
        ZY_WARNS("ZyRode") << "Discarding final " << out.size() << " bytes: "
                           << out.peek(0, std::min<std::size_t>(out.size(), 50)) << "..." << ZY_ENDL;
    delete this;
    return false;
}

void ZyRodeImpl::bad_protocol(const std::string& text)
{
    ZY_WARNS("ZyRode") << mDesc << ": invalid protocol: " << text << ZY_ENDL;
    (void)mChild->kill("");
}

void ZyRodeImpl::onError(ZyError::ELevel level, const std::string& message)
{
    // The pumps and pipes belong to the main thread; from another thread the notice would race
    // with them, so it is sent only where they live.
    if (level != ZyError::LEVEL_ERROR || !on_main_thread())
        return;
    ZySD notice;
    notice["type"] = "error";
    notice["error"] = message;
    mReplyPump.post(notice);
    // Bounded by the wall clock: the frame clock may not exist this early or this late.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (mChild->getWritePipe().size() && std::chrono::steady_clock::now() < deadline)
        ZyEventPumps::instance().obtain("mainloop").post(ZySD());
}

ZyRode* ZyRode::create(const ZyProcess::Params& params, bool raise)
{
    try
    {
        return new ZyRodeImpl(params);
    }
    catch (const Error& error)
    {
        if (raise)
            throw;
        ZY_WARNS("ZyRode") << error.what() << ZY_ENDL;
        return nullptr;
    }
}

ZyRode* ZyRode::create(const std::string& desc, const std::vector<std::string>& words, bool raise)
{
    ZyProcess::Params params;
    params.desc = desc;
    if (!words.empty())
    {
        params.executable = words.front();
        for (std::size_t i = 1; i < words.size(); ++i)
            params.args.add(words[i]);
    }
    return create(params, raise);
}

ZyRode* ZyRode::create(const std::string& desc, const std::string& command, bool raise)
{
    return create(desc, splitCommand(command), raise);
}

std::vector<std::string> ZyRode::splitCommand(const std::string& command)
{
    std::vector<std::string> words;
    ZyStringUtil::getTokens(command, words, " \t\r\n", "", "\"'", "\\");
    return words;
}
