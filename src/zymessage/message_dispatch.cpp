// Messages that arrive over HTTP: routed through the node tree under "/message/<name>" to a node
// of their own or to the bridge that runs the handler of the same UDP message; the trusted
// message service; and the bans that decide which road a message may arrive by.
#include "message.h"

#include "zyerror.h"
#include "zysdserialize.h"
#include "zyhttpnode.h"
#include "zyhttpnodeadapter.h"
#include "zymessageconfig.h"
#include "zymessagestringtable.h"
#include "zysdmessagereader.h"
#include "zytemplatemessagereader.h"

namespace
{
ZyHTTPNode& messageRootNode()
{
    static ZyHTTPNode root;
    static bool built = false;
    if (!built)
    {
        built = true;
        ZyHTTPRegistrar::buildAllServices(root);
    }
    return root;
}

/// The interned copy of a name a peer sent, or null: never adds to the table.
const char* knownName(const std::string& name)
{
    return ZyMessageStringTable::getInstance()->findString(name.c_str());
}

ZyHost hostFromText(const std::string& text)
{
    return text.empty() ? ZyHost() : ZyHost(text);
}
} // namespace

/// Hands a message that arrived over HTTP to the handler of the UDP message of that name.
class ZyMessageHandlerBridge : public ZyHTTPNode
{
public:
    bool validate(const std::string&, ZySD&) const override { return true; }
    void post(ResponsePtr response, const ZySD& context, const ZySD& input) const override;
};

void ZyMessageHandlerBridge::post(ResponsePtr response, const ZySD& context, const ZySD& input) const
{
    ZyMessageSystem* system = gMessageSystem;
    if (!system)
    {
        response->notFound();
        return;
    }
    std::string name_text = context["request"]["wildcard"]["message-name"].asString();
    const char* name = knownName(name_text);
    ZY_DEBUGS() << "Setting mLastSender " << input["sender"].asString() << ZY_ENDL;
    system->setSenderFromHttp(hostFromText(input["sender"].asString()));
    ++system->mPacketsIn;
    bool handled = false;
    if (!name)
    {
        // No template has the name: callHandler refuses it with its warning.
        handled = system->callHandler(name_text.c_str(), false, system);
    }
    else
    {
        system->getSDMessageReader().setMessage(name, input["body"]);
        LockMessageReader lock(system, &system->getSDMessageReader());
        handled = system->callHandler(name, false, system);
    }
    if (handled)
    {
        response->result(ZySD());
    }
    else
    {
        response->notFound();
    }
}

/// Messages posted by trusted peers: the sender must have a trusted circuit when the message
/// asks for one.
class ZyTrustedMessageService
{
public:
    bool validate(const std::string&, ZySD&) const { return true; }
    void post(ZyHTTPNode::ResponsePtr response, const ZySD& context, const ZySD& input) const;
};

void ZyTrustedMessageService::post(ZyHTTPNode::ResponsePtr response, const ZySD& context, const ZySD& input) const
{
    ZyMessageSystem* system = gMessageSystem;
    std::string name = context["request"]["wildcard"]["message-name"].asString();
    std::string sender = context["request"]["remote-host"].asString() + ":" +
                         context["request"]["headers"]["x-orvanta-udp-listen-port"].asString();
    ZySD message_data;
    message_data["sender"] = sender;
    message_data["body"] = input;

    ZyMessageConfig::SenderTrust trust = ZyMessageConfig::getSenderTrustedness(name);
    bool required = trust == ZyMessageConfig::SENDER_TRUSTED ||
                    (trust == ZyMessageConfig::SENDER_TRUST_UNSET && system && system->isTrustedMessage(name));
    if (required && (!system || !system->isTrustedSender(hostFromText(sender))))
    {
        ZY_WARNS("Messaging") << "trusted message POST to /trusted-message/" << name
                              << " from unknown or untrusted sender " << sender << ZY_ENDL;
        response->status(403, "Unknown or untrusted sender");
        return;
    }
    if (!system)
    {
        response->notFound();
        return;
    }
    system->receivedMessageFromTrustedSender();
    if (input.has("binary-template-data"))
    {
        ZY_INFOS() << "Dispatching template: " << input << ZY_ENDL;
        ZyMessageSystem::dispatchTemplate(name, message_data, response);
    }
    else
    {
        ZY_INFOS() << "Dispatching without template: " << input << ZY_ENDL;
        ZyMessageSystem::dispatch(name, message_data, response);
    }
}

ZyHTTPRegistration<ZyMessageHandlerBridge> gHTTPRegistrationMessageWildcard("/message/<message-name>");
ZyHTTPRegistration<ZyHTTPNodeAdapter<ZyTrustedMessageService>>
    gHTTPRegistrationTrustedMessageWildcard("/trusted-message/<message-name>");

void ZyMessageSystem::dispatch(const std::string& msg_name, const ZySD& message)
{
    ZyPointer<ZySimpleResponse> response = ZySimpleResponse::create();
    dispatch(msg_name, message, ZyHTTPNode::ResponsePtr(response.get()));
}

void ZyMessageSystem::dispatch(const std::string& msg_name, const ZySD& message, ZyHTTPNode::ResponsePtr response)
{
    ZyMessageSystem* system = gMessageSystem;
    const char* name = knownName(msg_name);
    bool has_template = system && name && system->findTemplate(name);
    if (!has_template && !ZyMessageConfig::isValidMessage(msg_name))
    {
        ZY_WARNS("Messaging") << "Ignoring unknown message " << msg_name << ZY_ENDL;
        response->notFound("Invalid message name");
        return;
    }
    std::string path = "/message/" + msg_name;
    ZySD context;
    const ZyHTTPNode* handler = messageRootNode().traverse(path, context);
    if (!handler)
    {
        ZY_WARNS("Messaging") << "ZyMessageService::dispatch > no handler for " << path << ZY_ENDL;
        return;
    }
    ZY_DEBUGS("Messaging") << "< \"" << msg_name << "\"" << ZY_ENDL;
    ZY_DEBUGS("Messaging") << "context: " << context << ZY_ENDL;
    ZY_DEBUGS("Messaging") << "message: " << message << ZY_ENDL;
    handler->post(response, context, message);
}

void ZyMessageSystem::dispatchTemplate(const std::string& msg_name, const ZySD& message,
                                       ZyHTTPNode::ResponsePtr response)
{
    (void)msg_name;
    (void)response; // never answered on this road
    ZyMessageSystem* system = gMessageSystem;
    if (!system)
    {
        return;
    }
    std::vector<uint8_t> data = message["body"]["binary-template-data"].asBinary();
    if (data.empty())
    {
        return;
    }
    ZyHost host = system->getSender();
    ZyTemplateMessageReader& reader = *system->mTemplateMessageReader;
    LockMessageReader lock(system, &reader);
    if (reader.validateMessage(data.data(), static_cast<int32_t>(data.size()), host, true))
    {
        (void)reader.readMessage(data.data(), host);
    }
    else
    {
        system->clearReceiveState();
    }
}

namespace
{
void check_for_unrecognized_messages(const char* kind, const ZySD& bans,
                                     const ZyMessageSystem::message_template_name_map_t& templates)
{
    for (auto it = bans.beginMap(); it != bans.endMap(); ++it)
    {
        const char* name = ZyMessageStringTable::getInstance()->getString(it->first.c_str());
        if (!templates.count(name))
        {
            ZY_INFOS("AppInit") << "    " << kind << " ban list contains unrecognized message " << name << ZY_ENDL;
        }
    }
}
} // namespace

void ZyMessageSystem::setMessageBans(const ZySD& trusted, const ZySD& untrusted)
{
    ZY_DEBUGS("AppInit") << "ZyMessageSystem::setMessageBans:" << ZY_ENDL;
    bool any_set = false;
    for (auto& entry : mMessageTemplates)
    {
        ZyMessageTemplate* templatep = entry.second;
        bool ban_from_trusted = trusted.has(templatep->mName) && trusted[templatep->mName].asBoolean();
        bool ban_from_untrusted = untrusted.has(templatep->mName) && untrusted[templatep->mName].asBoolean();
        templatep->mBanFromTrusted = ban_from_trusted;
        templatep->mBanFromUntrusted = ban_from_untrusted;
        if (ban_from_trusted || ban_from_untrusted)
        {
            ZY_INFOS("AppInit") << "    " << templatep->mName << " banned from "
                                << (ban_from_trusted ? "TRUSTED " : " ")
                                << (ban_from_untrusted ? "UNTRUSTED " : " ") << ZY_ENDL;
            any_set = true;
        }
    }
    if (!any_set)
    {
        ZY_DEBUGS("AppInit") << "    no messages banned" << ZY_ENDL;
    }
    check_for_unrecognized_messages("trusted", trusted, mMessageTemplates);
    check_for_unrecognized_messages("untrusted", untrusted, mMessageTemplates);
}

void ZyMessageSystem::banUdpMessage(const std::string& name)
{
    ZyMessageTemplate* templatep = findTemplate(ZyMessageStringTable::getInstance()->getString(name.c_str()));
    if (templatep)
    {
        templatep->banUdp();
    }
    else
    {
        ZY_WARNS() << "Attempted to ban an unknown message: " << name << "." << ZY_ENDL;
    }
}
