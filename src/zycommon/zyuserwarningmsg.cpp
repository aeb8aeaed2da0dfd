// The user-warning handler and its texts, set once at start-up.
#include "zyuserwarningmsg.h"

namespace
{
const char* const kDownloadAddress = "https://orvanta.org/download";
const char* const kSupportAddress = "https://support.orvanta.org";

struct State
{
    ZyError::ZyUserWarningMsg::Handler handler;
    std::string outOfMemoryTitle;
    std::string outOfMemoryMessage;
};

State& state()
{
    static State* s = new State;
    return *s;
}

std::string missingFilesMessage()
{
    return std::string("Orvanta viewer couldn't access some of the files it needs and will be "
                       "closed.\n\nPlease reinstall viewer from ") +
           " " + kDownloadAddress + " and contact " + kSupportAddress +
           " if issue persists after reinstall.";
}
} // namespace

namespace ZyError
{
void ZyUserWarningMsg::setHandler(const Handler& handler)
{
    state().handler = handler;
}

void ZyUserWarningMsg::setOutOfMemoryStrings(const std::string& title, const std::string& message)
{
    state().outOfMemoryTitle = title;
    state().outOfMemoryMessage = message;
}

void ZyUserWarningMsg::show(const std::string& message, int type)
{
    if (state().handler)
        state().handler(std::string(), message, type);
}

void ZyUserWarningMsg::showOutOfMemory()
{
    const State& s = state();
    if (s.handler && !s.outOfMemoryTitle.empty())
        s.handler(s.outOfMemoryTitle, s.outOfMemoryMessage, TYPE_OUT_OF_MEMORY);
}

void ZyUserWarningMsg::showMissingFiles()
{
    if (state().handler)
        state().handler("Missing Files", missingFilesMessage(), TYPE_MISSING_FILES);
}
} // namespace ZyError
