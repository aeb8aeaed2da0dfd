// The URL path node tree, its responses and the registrar of node factories.
#include "zyhttpnode.h"

#include "zyerror.h"
#include "zysdserialize.h"

#include <algorithm>
#include <cctype>

#include <map>
#include <vector>

namespace
{
// The path's steps, without the empty ones that leading, trailing and doubled slashes make.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> steps;
    std::size_t start = 0;
    while (start <= path.size())
    {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            steps.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return steps;
}

// The context as it may be logged: credentials in the request headers are masked.
ZySD contextForLog(const ZySD& context)
{
    if (!context["request"]["headers"].isMap())
        return context;
    ZySD safe = context;
    ZySD& headers = safe["request"]["headers"];
    for (auto it = headers.beginMap(); it != headers.endMap(); ++it)
    {
        std::string name = it->first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name == "authorization" || name == "proxy-authorization" || name == "cookie" || name == "set-cookie")
            it->second = "***";
    }
    return safe;
}

// The registry lives in a function so that registrations from any file's static initialisers
// find it built, whatever their order.
std::map<std::string, const ZyHTTPRegistrar::NodeFactory*>& factoryMap()
{
    static std::map<std::string, const ZyHTTPRegistrar::NodeFactory*> map;
    return map;
}
} // namespace

struct ZyHTTPNode::Impl
{
    std::map<std::string, std::unique_ptr<ZyHTTPNode>> mChildren;
    std::unique_ptr<ZyHTTPNode> mWildcardChild;
    std::string mWildcardPattern;
    std::string mWildcardKey;
    ZyHTTPNode* mParent = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Responses

ZyHTTPNode::Response::~Response() = default;

void ZyHTTPNode::Response::statusUnknownError(std::int32_t code)
{
    status(code, "Unknown Error");
}

void ZyHTTPNode::Response::notFound(const std::string& message)
{
    status(404, message);
}

void ZyHTTPNode::Response::notFound()
{
    status(404, "Not Found");
}

void ZyHTTPNode::Response::methodNotAllowed()
{
    status(405, "Method Not Allowed");
}

void ZyHTTPNode::Response::addHeader(const std::string& name, const ZySD& value)
{
    mHeaders[name] = value.asString();
}

ZyHTTPNode::ProtocolHandlerFactory::~ProtocolHandlerFactory() = default;

ZyPointer<ZySimpleResponse> ZySimpleResponse::create()
{
    return ZyPointer<ZySimpleResponse>(new ZySimpleResponse);
}

ZySimpleResponse::~ZySimpleResponse() = default;

void ZySimpleResponse::result(const ZySD&)
{
    status(200, "OK");
}

void ZySimpleResponse::extendedResult(std::int32_t code, const std::string& message, const ZySD&)
{
    status(code, message);
}

void ZySimpleResponse::extendedResult(std::int32_t code, const ZySD&, const ZySD&)
{
    status(code, "(ZySD)");
}

void ZySimpleResponse::status(std::int32_t code, const std::string& message)
{
    mStatusCode = code;
    mStatusMessage = message;
}

// ---------------------------------------------------------------------------------------------
// Nodes

ZyHTTPNode::ZyHTTPNode() : mImpl(std::make_unique<Impl>()) {}

ZyHTTPNode::~ZyHTTPNode() = default;

ZySD ZyHTTPNode::simpleGet() const
{
    ZY_THROW(NotImplemented());
}

ZySD ZyHTTPNode::simplePut(const ZySD&) const
{
    ZY_THROW(NotImplemented());
}

ZySD ZyHTTPNode::simplePost(const ZySD&) const
{
    ZY_THROW(NotImplemented());
}

ZySD ZyHTTPNode::simpleDel(const ZySD&) const
{
    ZY_THROW(NotImplemented());
}

void ZyHTTPNode::get(ResponsePtr response, const ZySD&) const
{
    try
    {
        response->result(simpleGet());
    }
    catch (const NotImplemented&)
    {
        response->methodNotAllowed();
    }
}

void ZyHTTPNode::put(ResponsePtr response, const ZySD&, const ZySD& input) const
{
    try
    {
        response->result(simplePut(input));
    }
    catch (const NotImplemented&)
    {
        response->methodNotAllowed();
    }
}

void ZyHTTPNode::post(ResponsePtr response, const ZySD&, const ZySD& input) const
{
    try
    {
        response->result(simplePost(input));
    }
    catch (const NotImplemented&)
    {
        response->methodNotAllowed();
    }
}

void ZyHTTPNode::del(ResponsePtr response, const ZySD& context) const
{
    try
    {
        response->result(simpleDel(context));
    }
    catch (const NotImplemented&)
    {
        response->methodNotAllowed();
    }
}

void ZyHTTPNode::options(ResponsePtr response, const ZySD& context) const
{
    ZY_DEBUGS("ZyHTTPNode") << "context: " << contextForLog(context) << ZY_ENDL;
    const std::string host = context["request"]["headers"]["host"].asString();
    if (host.empty())
    {
        response->status(400, "Bad Request -- need Host header");
        return;
    }
    response->addHeader("X-Documentation-URL",
                        "http://" + host + "/web/server/api" + context["request"]["path"].asString());
    response->status(200, "OK");
}

const ZyHTTPNode* ZyHTTPNode::getChild(const std::string& name, ZySD& context) const
{
    auto named = mImpl->mChildren.find(name);
    if (named != mImpl->mChildren.end() && named->second)
        return named->second.get();
    if (mImpl->mWildcardChild && mImpl->mWildcardChild->validate(name, context))
    {
        context["request"]["wildcard"][mImpl->mWildcardKey] = name;
        return mImpl->mWildcardChild.get();
    }
    return nullptr;
}

bool ZyHTTPNode::handles(const ZySD& remainder, ZySD&) const
{
    return remainder.size() == 0;
}

bool ZyHTTPNode::validate(const std::string&, ZySD&) const
{
    return false;
}

void ZyHTTPNode::describe(Description& description) const
{
    description["description"] = "unknown service (missing describe() method)";
}

const ZyHTTPNode::ProtocolHandlerFactory* ZyHTTPNode::getProtocolHandler() const
{
    return nullptr;
}

const ZyHTTPNode* ZyHTTPNode::traverse(const std::string& path, ZySD& context) const
{
    const std::vector<std::string> steps = splitPath(path);
    const ZyHTTPNode* node = this;
    std::size_t consumed = 0;
    for (; consumed < steps.size(); ++consumed)
    {
        const ZyHTTPNode* child = node->getChild(steps[consumed], context);
        if (!child)
        {
            ZY_DEBUGS("ZyHTTPNode") << "ZyHTTPNode::traverse: Couldn't find '" << steps[consumed] << "'"
                                    << ZY_ENDL;
            break;
        }
        ZY_DEBUGS("ZyHTTPNode") << "ZyHTTPNode::traverse: Found '" << steps[consumed] << "'" << ZY_ENDL;
        node = child;
    }

    ZySD& remainder = context["request"]["remainder"];
    for (std::size_t i = consumed; i < steps.size(); ++i)
        remainder.append(ZySD(steps[i]));

    return node->handles(remainder, context) ? node : nullptr;
}

void ZyHTTPNode::addNode(const std::string& path, ZyHTTPNode* node)
{
    // Whatever happens below, the node ends owned by the tree or destroyed.
    std::unique_ptr<ZyHTTPNode> adopted(node);
    const std::vector<std::string> steps = splitPath(path);

    ZyHTTPNode* current = this;
    std::size_t consumed = 0;
    for (; consumed < steps.size(); ++consumed)
    {
        const std::string& step = steps[consumed];
        Impl& impl = *current->mImpl;
        auto named = impl.mChildren.find(step);
        if (named != impl.mChildren.end() && named->second)
        {
            current = named->second.get();
            continue;
        }
        const bool wildcardStep = step[0] == '*' || step == impl.mWildcardPattern;
        if (wildcardStep && impl.mWildcardChild)
        {
            current = impl.mWildcardChild.get();
            continue;
        }
        break;
    }

    if (consumed == steps.size())
    {
        ZY_WARNS("ZyHTTPNode") << "ZyHTTPNode::addNode: already a node that handles " << path << ZY_ENDL;
        return;
    }
    if (!adopted)
        adopted = std::make_unique<ZyHTTPNode>();

    for (std::size_t i = consumed; i < steps.size(); ++i)
    {
        const std::string& step = steps[i];
        std::unique_ptr<ZyHTTPNode> attached =
            i + 1 == steps.size() ? std::move(adopted) : std::make_unique<ZyHTTPNode>();
        attached->mImpl->mParent = current;
        ZyHTTPNode* next = attached.get();

        Impl& impl = *current->mImpl;
        if (step[0] == '*')
        {
            impl.mWildcardChild = std::move(attached);
            if (impl.mWildcardPattern.empty())
                impl.mWildcardPattern = step;
        }
        else if (step[0] == '<')
        {
            impl.mWildcardChild = std::move(attached);
            impl.mWildcardPattern = step;
            if (impl.mWildcardKey.empty())
                impl.mWildcardKey = step.size() >= 2 ? step.substr(1, step.size() - 2) : std::string();
        }
        else
        {
            impl.mChildren[step] = std::move(attached);
        }
        current = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Registrar

ZyHTTPRegistrar::NodeFactory::~NodeFactory() = default;

void ZyHTTPRegistrar::registerFactory(const std::string& path, const NodeFactory& factory)
{
    factoryMap()[path] = &factory;
}

void ZyHTTPRegistrar::unregisterFactory(const std::string& path, const NodeFactory& factory)
{
    auto& map = factoryMap();
    auto found = map.find(path);
    if (found != map.end() && found->second == &factory)
        map.erase(found);
}

void ZyHTTPRegistrar::buildAllServices(ZyHTTPNode& root)
{
    for (const auto& [path, factory] : factoryMap())
    {
        ZY_DEBUGS("AppInit") << "ZyHTTPRegistrar::buildAllServices adding node for path " << path << ZY_ENDL;
        root.addNode(path, factory->build());
    }
}
