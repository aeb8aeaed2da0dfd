// Directory walk filtered by a glob translated once into a regular expression.
#include "zydiriterator.h"

#include "zyerror.h"

#include <boost/filesystem.hpp>
#include <boost/regex.hpp>

namespace fs = boost::filesystem;

class ZyDirIterator::Impl
{
public:
    Impl(const std::string& dirname, const std::string& mask);
    bool next(std::string& fname);

private:
    boost::regex mPattern;
    fs::directory_iterator mCursor;
    bool mValid = false;
};

bool ZyDirIterator::globToRegex(const std::string& glob, std::string& regex)
{
    regex.clear();
    regex.reserve(glob.size() * 2);
    int braces = 0;
    bool escaped = false;
    bool square_open = false;
    for (std::size_t i = 0; i < glob.size(); ++i)
    {
        const char c = glob[i];
        switch (c)
        {
        case '*':
            if (i == 0)
                regex += "[^.].*";
            else
                regex += escaped ? "*" : ".*";
            break;
        case '?':
            regex += escaped ? '?' : '.';
            break;
        case '{':
            ++braces;
            regex += '(';
            break;
        case '}':
            if (!braces)
            {
                ZY_WARNS() << "glob_to_regex: Closing brace without an equivalent opening brace: " << glob
                           << ZY_ENDL;
                return false;
            }
            --braces;
            regex += ')';
            break;
        case ',':
            regex += braces ? '|' : ',';
            break;
        case '!':
            regex += square_open ? '^' : '!';
            break;
        case '$':
        case '(':
        case ')':
        case '+':
        case '.':
        case '^':
        case '|':
            regex += '\\';
            regex += c;
            break;
        default:
            regex += c;
            break;
        }
        escaped = c == '\\';
        square_open = c == '[';
    }
    if (braces)
    {
        ZY_WARNS() << "glob_to_regex: Unterminated brace expression: " << glob << ZY_ENDL;
        return false;
    }
    return true;
}

ZyDirIterator::Impl::Impl(const std::string& dirname, const std::string& mask)
{
    const fs::path dir(dirname);
    try
    {
        if (!fs::is_directory(dir))
        {
            ZY_WARNS() << "Invalid path: \"" << dirname << "\"" << ZY_ENDL;
            return;
        }
    }
    catch (const fs::filesystem_error& e)
    {
        ZY_WARNS() << e.what() << ZY_ENDL;
        return;
    }

    try
    {
        mCursor = fs::directory_iterator(dir);
    }
    catch (const fs::filesystem_error& e)
    {
        ZY_WARNS() << e.what() << ZY_ENDL;
        return;
    }

    std::string expression;
    if (!ZyDirIterator::globToRegex(mask, expression))
        return;

    try
    {
        mPattern = expression;
    }
    catch (const boost::regex_error& e)
    {
        ZY_WARNS() << "\"" << expression << "\" is not a valid regular expression: " << e.what() << ZY_ENDL;
        return;
    }
    mValid = true;
}

bool ZyDirIterator::Impl::next(std::string& fname)
{
    fname.clear();
    if (!mValid)
    {
        ZY_WARNS() << "The iterator is not correctly initialized." << ZY_ENDL;
        return false;
    }

    bool found = false;
    try
    {
        while (!found && mCursor != fs::directory_iterator())
        {
            const std::string name = mCursor->path().filename().string();
            bool match = false;
            try
            {
                match = boost::regex_match(name, mPattern);
            }
            catch (const std::runtime_error&)
            {
                // A pattern too complex for this name counts as no match.
            }
            if (match)
            {
                fname = name;
                found = true;
            }
            ++mCursor;
        }
    }
    catch (const fs::filesystem_error& e)
    {
        ZY_WARNS() << e.what() << ZY_ENDL;
    }
    return found;
}

ZyDirIterator::ZyDirIterator(const std::string& dirname, const std::string& mask)
    : mImpl(std::make_unique<Impl>(dirname, mask))
{
}

ZyDirIterator::~ZyDirIterator() = default;

bool ZyDirIterator::next(std::string& fname)
{
    return mImpl->next(fname);
}
