// Reading the viewer's settings from the foundation library, which cannot link the settings
// store: a request on the settings event API ("ZyViewerControl") answered synchronously.
//   ZySD sizes = Zy::CommonControl::get("Global", "ThreadPoolSizes");   // throws Error
#pragma once

#include "zyexception.h"
#include "zysd.h"

#include <string>

namespace Zy
{
class CommonControl
{
public:
    class Error : public ZyException
    {
    public:
        using ZyException::ZyException;
    };
    /// Nothing answered the request.
    class NoListener : public Error
    {
    public:
        using Error::Error;
    };
    /// The settings event API answered with an error.
    class ParamError : public Error
    {
    public:
        using Error::Error;
    };

    /// Posts `params` (with "reply" filled in) to "ZyViewerControl"; the reply without its
    /// "error" and "reqid" members.
    static ZySD access(const ZySD& params);
    /// The value of a setting of a settings group; undefined when the reply carries none.
    static ZySD get(const std::string& group, const std::string& key);
};
} // namespace Zy
