// Request headers going out and reply headers coming back: (name, value) pairs in insertion
// order, duplicates kept, names compared byte for byte (reply names arrive lower case).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ZyCore
{
class HttpHeaders
{
public:
    typedef std::pair<std::string, std::string> header_t;
    typedef std::vector<header_t> container_t;
    typedef container_t::const_iterator const_iterator;
    typedef std::shared_ptr<HttpHeaders> ptr_t;

    HttpHeaders() = default;
    virtual ~HttpHeaders();
    HttpHeaders(const HttpHeaders&) = delete;
    HttpHeaders& operator=(const HttpHeaders&) = delete;

    /// Adds the pair at the end; never replaces an existing header.
    void append(const std::string& name, const std::string& value);
    void append(const char* name, const char* value);
    /// The value of the last pair named name, if any.
    std::optional<std::string> find(const std::string& name) const;
    /// Removes the first pair named name; later duplicates stay.
    void remove(const std::string& name);
    void clear() { mHeaders.clear(); }
    bool empty() const { return mHeaders.empty(); }
    std::size_t size() const { return mHeaders.size(); }

    const_iterator begin() const { return mHeaders.begin(); }
    const_iterator end() const { return mHeaders.end(); }

private:
    container_t mHeaders;
};
} // namespace ZyCore
