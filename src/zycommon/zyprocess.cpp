// Child processes over APR: launch, non-blocking pipes ticked from "mainloop", the poller that
// notices children ending, and termination events.
#include "zyprocess.h"

#include "zyapr.h"
#include "zyerror.h"
#include "zysdserialize.h"
#include "zystring.h"

#include <apr_portable.h>
#include <apr_signal.h>
#include <apr_strings.h>
#include <apr_thread_proc.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <streambuf>
#include <vector>

const ZyProcess::BasePipe::size_type ZyProcess::BasePipe::npos = static_cast<size_type>(-1);

namespace
{
const std::size_t CHUNK = 4096;

// Serialises launches (possibly on a worker thread) with the main thread's polling: both touch
// the runtime's child registry, the poller's count and its "mainloop" connection.
std::recursive_mutex& childLock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Every descriptor the program holds above the standard three is marked close-on-exec before a
// launch, so a child gets only the files it was given. The standard slots are handed over by
// dup2, which leaves the copies inheritable.
void closeOnExecAboveStandard()
{
#ifdef CLOSE_RANGE_CLOEXEC
    if (::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC) == 0)
        return;
#endif
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
    {
        const long limit = ::sysconf(_SC_OPEN_MAX);
        for (int fd = 3; fd < (limit > 0 ? limit : 1024); ++fd)
        {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC))
                (void)::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
        return;
    }
    while (dirent* entry = ::readdir(dir))
    {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd < 3)
            continue;
        const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            (void)::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
    }
    ::closedir(dir);
}

std::string aprText(apr_status_t status)
{
    char buffer[256];
    return apr_strerror(status, buffer, sizeof(buffer));
}

std::string reasonName(int reason)
{
    static const char* const names[] = {"APR_OC_REASON_DEATH",      "APR_OC_REASON_UNWRITABLE",
                                        "APR_OC_REASON_RESTART",    "APR_OC_REASON_UNREGISTER",
                                        "APR_OC_REASON_LOST",       "APR_OC_REASON_RUNNING"};
    if (reason >= 0 && reason < 6)
        return names[reason];
    return "unknown reason " + std::to_string(reason);
}

std::string quoteArg(const std::string& text)
{
    return ZyStringUtil::quote(text, " \"", "\\");
}

/// Bytes waiting to be read, read through a standard stream; grows at the end, consumed at the
/// front. Consumed bytes are compacted away only once they are the larger part.
class ByteQueueBuf : public std::streambuf
{
public:
    ByteQueueBuf() { mData.reserve(128); reset(0); }
    std::size_t size() const { return static_cast<std::size_t>(egptr() - gptr()); }
    const char* data() const { return gptr(); }
    void append(const char* bytes, std::size_t count)
    {
        std::size_t offset = static_cast<std::size_t>(gptr() - eback());
        if (offset > 0 && offset >= size())
        {
            mData.erase(0, offset);
            offset = 0;
        }
        mData.append(bytes, count);
        reset(offset);
    }
    void consume(std::size_t count)
    {
        count = std::min(count, size());
        setg(eback(), gptr() + count, egptr());
    }

protected:
    int_type underflow() override { return gptr() < egptr() ? traits_type::to_int_type(*gptr()) : traits_type::eof(); }

private:
    void reset(std::size_t offset)
    {
        char* base = mData.data();
        setg(base, base + offset, base + mData.size());
    }
    std::string mData;
};

/// Bytes queued for writing: appended through a standard stream, taken from the front.
class ByteSinkBuf : public std::streambuf
{
public:
    ByteSinkBuf() { mData.reserve(128); }
    std::string& bytes() { return mData; }
    const std::string& bytes() const { return mData; }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            mData.push_back(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override
    {
        mData.append(s, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string mData;
};

std::set<const ZyProcess*>& liveProcesses()
{
    static std::set<const ZyProcess*> live;
    return live;
}

struct PendingStatus
{
    ZyProcess* process;
    int reason;
    int status;
};
std::vector<PendingStatus>* gPendingStatus = nullptr;

void statusCallback(int reason, void* data, int status)
{
    // Collected while the runtime walks its registry and handled after it: a handler may end
    // other processes, whose records the walk must not meet half freed.
    PendingStatus pending{static_cast<ZyProcess*>(data), reason, status};
    if (gPendingStatus)
        gPendingStatus->push_back(pending);
    else
        pending.process->handle_status(reason, status);
}
} // namespace

struct ZyProcess::ProcRecord
{
    apr_proc_t proc{};
};

// ---------------------------------------------------------------------------------------------
class ZyProcess::WritePipeImpl : public ZyProcess::WritePipe
{
    ZY_LOG_CLASS(ZyProcess);

public:
    WritePipeImpl(const std::string& desc, apr_file_t* file) : mDesc(desc), mFile(file), mStream(&mBuf)
    {
        mConnection = ZyEventPumps::instance().obtain("mainloop").listen(
            ZyEventPump::inventName("WritePipe"), [this](const ZySD&) {
                tick();
                return false;
            });
        // A child that closed its input makes writes fail instead of ending the program.
        ::signal(SIGPIPE, SIG_IGN);
    }
    ~WritePipeImpl() override { mConnection.disconnect(); }

    std::ostream& get_ostream() override { return mStream; }
    size_type size() const override { return mBuf.bytes().size(); }

    /// Forgets what is queued: nobody will read it.
    void drop(const std::string& why)
    {
        std::string& queue = mBuf.bytes();
        if (!queue.empty())
        {
            ZY_WARNS("ZyProcess") << "dropping " << queue.size() << " unwritten bytes for " << mDesc << ": " << why
                                  << ZY_ENDL;
            queue.clear();
        }
    }

    void tick()
    {
        std::string& queue = mBuf.bytes();
        if (queue.empty() || !mFile)
            return;
        const std::size_t queued = queue.size();
        std::size_t written = 0;
        while (written < queued)
        {
            const std::size_t chunk = std::min(CHUNK, queued - written);
            apr_size_t count = chunk;
            const apr_status_t status = apr_file_write(mFile, queue.data() + written, &count);
            if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status))
            {
                ZY_WARNS("ZyProcess") << "apr_file_write(" << chunk << ") on " << mDesc << " got " << status << ":"
                                      << ZY_ENDL;
                (void)zy_apr_warn_status(status);
            }
            ZY_DEBUGS("ZyProcess") << "wrote " << count << " of " << chunk << " bytes to " << mDesc << " (original "
                                   << queued << ")," << " code " << status << ": " << aprText(status) << ZY_ENDL;
            written += count;
            if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status))
            {
                // The child's end is gone (or broken): retrying every frame can never succeed.
                queue.erase(0, written);
                drop("the pipe failed");
                return;
            }
            if (count < chunk)
                break;
        }
        queue.erase(0, written);
    }

private:
    std::string mDesc;
    apr_file_t* mFile;
    ZyBoundListener mConnection;
    ByteSinkBuf mBuf;
    std::ostream mStream;
};

// ---------------------------------------------------------------------------------------------
class ZyProcess::ReadPipeImpl : public ZyProcess::ReadPipe
{
    ZY_LOG_CLASS(ZyProcess);

public:
    ReadPipeImpl(ZyProcess& owner, const std::string& desc, apr_file_t* file, FILESLOT slot)
        : mOwner(owner), mDesc(desc), mFile(file), mSlot(slot), mStream(&mBuf), mPump("ReadPipe", true)
    {
        mConnection = ZyEventPumps::instance().obtain("mainloop").listen(
            ZyEventPump::inventName("ReadPipe"), [this](const ZySD&) {
                tick();
                return false;
            });
    }
    ~ReadPipeImpl() override { mConnection.disconnect(); }

    size_type size() const override { return mBuf.size(); }
    std::istream& get_istream() override
    {
        mStream.clear();
        return mStream;
    }
    std::string getline() override { return ZyProcess::getline(get_istream()); }
    std::string read(size_type len) override
    {
        const size_type count = std::min(len, size());
        std::string out(mBuf.data(), count);
        mBuf.consume(count);
        return out;
    }
    std::string peek(size_type offset, size_type len) const override
    {
        const size_type start = std::min(offset, size());
        const size_type count = std::min(len, size() - start);
        return std::string(mBuf.data() + start, count);
    }
    size_type find(const std::string& seek, size_type offset) const override
    {
        if (seek.size() == 1)
            return find(seek[0], offset);
        if (offset > size())
            return npos;
        const char* begin = mBuf.data();
        const char* end = begin + size();
        const char* found = std::search(begin + offset, end, seek.begin(), seek.end());
        return found == end && !seek.empty() ? npos : static_cast<size_type>(found - begin);
    }
    size_type find(char seek, size_type offset) const override
    {
        if (offset >= size())
            return npos;
        const void* found = std::memchr(mBuf.data() + offset, seek, size() - offset);
        return found ? static_cast<size_type>(static_cast<const char*>(found) - mBuf.data()) : npos;
    }
    ZyEventPump& getPump() override { return mPump; }
    void setLimit(size_type limit) override { mLimit = limit; }
    size_type getLimit() const override { return mLimit; }
    void setMaxBuffer(size_type bytes) override { mMaxBuffer = bytes; }
    size_type getMaxBuffer() const override { return mMaxBuffer; }

    /// With `drain`, reads on until the end of file or until nothing is waiting: the child has
    /// ended, so what it wrote last must not be left behind.
    void tick(bool drain = false)
    {
        if (mEOF)
            return;
        std::size_t appended = 0;
        char chunk[CHUNK];
        for (;;)
        {
            apr_size_t count = CHUNK;
            const apr_status_t status = apr_file_read(mFile, chunk, &count);
            if (status == APR_SUCCESS || APR_STATUS_IS_EAGAIN(status))
            {
                ZY_DEBUGS("ZyProcess") << "filled " << count << " of " << CHUNK << " bytes from " << mDesc << ZY_ENDL;
                mBuf.append(chunk, count);
                appended += count;
                if (size() > mMaxBuffer)
                {
                    // A child that writes faster than anyone reads would take all memory.
                    ZY_WARNS("ZyProcess") << mDesc << ": " << size() << " unread bytes pass the bound of "
                                          << mMaxBuffer << "; stopping the child" << ZY_ENDL;
                    endReading();
                    (void)mOwner.kill("output bound");
                    break;
                }
                if (count < CHUNK && !(drain && count > 0))
                    break;
                continue;
            }
            if (APR_STATUS_IS_EOF(status))
                ZY_DEBUGS("ZyProcess") << "EOF on " << mDesc << ZY_ENDL;
            else
            {
                ZY_WARNS("ZyProcess") << "apr_file_read(" << CHUNK << ") on " << mDesc << " got " << status << ":"
                                      << ZY_ENDL;
                (void)zy_apr_warn_status(status);
            }
            endReading();
            break;
        }
        if (appended || mEOF)
        {
            ZySD event;
            event["data"] = peek(0, mLimit);
            event["len"] = static_cast<ZySD::Integer>(size());
            event["slot"] = static_cast<ZySD::Integer>(mSlot);
            event["name"] = whichfile(mSlot);
            event["desc"] = mDesc;
            event["eof"] = mEOF;
            // Last: a listener may destroy the process, and this pipe with it.
            mPump.post(event);
        }
    }

private:
    void endReading()
    {
        mConnection.disconnect();
        mEOF = true;
    }

    ZyProcess& mOwner;
    std::string mDesc;
    apr_file_t* mFile;
    FILESLOT mSlot;
    ZyBoundListener mConnection;
    ByteQueueBuf mBuf;
    std::istream mStream;
    ZyEventStream mPump;
    size_type mLimit = 0;
    size_type mMaxBuffer = DEFAULT_MAX_BUFFER;
    bool mEOF = false;
};

// ---------------------------------------------------------------------------------------------
ZyProcess::FileParam::FileParam(const std::string& tp, const std::string& nm)
{
    if (!tp.empty())
        type = tp;
    if (!nm.empty())
        name = nm;
}

std::string ZyProcess::whichfile(int index)
{
    static const char* const names[] = {"stdin", "stdout", "stderr"};
    if (index >= 0 && index < NSLOTS)
        return names[index];
    return "file slot " + std::to_string(index);
}

std::ostream& operator<<(std::ostream& out, const ZyProcess::Params& params)
{
    if (params.cwd.isProvided())
        out << "cd " << quoteArg(params.cwd()) << ": ";
    out << quoteArg(params.executable());
    for (const auto& arg : params.args)
        out << ' ' << quoteArg(arg.getValue());
    return out;
}

ZyProcessPtr ZyProcess::create(const Params& params)
{
    try
    {
        return ZyProcessPtr(new ZyProcess(params));
    }
    catch (const ZyProcessError& error)
    {
        ZY_WARNS("ZyProcess") << error.what() << ZY_ENDL;
        if (params.postend.isProvided() && !params.postend().empty())
        {
            ZySD event;
            event["desc"] = params.desc.isProvided() ? params.desc() : basename(params.executable());
            event["state"] = static_cast<ZySD::Integer>(UNSTARTED);
            event["string"] = error.what();
            ZyEventPumps::instance().obtain(params.postend()).post(event);
        }
        return ZyProcessPtr();
    }
}

ZyProcess::ZyProcess(const Params& params) : mProc(std::make_unique<ProcRecord>())
{
    mAttached = params.attached.isProvided() ? params.attached() : params.autokill();
    if (!params.validateBlock(false))
    {
        std::ostringstream text;
        ZyParamSDParser parser;
        ZySD rendered;
        parser.writeSD(rendered, params);
        text << "not launched: failed parameter validation\n" << rendered;
        throw ZyProcessError(text.str());
    }
    if (params.postend.isProvided())
        mPostend = params.postend();

    std::lock_guard<std::recursive_mutex> guard(childLock());
    if (apr_pool_create_ex(&mPool, gAPRPoolp, nullptr, nullptr) != APR_SUCCESS || !mPool)
    {
        mPool = nullptr;
        throw ZyProcessError("failed to create apr pool");
    }
    // From here a throw must give the pool back: the destructor does not run.
    struct PoolGuard
    {
        apr_pool_t*& pool;
        bool keep = false;
        ~PoolGuard()
        {
            if (!keep && pool)
            {
                apr_pool_destroy(pool);
                pool = nullptr;
            }
        }
    } poolGuard{mPool};

    apr_procattr_t* procattr = nullptr;
    auto check = [](apr_status_t status, const char* what) {
        if (status != APR_SUCCESS)
        {
            (void)zy_apr_warn_status(status);
            throw ZyProcessError(what);
        }
    };
    check(apr_procattr_create(&procattr, mPool), "apr_procattr_create(&procattr, mPool) failed");

    apr_int32_t select[NSLOTS] = {APR_NO_PIPE, APR_NO_PIPE, APR_NO_PIPE};
    std::size_t slot = 0;
    for (const FileParam& file : params.files)
    {
        const std::string type = file.type.isProvided() ? file.type() : std::string();
        const std::string name = file.name.isProvided() ? file.name() : std::string();
        if (type == "pipe")
        {
            if (slot < NSLOTS)
                select[slot] = APR_CHILD_BLOCK;
            if (!name.empty())
                ZY_WARNS("ZyProcess") << "For " << params.executable() << ": internal names for reusing pipes ('"
                                      << name << "' for " << whichfile(static_cast<int>(slot))
                                      << ") are not yet supported -- creating distinct pipe" << ZY_ENDL;
        }
        else if (!type.empty())
        {
            throw ZyProcessError("For " + params.executable() + ": unsupported FileParam for " +
                                 whichfile(static_cast<int>(slot)) + ": type='" + type + "', name='" + name + "'");
        }
        ++slot;
    }
    check(apr_procattr_io_set(procattr, select[STDIN], select[STDOUT], select[STDERR]),
          "apr_procattr_io_set(procattr, select[STDIN], select[STDOUT], select[STDERR]) failed");
    check(apr_procattr_cmdtype_set(procattr, APR_PROGRAM_PATH),
          "apr_procattr_cmdtype_set(procattr, APR_PROGRAM_PATH) failed");
    check(apr_procattr_error_check_set(procattr, 1), "apr_procattr_error_check_set(procattr, 1) failed");
    if (params.cwd.isProvided())
        check(apr_procattr_dir_set(procattr, params.cwd().c_str()),
              "apr_procattr_dir_set(procattr, params.cwd().c_str()) failed");

    std::vector<const char*> argv;
    argv.push_back(params.executable().c_str());
    for (const auto& arg : params.args)
        argv.push_back(arg.getValue().c_str());
    argv.push_back(nullptr);

    closeOnExecAboveStandard();
    apr_proc_t& proc = mProc->proc;
    const apr_status_t started =
        apr_proc_create(&proc, params.executable().c_str(), argv.data(), nullptr, procattr, mPool);
    if (started != APR_SUCCESS)
    {
        (void)zy_apr_warn_status(started);
        std::ostringstream text;
        text << params << " failed";
        throw ZyProcessError(text.str());
    }
    poolGuard.keep = true;
    mProcessID = static_cast<std::uint32_t>(proc.pid);
    mChildIn = proc.in;
    mChildOut = proc.out;
    mChildErr = proc.err;

    apr_proc_other_child_register(&proc, &statusCallback, this, proc.in, mPool);
    mRegistered = true;
    liveProcesses().insert(this);
    ZyProcessListener::instance().addPoll(*this);
    mStatus.mState = RUNNING;

    mDesc = (params.desc.isProvided() ? params.desc() : basename(params.executable())) + " (" +
            std::to_string(mProcessID) + ")";
    // Arguments may carry secrets (tokens, passwords): only their number at INFO.
    ZY_INFOS("ZyProcess") << mDesc << ": launched " << quoteArg(params.executable()) << " with "
                          << params.args.size() << " argument(s)" << ZY_ENDL;
    ZY_DEBUGS("ZyProcess") << mDesc << ": launch description " << params << ZY_ENDL;

    if (select[STDIN] != APR_NO_PIPE)
        mPipes[STDIN] = std::make_unique<WritePipeImpl>(mDesc + " " + whichfile(STDIN), mChildIn);
    if (select[STDOUT] != APR_NO_PIPE)
        mPipes[STDOUT] = std::make_unique<ReadPipeImpl>(*this, mDesc + " " + whichfile(STDOUT), mChildOut, STDOUT);
    if (select[STDERR] != APR_NO_PIPE)
        mPipes[STDERR] = std::make_unique<ReadPipeImpl>(*this, mDesc + " " + whichfile(STDERR), mChildErr, STDERR);
}

void ZyProcess::unregisterChild()
{
    if (!mRegistered)
        return;
    mRegistered = false;
    apr_proc_other_child_unregister(this);
    ZyProcessListener::instance().dropPoll(*this);
}

ZyProcess::~ZyProcess()
{
    std::lock_guard<std::recursive_mutex> guard(childLock());
    liveProcesses().erase(this);
    if (zy_apr_is_initialized() && mPool)
    {
        if (mStatus.mState == RUNNING)
            unregisterChild();
        if (mAttached)
            (void)kill("destructor");
        // The pipes go before the pool that owns their files.
        for (auto& pipe : mPipes)
            pipe.reset();
        apr_pool_destroy(mPool);
        mPool = nullptr;
    }
}

bool ZyProcess::kill(const std::string& who)
{
    if (mStatus.mState != RUNNING)
        return true;
    ZY_INFOS("ZyProcess") << who << " killing " << mDesc << ZY_ENDL;
    const apr_status_t status = apr_proc_kill(&mProc->proc, SIGTERM);
    if (status != APR_SUCCESS)
        (void)zy_apr_warn_status(status);
    return mStatus.mState != RUNNING;
}

void ZyProcess::handle_status(int reason, int status)
{
    ZY_DEBUGS("ZyProcess") << mDesc << ": handle_status(" << reasonName(reason) << ", " << status << ")" << ZY_ENDL;
    if (reason != APR_OC_REASON_DEATH && reason != APR_OC_REASON_LOST)
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(childLock());
        unregisterChild();
    }
    mStatus.mState = EXITED;
    for (int slot = 0; slot < NSLOTS; ++slot)
        if (auto* pipe = dynamic_cast<ReadPipeImpl*>(mPipes[slot].get()))
            pipe->tick(true);
    // Nobody is left to read queued input.
    if (auto* pipe = dynamic_cast<WritePipeImpl*>(mPipes[STDIN].get()))
        pipe->drop("the child has ended");

    if ((status & 0x7f) == 0)
        mStatus = {EXITED, (status >> 8) & 0xff};
    else if ((status & 0x7f) == 0x7f)
        mStatus = {EXITED, status};
    else
        mStatus = {KILLED, status & 0x7f};
    const std::string text = getStatusString();
    ZY_INFOS("ZyProcess") << text << ZY_ENDL;
    if (!mPostend.empty())
    {
        ZySD event;
        event["id"] = static_cast<ZySD::Integer>(mProcessID);
        event["desc"] = mDesc;
        event["state"] = static_cast<ZySD::Integer>(mStatus.mState);
        event["data"] = static_cast<ZySD::Integer>(mStatus.mData);
        event["string"] = text;
        // Last: a listener may destroy this process.
        ZyEventPumps::instance().obtain(mPostend).post(event);
    }
}

std::string ZyProcess::getStatusString(const std::string& desc, const Status& status)
{
    switch (status.mState)
    {
    case UNSTARTED:
        return desc + " was never launched";
    case RUNNING:
        return desc + " running";
    case EXITED:
        return desc + " exited with code " + std::to_string(status.mData);
    case KILLED:
    {
        const char* what = apr_signal_description_get(status.mData);
        return desc + " killed by signal " + std::to_string(status.mData) + " (" + (what ? what : "") + ")";
    }
    }
    return desc + " in unknown state " + std::to_string(static_cast<int>(status.mState)) + " (" +
           std::to_string(status.mData) + ")";
}

template <typename PIPETYPE> PIPETYPE* ZyProcess::getPipePtr(std::string& error, FILESLOT slot)
{
    if (static_cast<int>(slot) < 0 || slot >= NSLOTS)
    {
        error = mDesc + " has no slot " + std::to_string(static_cast<int>(slot));
        return nullptr;
    }
    if (!mPipes[slot])
    {
        error = mDesc + " " + whichfile(slot) + " not a monitored pipe";
        return nullptr;
    }
    PIPETYPE* pipe = dynamic_cast<PIPETYPE*>(mPipes[slot].get());
    if (!pipe)
    {
        error = mDesc + " " + whichfile(slot) + " not a " + PIPETYPE::typeName();
        return nullptr;
    }
    error.clear();
    return pipe;
}

ZyProcess::WritePipe& ZyProcess::getWritePipe(FILESLOT slot)
{
    std::string error;
    WritePipe* pipe = getPipePtr<WritePipe>(error, slot);
    if (!pipe)
        throw NoPipe(error);
    return *pipe;
}

ZyProcess::ReadPipe& ZyProcess::getReadPipe(FILESLOT slot)
{
    std::string error;
    ReadPipe* pipe = getPipePtr<ReadPipe>(error, slot);
    if (!pipe)
        throw NoPipe(error);
    return *pipe;
}

std::string ZyProcess::basename(const std::string& path)
{
    const std::size_t delim = path.find_last_of("/\\");
    return delim == std::string::npos ? path : path.substr(delim + 1);
}

std::string ZyProcess::getline(std::istream& in)
{
    std::string line;
    std::getline(in, line);
    const std::size_t keep = line.find_last_not_of('\r');
    // A line of nothing but carriage returns is empty text too.
    line.erase(keep == std::string::npos ? 0 : keep + 1);
    return line;
}

// ---------------------------------------------------------------------------------------------
ZyProcessListener& ZyProcessListener::instance()
{
    static ZyProcessListener listener;
    return listener;
}

void ZyProcessListener::addPoll(const ZyProcess&)
{
    std::lock_guard<std::recursive_mutex> guard(childLock());
    if (mCount++ == 0)
    {
        ZY_DEBUGS("ZyProcess") << "listening on \"mainloop\"" << ZY_ENDL;
        mConnection = ZyEventPumps::instance().obtain("mainloop").listen("ZyProcessListener",
                                                                          [this](const ZySD& e) { return tick(e); });
    }
}

void ZyProcessListener::dropPoll(const ZyProcess&)
{
    std::lock_guard<std::recursive_mutex> guard(childLock());
    if (--mCount == 0)
    {
        ZY_DEBUGS("ZyProcess") << "disconnecting from \"mainloop\"" << ZY_ENDL;
        mConnection.disconnect();
    }
}

bool ZyProcessListener::tick(const ZySD&)
{
    std::lock_guard<std::recursive_mutex> guard(childLock());
    ZY_DEBUGS("ZyProcess") << "calling apr_proc_other_child_refresh_all()" << ZY_ENDL;
    std::vector<PendingStatus> pending;
    gPendingStatus = &pending;
    apr_proc_other_child_refresh_all(APR_OC_REASON_RUNNING);
    gPendingStatus = nullptr;
    for (const PendingStatus& item : pending)
        if (liveProcesses().count(item.process))
            item.process->handle_status(item.reason, item.status);
    return false;
}
