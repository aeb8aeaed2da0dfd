// Warnings that must reach the user in a message box (out of memory, missing application files)
// even when the normal user interface may be gone.
#pragma once

#include <functional>
#include <string>

namespace ZyError
{
class ZyUserWarningMsg
{
public:
    /// Shows one warning: title (empty for the handler's own default), message, type code.
    typedef std::function<void(const std::string& title, const std::string& message, int type)>
        Handler;

    static constexpr int TYPE_OUT_OF_MEMORY = 1;
    static constexpr int TYPE_MISSING_FILES = 2;

    static void setHandler(const Handler& handler);
    /// The translated title and message of the out-of-memory warning.
    static void setOutOfMemoryStrings(const std::string& title, const std::string& message);
    static void show(const std::string& message, int type);
    /// Shows nothing until the texts are set.
    static void showOutOfMemory();
    static void showMissingFiles();
};
} // namespace ZyError
