// Runs a program as a child and talks with it in frames of structured data over its standard
// input and output: each frame is the body's byte count in ASCII decimal, ':' and the body.
// A packet {"pump": name, "data": event} from the child is posted on that pump; events the child
// asked for through its control API are written back to it the same way.
#pragma once

#include "zyexception.h"
#include "zyinstancetracker.h"
#include "zyprocess.h"

#include <cstdint>
#include <string>
#include <vector>

class ZyRode : public ZyInstanceTracker<ZyRode>
{
public:
    /// No executable, or a launch that failed.
    class Error : public ZyException
    {
    public:
        explicit Error(const std::string& what) : ZyException(what) {}
    };

    /// The largest body a child may announce; a larger one is a protocol violation.
    static const std::uint64_t MAX_FRAME_BYTES = 16u * 1024u * 1024u;

    virtual ~ZyRode() = default;

    /// The instance deletes itself when its child ends; the pointer is a handle only. With
    /// `raise` false an Error gives null.
    static ZyRode* create(const ZyProcess::Params& params, bool raise = false);
    /// The first word is the executable, the rest its arguments.
    static ZyRode* create(const std::string& desc, const std::vector<std::string>& words, bool raise = false);
    /// Splits the command line at blanks, honouring quotes and backslash escapes.
    static ZyRode* create(const std::string& desc, const std::string& command, bool raise = false);

    /// The words of a command line, as create splits it.
    static std::vector<std::string> splitCommand(const std::string& command);

protected:
    ZyRode() = default;
};
