// The tree of URL path nodes that serves messages arriving over HTTP ("/message/<name>"), the
// responses its nodes answer through, and the registrar that builds one node per registered path.
//
//   ZyHTTPRegistration<MyMessageNode> gMyRegistration("/message/MyMessage");
//   ZyHTTPNode root;
//   ZyHTTPRegistrar::buildAllServices(root);
//   ZySD context;
//   if (const ZyHTTPNode* node = root.traverse("/message/MyMessage", context)) ...
#pragma once

#include "zyexception.h"
#include "zypointer.h"
#include "zyrefcount.h"
#include "zysd.h"

#include <cstdint>
#include <memory>
#include <string>

class ZyHTTPNode
{
public:
    /// What a node answers through: one status (and possibly a body) per request.
    class Response : public ZyRefCount
    {
    public:
        virtual void result(const ZySD& value) = 0;
        virtual void extendedResult(std::int32_t code, const std::string& message, const ZySD& body) = 0;
        virtual void extendedResult(std::int32_t code, const ZySD& headers, const ZySD& body) = 0;
        virtual void status(std::int32_t code, const std::string& message) = 0;

        /// A text literal is a message, not a header map.
        void extendedResult(std::int32_t code, const char* message, const ZySD& body)
        {
            extendedResult(code, std::string(message ? message : ""), body);
        }

        virtual void statusUnknownError(std::int32_t code);
        virtual void notFound(const std::string& message);
        virtual void notFound();
        virtual void methodNotAllowed();
        /// Stores the value as text under the name, replacing an earlier value.
        virtual void addHeader(const std::string& name, const ZySD& value);

        const ZySD& getHeaders() const { return mHeaders; }

    protected:
        ~Response() override;

        ZySD mHeaders = ZySD::emptyMap();
    };
    typedef ZyPointer<Response> ResponsePtr;

    /// What describe() fills: a map of facts about the service.
    typedef ZySD Description;

    /// Factory of a protocol handler for nodes that speak something other than plain requests.
    class ProtocolHandlerFactory
    {
    public:
        virtual ~ProtocolHandlerFactory();
    };

    /// Raised by the default simpleGet/Put/Post/Del: the node does not answer that method.
    class NotImplemented : public ZyException
    {
    public:
        NotImplemented() : ZyException("ZyHTTPNode::NotImplemented") {}
    };

    ZyHTTPNode();
    virtual ~ZyHTTPNode();
    ZyHTTPNode(const ZyHTTPNode&) = delete;
    ZyHTTPNode& operator=(const ZyHTTPNode&) = delete;

    virtual ZySD simpleGet() const;
    virtual ZySD simplePut(const ZySD& input) const;
    virtual ZySD simplePost(const ZySD& input) const;
    virtual ZySD simpleDel(const ZySD& context) const;

    /// Answers with the simple form's value, or 405 when the node does not implement it.
    virtual void get(ResponsePtr response, const ZySD& context) const;
    virtual void put(ResponsePtr response, const ZySD& context, const ZySD& input) const;
    virtual void post(ResponsePtr response, const ZySD& context, const ZySD& input) const;
    virtual void del(ResponsePtr response, const ZySD& context) const;
    /// 400 without a Host header in the context, else 200 with a documentation URL header.
    virtual void options(ResponsePtr response, const ZySD& context) const;

    /// The named child, else the wildcard child when it validates the name (the name is then
    /// stored in context["request"]["wildcard"][key]), else null.
    virtual const ZyHTTPNode* getChild(const std::string& name, ZySD& context) const;
    /// Whether this node serves a request that leaves these path steps over.
    virtual bool handles(const ZySD& remainder, ZySD& context) const;
    /// Whether this node, as a wildcard child, accepts the step.
    virtual bool validate(const std::string& name, ZySD& context) const;
    /// Attaches the node (taking ownership) under the path, creating empty nodes for missing
    /// steps; a path that is already served keeps its node and the new one is destroyed.
    virtual void addNode(const std::string& path, ZyHTTPNode* node);
    virtual void describe(Description& description) const;
    virtual const ProtocolHandlerFactory* getProtocolHandler() const;

    /// The node that serves the path, or null; unconsumed steps go to
    /// context["request"]["remainder"].
    const ZyHTTPNode* traverse(const std::string& path, ZySD& context) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

/// A response that records only the status code and message.
class ZySimpleResponse : public ZyHTTPNode::Response
{
public:
    static ZyPointer<ZySimpleResponse> create();

    using ZyHTTPNode::Response::extendedResult;
    void result(const ZySD& value) override;
    void extendedResult(std::int32_t code, const std::string& message, const ZySD& body) override;
    void extendedResult(std::int32_t code, const ZySD& headers, const ZySD& body) override;
    void status(std::int32_t code, const std::string& message) override;

    std::int32_t mStatusCode = 0;
    std::string mStatusMessage;

protected:
    ~ZySimpleResponse() override;
};

/// The paths registered by node classes, and the building of a tree from them.
class ZyHTTPRegistrar
{
public:
    class NodeFactory
    {
    public:
        virtual ~NodeFactory();
        virtual ZyHTTPNode* build() const = 0;
    };

    ZyHTTPRegistrar() = delete;

    /// Registers (not owning) the factory under the path, replacing an earlier one.
    static void registerFactory(const std::string& path, const NodeFactory& factory);
    /// Forgets the path when the factory is still the one registered there.
    static void unregisterFactory(const std::string& path, const NodeFactory& factory);
    /// Adds one node per registered path to the root, in byte-wise path order.
    static void buildAllServices(ZyHTTPNode& root);
};

/// Defined at file scope: registers a factory of NodeType under the path.
template <class NodeType> class ZyHTTPRegistration
{
public:
    explicit ZyHTTPRegistration(const std::string& path) : mPath(path)
    {
        ZyHTTPRegistrar::registerFactory(mPath, mFactory);
    }
    ~ZyHTTPRegistration() { ZyHTTPRegistrar::unregisterFactory(mPath, mFactory); }
    ZyHTTPRegistration(const ZyHTTPRegistration&) = delete;
    ZyHTTPRegistration& operator=(const ZyHTTPRegistration&) = delete;

private:
    class Factory : public ZyHTTPRegistrar::NodeFactory
    {
    public:
        ZyHTTPNode* build() const override { return new NodeType; }
    };

    std::string mPath;
    Factory mFactory;
};
