// Layered XML files (a base file with override files merged into it) and the conversion of
// XML-RPC value elements into structured data.
#include "zyxmlnode.h"

#include "zybase64.h"
#include "zydate.h"
#include "zyerror.h"
#include "zysd.h"
#include "zystring.h"
#include "zyunicode.h"

#include <cerrno>
#include <cstdlib>

bool ZyXMLNode::getLayeredXMLNode(ZyXMLNodePtr& root, const std::vector<std::string>& paths)
{
    if (paths.empty() || paths.front().empty())
        return false;

    const std::string& base = paths.front();
    if (!parseFile(base, root, nullptr))
    {
        ZY_WARNS() << "Problem reading UI description file: " << base << " " << errno << ZY_ENDL;
        return false;
    }

    for (std::size_t i = 1; i < paths.size(); ++i)
    {
        const std::string& layer = paths[i];
        if (layer.empty() || layer == base)
            continue;
        ZyXMLNodePtr update_root;
        if (!parseFile(layer, update_root, nullptr))
        {
            ZY_WARNS() << "Problem reading localized UI description file: " << layer << ZY_ENDL;
            return false;
        }
        std::string node_name;
        std::string update_name;
        update_root->getAttributeString("name", update_name);
        root->getAttributeString("name", node_name);
        if (update_name == node_name)
            (void)updateNode(root, update_root);
    }
    return true;
}

bool ZyXMLNode::updateNode(ZyXMLNodePtr& node, ZyXMLNodePtr& update_node)
{
    if (!node || !update_node)
    {
        ZY_WARNS() << "Node invalid" << ZY_ENDL;
        return false;
    }

    node->mValue = update_node->mValue;
    for (auto& [name, update_attribute] : update_node->mAttributes)
    {
        ZyXMLNodePtr attribute;
        if (node->getAttribute(name, attribute, false))
            attribute->mValue = update_attribute->mValue;
    }

    // Pair children by a circular scan, so overrides listed in the base's order pair in one pass.
    ZyXMLNodePtr child = node->getFirstChild();
    ZyXMLNodePtr last_match = child;
    for (ZyXMLNodePtr update_child = update_node->getFirstChild(); update_child && child;
         update_child = update_child->mNext)
    {
        while (true)
        {
            std::string update_name;
            std::string node_name;
            update_child->getAttributeString("name", update_name);
            child->getAttributeString("name", node_name);
            if (update_name.empty())
            {
                update_child->getAttributeString("value", update_name);
                child->getAttributeString("value", node_name);
            }

            const bool match = !node_name.empty() && update_name == node_name;
            if (match)
            {
                (void)updateNode(child, update_child);
                last_match = child;
            }
            child = child->mNext ? child->mNext : node->getFirstChild();
            if (match || child == last_match)
                break;
        }
    }
    return true;
}

std::string ZyXMLNode::getXMLRPCTextContents() const
{
    static const char* const whitespace = " \t\n";
    const std::size_t first = mValue.find_first_not_of(whitespace);
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = mValue.find_last_not_of(whitespace);
    return utf8str_removeCRLF(mValue.substr(first, last - first + 1));
}

namespace {

/// The element's name; empty for a node made without one.
std::string nameOf(const ZyXMLNode* node)
{
    return node->mName ? node->mName->mString : "";
}

/// The standard string-to-int conversion; text without a number, or out of range, gives 0
/// instead of an exception escaping into the login transport.
int toInteger(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value > INT32_MAX || value < INT32_MIN)
        return 0;
    return static_cast<int>(value);
}

double toReal(const std::string& text)
{
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : value;
}

} // namespace

bool ZyXMLNode::fromXMLRPCValue(ZySD& target)
{
    target.clear();
    if (nameOf(this) != "value")
    {
        ZY_WARNS() << "Invalid XML element (<value> expected), got: <" << nameOf(this) << ">"
                   << ZY_ENDL;
        return false;
    }
    ZyXMLNodePtr child = getFirstChild();
    if (!child)
    {
        ZY_WARNS() << "No inner XML element (value type expected)" << ZY_ENDL;
        target = ZyStringFn::xml_decode(getTextContents());
        return true;
    }
    if (child->mNext)
    {
        ZY_WARNS() << "Multiple inner XML elements (single expected)" << ZY_ENDL;
        return false;
    }

    const std::string type = nameOf(child.get());
    if (type == "string")
    {
        target = ZyStringFn::xml_decode(child->getXMLRPCTextContents());
    }
    else if (type == "int" || type == "i4")
    {
        target = toInteger(child->getTextContents());
    }
    else if (type == "double")
    {
        target = toReal(child->getTextContents());
    }
    else if (type == "boolean")
    {
        target = toInteger(child->getTextContents()) != 0;
    }
    else if (type == "dateTime.iso8601")
    {
        target = ZyDate(child->getTextContents());
    }
    else if (type == "base64")
    {
        const std::string decoded = ZyBase64::decodeAsString(child->getTextContents());
        target = ZySD::Binary(decoded.begin(), decoded.end());
    }
    else if (type == "array")
    {
        if (!child->parseXmlRpcArrayValue(target))
        {
            target.clear();
            return false;
        }
    }
    else if (type == "struct")
    {
        if (!child->parseXmlRpcStructValue(target))
        {
            target.clear();
            return false;
        }
    }
    else
    {
        ZY_WARNS() << "Unknown inner XML element (known value type expected)" << ZY_ENDL;
        target = ZyStringFn::xml_decode(child->getTextContents());
    }
    return true;
}

bool ZyXMLNode::parseXmlRpcArrayValue(ZySD& target)
{
    ZyXMLNodePtr data = getFirstChild();
    if (!data)
    {
        ZY_WARNS() << "No inner XML element." << ZY_ENDL;
        return false;
    }
    if (nameOf(data.get()) != "data")
    {
        ZY_WARNS() << "No inner XML element (<data> expected, got: " << nameOf(data.get()) << ")" << ZY_ENDL;
        return false;
    }
    if (data->mNext)
    {
        ZY_WARNS() << "Multiple inner XML elements (single <data> expected)" << ZY_ENDL;
        return false;
    }
    for (ZyXMLNodePtr item = data->getFirstChild(); item; item = item->mNext)
    {
        ZySD value;
        if (!item->fromXMLRPCValue(value))
            return false;
        target.append(value);
    }
    return true;
}

bool ZyXMLNode::parseXmlRpcStructValue(ZySD& target)
{
    for (ZyXMLNodePtr member = getFirstChild(); member; member = member->mNext)
    {
        if (nameOf(member.get()) != "member")
        {
            ZY_WARNS() << "Invalid inner XML element (<member> expected, got: <" << nameOf(member.get()) << ">"
                       << ZY_ENDL;
            return false;
        }
        std::string name;
        ZySD value;
        for (ZyXMLNodePtr part = member->getFirstChild(); part; part = part->mNext)
        {
            if (nameOf(part.get()) == "name")
            {
                name = ZyStringFn::xml_decode(part->getTextContents());
            }
            else if (!part->fromXMLRPCValue(value))
            {
                return false;
            }
        }
        if (name.empty())
        {
            ZY_WARNS() << "Empty struct member name" << ZY_ENDL;
            return false;
        }
        target.insert(name, value);
    }
    return true;
}
