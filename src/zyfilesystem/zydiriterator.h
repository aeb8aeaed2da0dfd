// ZyDirIterator: walks the entries of one directory and hands out the names matching a glob
// such as "*.xml" or "*.{png,jpg}".
#pragma once

#include <memory>
#include <string>

class ZyDirIterator
{
public:
    /// Never throws: a missing directory or a malformed mask leaves the iterator invalid.
    ZyDirIterator(const std::string& dirname, const std::string& mask);
    ~ZyDirIterator();
    ZyDirIterator(const ZyDirIterator&) = delete;
    ZyDirIterator& operator=(const ZyDirIterator&) = delete;

    /// The next matching entry name (not its path) in `fname`; false, with `fname` empty, when
    /// the walk is over or the iterator is invalid.
    [[nodiscard]] bool next(std::string& fname);

    /// Translates a glob into a regular expression; false (with a warning) when its braces do not
    /// balance.
    [[nodiscard]] static bool globToRegex(const std::string& glob, std::string& regex);

    class Impl;

private:
    std::unique_ptr<Impl> mImpl;
};
