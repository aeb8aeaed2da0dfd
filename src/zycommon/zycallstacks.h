// A short trail of marks of the places the code has passed, printed when a thread dies.
#pragma once

namespace ZyError
{
class ZyCallStacks
{
public:
    /// Appends "<function> line <line> "; a full trail (512 marks) is emptied first. Skipped
    /// when another thread is pushing or printing.
    static void push(const char* function, int line);
    /// Logs the trail at INFO level between two banners, newest mark first, then empties it.
    static void print();
    static void clear();
    /// Empties the trail at shutdown.
    static void cleanup();
};
} // namespace ZyError
