// ZyLFSThread: local file reads and writes moved off the main thread. A caller hands over a path,
// a buffer it keeps alive, an offset, a byte count and a responder; the "LFS" thread performs the
// transfer and tells the responder how many bytes moved. The process has one, sLocal.
#pragma once

#include "zyerror.h"
#include "zypointer.h"
#include "zyqueuedthread.h"
#include "zythreadsaferefcount.h"

#include <atomic>
#include <cstdint>
#include <string>

class ZyLFSThread : public ZyQueuedThread
{
    ZY_LOG_CLASS(ZyLFSThread);

public:
    enum operation_t : std::int32_t
    {
        OP_READ = 0,
        OP_WRITE = 1
    };

    /// Told once per request how many bytes were transferred (0 on failure or abort), on the
    /// thread that processed it.
    class Responder : public ZyThreadSafeRefCount
    {
    public:
        virtual void completed(std::int32_t bytes) = 0;

    protected:
        ~Responder() override;
    };

    class Request : public QueuedRequest
    {
    public:
        /// A byte count of 0 or less is warned about; such a request transfers nothing.
        Request(ZyLFSThread* thread, handle_t handle, operation_t op, const std::string& filename,
                std::uint8_t* buffer, std::int32_t offset, std::int32_t numbytes, Responder* responder);

        bool processRequest() override;
        void finishRequest(bool completed) override;
        /// Fatal for a request still queued; a responder not yet told hears 0 bytes.
        void deleteRequest() override;

        std::int32_t getTransferred() const { return mTransferred; }

    protected:
        ~Request() override;

    private:
        ZyLFSThread* mOwner;
        operation_t mOp;
        std::string mPath;
        std::uint8_t* mData;
        std::int32_t mFileOffset; // negative: the end of the file
        std::int32_t mLength;
        std::int32_t mTransferred = 0;
        ZyPointer<Responder> mCallback;
    };

    static void initClass(bool threaded);
    /// Runs or wakes the thread; the number of requests not yet finished.
    static std::int32_t updateClass(std::uint32_t ms_elapsed);
    /// Finishes what is queued (aborting it when threaded), shuts the thread down and deletes it.
    static void cleanupClass();

    static ZyLFSThread* sLocal;

    explicit ZyLFSThread(bool threaded = true);
    ~ZyLFSThread() override;

    /// The requests made and not yet finished and deleted. (The request queue also carries the
    /// thread's periodic update items, so its length would never settle at 0 while updating.)
    std::int32_t getPending() override;

    /// Queues a write of `numbytes` from `buffer` at `offset` (negative: appended); the buffer
    /// must live until the responder is called. The request's handle. Reads are made by
    /// adding a Request with OP_READ.
    handle_t write(const std::string& filename, std::uint8_t* buffer, std::int32_t offset, std::int32_t numbytes,
                   Responder* responder);

private:
    std::atomic<std::int32_t> mOutstanding{0};
};
