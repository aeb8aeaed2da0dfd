// The response holds one reference on its body for as long as it lives.
#include "httpresponse.h"

#include "bufferarray.h"

namespace ZyCore
{
HttpResponse::HttpResponse() = default;

HttpResponse::~HttpResponse()
{
    setBody(nullptr);
}

void HttpResponse::setBody(BufferArray* body)
{
    if (body == mBufferArray)
        return;
    if (mBufferArray)
        mBufferArray->release();
    if (body)
        body->addRef();
    mBufferArray = body;
}

std::size_t HttpResponse::getBodySize() const
{
    return mBufferArray ? mBufferArray->size() : 0;
}
} // namespace ZyCore
