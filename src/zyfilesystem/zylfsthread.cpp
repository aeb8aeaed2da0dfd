// The local file thread: queued write and read requests performed with the portable runtime's
// file calls on the "LFS" thread, each responder told exactly once.
#include "zylfsthread.h"

#include "zyapr.h"

#include <apr_file_io.h>

ZyLFSThread* ZyLFSThread::sLocal = nullptr;

ZyLFSThread::Responder::~Responder() = default;

void ZyLFSThread::initClass(bool threaded)
{
    ZY_ASSERT(sLocal == nullptr);
    sLocal = new ZyLFSThread(threaded);
}

std::int32_t ZyLFSThread::updateClass(std::uint32_t ms_elapsed)
{
    return sLocal->update(float(ms_elapsed));
}

void ZyLFSThread::cleanupClass()
{
    sLocal->setQuitting();
    // A threaded one aborts what is left as it drains; without a thread nothing is quitting, so
    // the requests are simply run here, a slice at a time (a zero slice would run none).
    const float slice_ms = sLocal->isThreaded() ? 0.f : 10.f;
    while (sLocal->getPending() != 0)
    {
        (void)sLocal->update(slice_ms);
        yield();
    }
    sLocal->shutdown();
    delete sLocal;
    sLocal = nullptr;
}

ZyLFSThread::ZyLFSThread(bool threaded) : ZyQueuedThread("LFS", threaded)
{
    if (!mLocalAPRFilePoolp)
        mLocalAPRFilePoolp = new ZyVolatileAPRPool(true, nullptr, 0, true);
}

ZyLFSThread::~ZyLFSThread()
{
    // The thread must be gone before the requests' owner is: shut down here, where this class's
    // part of the object still exists.
    shutdown();
}

std::int32_t ZyLFSThread::getPending()
{
    return mOutstanding.load();
}

ZyLFSThread::handle_t ZyLFSThread::write(const std::string& filename, std::uint8_t* buffer, std::int32_t offset,
                                         std::int32_t numbytes, Responder* responder)
{
    const handle_t handle = generateHandle();
    Request* request = new Request(this, handle, OP_WRITE, filename, buffer, offset, numbytes, responder);
    if (!addRequest(request))
    {
        ZY_ERRS() << "ZyLFSThread::read called after ZyLFSThread::cleanupClass()" << ZY_ENDL;
        request->deleteRequest();
        return nullHandle();
    }
    return handle;
}

ZyLFSThread::Request::Request(ZyLFSThread* thread, handle_t handle, operation_t op, const std::string& filename,
                              std::uint8_t* buffer, std::int32_t offset, std::int32_t numbytes, Responder* responder)
    : QueuedRequest(handle, FLAG_AUTO_COMPLETE), mOwner(thread), mOp(op), mPath(filename), mData(buffer),
      mFileOffset(offset), mLength(numbytes), mCallback(responder)
{
    ++mOwner->mOutstanding;
    if (numbytes <= 0)
    {
        ZY_WARNS() << "ZyLFSThread: Request with numbytes = " << numbytes << ZY_ENDL;
    }
}

ZyLFSThread::Request::~Request()
{
    --mOwner->mOutstanding;
}

bool ZyLFSThread::Request::processRequest()
{
    ZyVolatileAPRPool* pool = mOwner->getLocalAPRFilePool();
    switch (mOp)
    {
    case OP_READ:
    {
        ZyAPRFile infile;
        if (infile.open(mPath, APR_FOPEN_READ | APR_FOPEN_BINARY, pool) != APR_SUCCESS)
        {
            ZY_WARNS() << "ZyLFS: Unable to read file: " << mPath << ZY_ENDL;
            mTransferred = 0;
            return true;
        }
        // A negative offset places the read at the end of the file, where there is nothing.
        const std::int32_t off = mFileOffset < 0 ? infile.seek(APR_END, 0) : infile.seek(APR_SET, mFileOffset);
        if (off < 0)
        {
            // The file refused the seek (it is not a plain file, say): nothing to read.
            ZY_WARNS() << "ZyLFS: Unable to read file (seek failed): " << mPath << ZY_ENDL;
            mTransferred = 0;
            return true;
        }
        mTransferred = mLength > 0 ? infile.read(mData, mLength) : 0;
        return true;
    }
    case OP_WRITE:
    {
        std::int32_t flags = APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_BINARY;
        if (mFileOffset < 0)
            flags |= APR_FOPEN_APPEND;
        ZyAPRFile outfile;
        if (outfile.open(mPath, flags, pool) != APR_SUCCESS)
        {
            ZY_WARNS() << "ZyLFS: Unable to write file: " << mPath << ZY_ENDL;
            mTransferred = 0;
            return true;
        }
        if (mFileOffset >= 0 && outfile.seek(APR_SET, mFileOffset) < 0)
        {
            ZY_WARNS() << "ZyLFS: Unable to write file (seek failed): " << mPath << ZY_ENDL;
            mTransferred = 0;
            return true;
        }
        mTransferred = mLength > 0 ? outfile.write(mData, mLength) : 0;
        return true;
    }
    }
    ZY_ERRS() << "ZyLFSThread::unknown operation: " << int(mOp) << ZY_ENDL;
    return true;
}

void ZyLFSThread::Request::finishRequest(bool completed)
{
    if (mCallback)
    {
        mCallback->completed(completed ? mTransferred : 0);
        mCallback = nullptr;
    }
}

void ZyLFSThread::Request::deleteRequest()
{
    if (getStatus() == STATUS_QUEUED)
    {
        ZY_ERRS() << "Attempt to delete a queued ZyLFSThread::Request!" << ZY_ENDL;
    }
    if (mCallback)
    {
        mCallback->completed(0);
        mCallback = nullptr;
    }
    QueuedRequest::deleteRequest();
}
