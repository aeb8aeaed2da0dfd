// The XML node tree: structure, navigation, defaults mirrors, expat parsing and writing.
#include "zyxmlnode.h"

#include "zyerror.h"
#include "zystring.h"
#include "zyfile.h"
#include "zyformat.h"
#include "zyunicode.h"

#include <expat.h>

#include <climits>
#include <cstdio>
#include <sstream>

bool ZyXMLNode::sStripEscapedStrings = true;

namespace {

// Deeper documents are refused: every walk over the tree (release, defaults, writing) recurses
// once per level, and a hostile file must not be able to exhaust the stack.
constexpr int MAX_XML_DEPTH = 1000;

const char* nameOf(const ZyStringTableEntry* entry)
{
    return entry ? entry->mString : "";
}

} // namespace

ZyXMLNode::ZyXMLNode() = default;

ZyXMLNode::ZyXMLNode(const char* name, bool is_attribute)
    : mIsAttribute(is_attribute), mName(gStringTable.addStringEntry(name))
{
}

ZyXMLNode::ZyXMLNode(ZyStringTableEntry* name, bool is_attribute) : mIsAttribute(is_attribute), mName(name) {}

ZyXMLNode::~ZyXMLNode()
{
    // Siblings hold each other: unlink everything first so the whole document goes with its root.
    if (mChildren)
    {
        for (auto& [name, child] : mChildren->mMap)
        {
            child->mParent = nullptr;
            child->mPrev = nullptr;
            child->mNext = nullptr;
        }
        mChildren->mMap.clear();
        mChildren->mHead = nullptr;
        mChildren->mTail = nullptr;
        mChildren = nullptr;
    }
    for (auto& [name, attribute] : mAttributes)
        attribute->mParent = nullptr;
    mAttributes.clear();
    mDefault = nullptr;
}

void ZyXMLNode::addChild(ZyXMLNodePtr& child)
{
    if (child->mParent)
    {
        if (child->mParent == this)
            return;
        (void)child->mParent->removeChild(child.get());
    }
    child->mParent = this;
    if (child->mIsAttribute)
    {
        const auto existing = mAttributes.find(child->mName);
        if (existing != mAttributes.end())
            (void)removeChild(existing->second.get());
        mAttributes[child->mName] = child;
    }
    else
    {
        if (!mChildren)
        {
            mChildren = new ZyXMLChildren();
            mChildren->mHead = child;
            mChildren->mTail = child;
        }
        mChildren->mMap.emplace(child->mName, child);
        if (mChildren->mTail != child)
        {
            mChildren->mTail->mNext = child;
            child->mPrev = mChildren->mTail;
            mChildren->mTail = child;
        }
    }
    child->updateDefault();
}

bool ZyXMLNode::removeChild(ZyXMLNode* target)
{
    if (!target)
        return false;
    if (target->mIsAttribute)
    {
        const auto found = mAttributes.find(target->mName);
        if (found == mAttributes.end())
            return false;
        target->mParent = nullptr;
        mAttributes.erase(found);
        return true;
    }
    if (!mChildren)
        return false;
    auto [it, end] = mChildren->mMap.equal_range(target->mName);
    for (; it != end; ++it)
    {
        if (it->second.get() != target)
            continue;
        // Hold the node while its links are rewritten: the map entry may be its last owner.
        ZyXMLNodePtr keep = it->second;
        if (mChildren->mHead == target)
            mChildren->mHead = target->mNext;
        if (mChildren->mTail == target)
            mChildren->mTail = target->mPrev;
        if (target->mPrev)
            target->mPrev->mNext = target->mNext;
        if (target->mNext)
            target->mNext->mPrev = target->mPrev;
        target->mPrev = nullptr;
        target->mNext = nullptr;
        target->mParent = nullptr;
        mChildren->mMap.erase(it);
        if (mChildren->mMap.empty())
            mChildren = nullptr;
        return true;
    }
    return false;
}

ZyXMLNodePtr ZyXMLNode::createChild(const char* name, bool is_attribute)
{
    return createChild(gStringTable.addStringEntry(name), is_attribute);
}

ZyXMLNodePtr ZyXMLNode::createChild(ZyStringTableEntry* name, bool is_attribute)
{
    ZyXMLNodePtr child = new ZyXMLNode(name, is_attribute);
    child->mID.clear();
    addChild(child);
    return child;
}

void ZyXMLNode::setName(const char* name)
{
    setName(gStringTable.addStringEntry(name));
}

void ZyXMLNode::setName(ZyStringTableEntry* name)
{
    if (mParent)
    {
        ZyXMLNodePtr self(this);
        ZyXMLNode* parent = mParent;
        (void)parent->removeChild(this);
        mName = name;
        parent->addChild(self);
    }
    else
    {
        mName = name;
    }
}

void ZyXMLNode::setValue(const std::string& value)
{
    if (mType == TYPE_CONTAINER)
        mType = TYPE_UNKNOWN;
    mValue = value;
}

ZyXMLNodePtr ZyXMLNode::getFirstChild() const
{
    return mChildren ? mChildren->mHead : ZyXMLNodePtr();
}

bool ZyXMLNode::getChild(const char* name, ZyXMLNodePtr& out, bool use_default_if_missing)
{
    return getChild(gStringTable.checkStringEntry(name), out, use_default_if_missing);
}

bool ZyXMLNode::getChild(ZyStringTableEntry* name, ZyXMLNodePtr& out, bool use_default_if_missing)
{
    out = nullptr;
    if (name && mChildren)
    {
        const auto found = mChildren->mMap.find(name);
        if (found != mChildren->mMap.end())
        {
            out = found->second;
            return true;
        }
    }
    if (name && use_default_if_missing && mDefault)
        return mDefault->getChild(name, out, false);
    return false;
}

void ZyXMLNode::getChildren(const char* name, ZyXMLNodeList& out, bool use_default_if_missing) const
{
    getChildren(gStringTable.checkStringEntry(name), out, use_default_if_missing);
}

void ZyXMLNode::getChildren(ZyStringTableEntry* name, ZyXMLNodeList& out, bool use_default_if_missing) const
{
    if (!name)
        return;
    if (mChildren)
    {
        auto [it, end] = mChildren->mMap.equal_range(name);
        for (; it != end; ++it)
            out.emplace(name->mString, it->second);
    }
    if (out.empty() && use_default_if_missing && mDefault)
        mDefault->getChildren(name, out, false);
}

bool ZyXMLNode::getAttribute(const char* name, ZyXMLNodePtr& out, bool use_default_if_missing)
{
    return getAttribute(gStringTable.checkStringEntry(name), out, use_default_if_missing);
}

bool ZyXMLNode::getAttribute(ZyStringTableEntry* name, ZyXMLNodePtr& out, bool use_default_if_missing)
{
    if (!name)
        return false;
    auto found = mAttributes.find(name);
    if (found != mAttributes.end())
    {
        out = found->second;
        return true;
    }
    if (use_default_if_missing && mDefault)
    {
        found = mDefault->mAttributes.find(name);
        if (found != mDefault->mAttributes.end())
        {
            out = found->second;
            return true;
        }
    }
    return false;
}

bool ZyXMLNode::getAttributeString(const char* name, std::string& out)
{
    ZyXMLNodePtr node;
    if (!getAttribute(name, node, true))
        return false;
    out = node->mValue;
    return true;
}

bool ZyXMLNode::hasAttribute(const char* name)
{
    ZyXMLNodePtr node;
    return getAttribute(name, node, true);
}

// ---- Defaults ----

void ZyXMLNode::findDefault(ZyXMLNode* default_parent)
{
    mDefault = nullptr;
    if (!default_parent)
        return;
    ZyXMLNodeList candidates;
    default_parent->getChildren(mName, candidates, true);
    for (auto& [name, candidate] : candidates)
    {
        if (candidate->mVersionMajor == mVersionMajor && candidate->mVersionMinor == mVersionMinor)
        {
            mDefault = candidate;
            return;
        }
    }
}

void ZyXMLNode::updateDefault()
{
    if (mParent && mParent->mDefault)
    {
        mDefault = nullptr;
        findDefault(mParent->mDefault.get());
    }
    for (ZyXMLNodePtr child = getFirstChild(); child; child = child->mNext)
        child->updateDefault();
}

bool ZyXMLNode::isFullyDefault() const
{
    if (!mDefault)
        return false;
    if (mValue != mDefault->mValue || mIsAttribute != mDefault->mIsAttribute)
        return false;
    if (!mIsAttribute)
    {
        if (mType != mDefault->mType || mEncoding != mDefault->mEncoding || mPrecision != mDefault->mPrecision ||
            mLength != mDefault->mLength)
            return false;
        for (ZyXMLNodePtr child = getFirstChild(); child; child = child->mNext)
        {
            if (!child->isFullyDefault())
                return false;
        }
    }
    return true;
}

// ---- Parsing ----

namespace {

void XMLCALL StartXMLNode(void* userData, const XML_Char* name, const XML_Char** atts)
{
    ZyXMLNode* parent = static_cast<ZyXMLNode*>(userData);
    if (!parent)
    {
        ZY_WARNS() << "parent (userData) is NULL; aborting function" << ZY_ENDL;
        return;
    }
    int depth = 0;
    for (ZyXMLNode* up = parent; up; up = up->mParent)
        ++depth;
    if (depth > MAX_XML_DEPTH)
    {
        ZY_WARNS() << "XML nested deeper than " << MAX_XML_DEPTH << " levels; parse stopped" << ZY_ENDL;
        XML_StopParser(parent->mParser, XML_FALSE);
        return;
    }

    ZyXMLNodePtr node = new ZyXMLNode(name, false);
    node->mParser = parent->mParser;
    node->mLineNumber = static_cast<std::int32_t>(XML_GetCurrentLineNumber(node->mParser));
    XML_SetUserData(node->mParser, node.get());

    for (int i = 0; atts[i] && atts[i + 1]; i += 2)
    {
        const std::string attr_name = atts[i];
        const std::string attr_value = atts[i + 1];
        if (attr_name == "encoding")
        {
            if (attr_value == "hex")
                node->mEncoding = ZyXMLNode::ENCODING_HEX;
            else if (attr_value == "decimal")
                node->mEncoding = ZyXMLNode::ENCODING_DECIMAL;
        }
        else if (attr_name == "id")
        {
            node->mID = attr_value;
        }
        else if (attr_name == "length" || attr_name == "size" || attr_name == "precision")
        {
            int number = 0;
            if (std::sscanf(attr_value.c_str(), "%d", &number) == 1)
                (attr_name == "precision" ? node->mPrecision : node->mLength) = static_cast<std::uint32_t>(number);
        }
        else if (attr_name == "type")
        {
            static const std::pair<const char*, ZyXMLNode::ValueType> types[] = {
                {"boolean", ZyXMLNode::TYPE_BOOLEAN}, {"integer", ZyXMLNode::TYPE_INTEGER},
                {"float", ZyXMLNode::TYPE_FLOAT},     {"string", ZyXMLNode::TYPE_STRING},
                {"uuid", ZyXMLNode::TYPE_UUID},       {"noderef", ZyXMLNode::TYPE_NODEREF},
            };
            for (const auto& [text, type] : types)
            {
                if (attr_value == text)
                    node->mType = type;
            }
        }
        else if (attr_name == "version")
        {
            int major = 0;
            int minor = 0;
            if (std::sscanf(attr_value.c_str(), "%d.%d", &major, &minor) > 0)
            {
                node->mVersionMajor = static_cast<std::uint32_t>(major);
                node->mVersionMinor = static_cast<std::uint32_t>(minor);
            }
        }

        ZyXMLNodePtr attr;
        if (!node->getAttribute(attr_name.c_str(), attr, false))
        {
            attr = new ZyXMLNode(attr_name.c_str(), true);
            attr->mLineNumber = static_cast<std::int32_t>(XML_GetCurrentLineNumber(node->mParser));
        }
        attr->setValue(attr_value);
        node->addChild(attr);
    }
    parent->addChild(node);
}

void XMLCALL EndXMLNode(void* userData, const XML_Char* name)
{
    ZyXMLNode* node = static_cast<ZyXMLNode*>(userData);
    if (node)
        XML_SetUserData(node->mParser, node->mParent);
}

void XMLCALL XMLData(void* userData, const XML_Char* s, int len)
{
    ZyXMLNode* current = static_cast<ZyXMLNode*>(userData);
    if (!current || len <= 0)
        return;
    if (current->mType == ZyXMLNode::TYPE_CONTAINER)
        current->mType = ZyXMLNode::TYPE_UNKNOWN;
    // A chunk of one quote character is data, not a quoted empty string: expat hands a
    // "&quot;" entity over as such a chunk.
    if (ZyXMLNode::sStripEscapedStrings && len >= 2 && s[0] == '"' && s[len - 1] == '"')
    {
        std::string& value = current->mValue;
        for (int pos = 1; pos < len - 1; ++pos)
        {
            if (s[pos] == '\\' && pos + 1 < len - 1 && (s[pos + 1] == '"' || s[pos + 1] == '\\'))
                ++pos;
            value += s[pos];
        }
    }
    else
    {
        current->mValue.append(s, static_cast<std::size_t>(len));
    }
}

} // namespace

bool ZyXMLNode::parseFile(const std::string& filename, ZyXMLNodePtr& node, ZyXMLNode* defaults)
{
    const std::string contents = ZyFile::getContents(filename);
    if (contents.empty())
    {
        ZY_WARNS("XMLNode") << "no XML file: " << filename << ZY_ENDL;
        node = nullptr;
        return false;
    }
    return parseBuffer(contents.data(), contents.size(), node, defaults);
}

bool ZyXMLNode::parseBuffer(const char* buffer, std::size_t length, ZyXMLNodePtr& node, ZyXMLNode* defaults)
{
    if (length > static_cast<std::size_t>(INT_MAX))
    {
        ZY_WARNS() << "Error parsing xml: document of " << length << " bytes is too large" << ZY_ENDL;
        return false;
    }
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, StartXMLNode, EndXMLNode);
    XML_SetCharacterDataHandler(parser, XMLData);

    ZyXMLNodePtr file_node = new ZyXMLNode("XML", false);
    file_node->mParser = parser;
    XML_SetUserData(parser, file_node.get());

    const bool parsed = XML_Parse(parser, buffer, static_cast<int>(length), XML_TRUE) != XML_STATUS_ERROR;
    if (!parsed)
    {
        ZY_WARNS() << "Error parsing xml error code: " << XML_ErrorString(XML_GetErrorCode(parser)) << " on line "
                   << XML_GetCurrentLineNumber(parser) << ", column " << XML_GetCurrentColumnNumber(parser)
                   << ZY_ENDL;
    }
    XML_ParserFree(parser);
    if (!parsed)
        return false;

    ZyXMLNodePtr root = file_node->getFirstChild();
    if (!root || root->mNext)
    {
        ZY_WARNS() << "Parse failure - wrong number of top-level nodes xml." << ZY_ENDL;
        node = nullptr;
        return false;
    }
    (void)file_node->removeChild(root.get());
    root->mDefault = defaults;
    root->updateDefault();
    node = root;
    return true;
}

// ---- Writing ----

void ZyXMLNode::writeHeaderToFile(std::FILE* out_file)
{
    std::fprintf(out_file, "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\" ?>\n");
}

void ZyXMLNode::writeToFile(std::FILE* out_file, const std::string& indent, bool use_type_decorations)
{
    if (isFullyDefault())
        return;
    std::ostringstream ostream;
    writeToOstream(ostream, indent, use_type_decorations);
    const std::string outstring = ostream.str();
    const std::size_t written = std::fwrite(outstring.data(), 1, outstring.size(), out_file);
    if (written != outstring.size())
    {
        ZY_WARNS() << "Short write" << ZY_ENDL;
    }
}

void ZyXMLNode::writeToOstream(std::ostream& output_stream, const std::string& indent, bool use_type_decorations)
{
    if (isFullyDefault())
        return;

    const bool has_default_type = mDefault && mType == mDefault->mType;
    const bool has_default_encoding = mDefault && mEncoding == mDefault->mEncoding;
    const bool has_default_precision = mDefault && mPrecision == mDefault->mPrecision;
    const bool has_default_length = mDefault && mLength == mDefault->mLength;

    output_stream << indent << "<" << nameOf(mName) << "\n";

    if (use_type_decorations)
    {
        if (!mID.empty())
            output_stream << indent << " id=\"" << mID << "\"\n";
        if (!has_default_type)
        {
            static const char* const type_names[] = {nullptr, nullptr, "boolean", "integer",
                                                     "float", "string", "uuid",    "noderef"};
            if (mType >= TYPE_BOOLEAN && mType <= TYPE_NODEREF)
                output_stream << indent << " type=\"" << type_names[mType] << "\"\n";
        }
        if (!has_default_encoding)
        {
            if (mEncoding == ENCODING_HEX)
                output_stream << indent << " encoding=\"hex\"\n";
            else if (mEncoding == ENCODING_DECIMAL)
                output_stream << indent << " encoding=\"decimal\"\n";
        }
        if (!has_default_precision && (mType == TYPE_INTEGER || mType == TYPE_FLOAT))
            output_stream << indent << " precision=\"" << mPrecision << "\"\n";
        if (mVersionMajor > 0 || mVersionMinor > 0)
            output_stream << indent << " version=\"" << mVersionMajor << "." << mVersionMinor << "\"\n";
        if (!has_default_length && mLength > 0)
            output_stream << indent << " length=\"" << mLength << "\"\n";
    }

    for (auto& [name, child] : mAttributes)
    {
        if (child->mDefault && child->mDefault->mValue == child->mValue)
            continue;
        const std::string attr = nameOf(child->mName);
        if (use_type_decorations && (attr == "id" || attr == "type" || attr == "encoding" || attr == "precision" ||
                                     attr == "version" || attr == "length"))
            continue;
        output_stream << indent << zyformat(" %s=\"%s\"", attr.c_str(), escapeXML(child->mValue).c_str()) << "\n";
    }

    // Overwrite the last line feed, so the tag closes on the line of its last attribute.
    output_stream.seekp(-1, std::ios::cur);

    if (!mChildren && mValue.empty())
    {
        output_stream << " />\n";
        return;
    }
    output_stream << ">\n";
    const std::string next_indent = indent + "    ";
    for (ZyXMLNodePtr child = getFirstChild(); child; child = child->mNext)
        child->writeToOstream(output_stream, next_indent, use_type_decorations);
    if (!mValue.empty())
        output_stream << next_indent << escapeXML(getTextContents()) << "\n";
    output_stream << indent << "</" << nameOf(mName) << ">\n";
}

std::string ZyXMLNode::escapeXML(const std::string& xml)
{
    return ZyStringFn::xml_encode(xml, true);
}

std::string ZyXMLNode::getTextContents() const
{
    static const char* const whitespace = " \t\n";
    const std::size_t first = mValue.find_first_not_of(whitespace);
    if (first != std::string::npos && mValue[first] == '"')
    {
        // A series of quoted strings, one per line.
        std::string result;
        int strings = 0;
        std::size_t pos = first + 1;
        while (true)
        {
            std::string quoted;
            bool closed = false;
            while (pos < mValue.size())
            {
                const char c = mValue[pos];
                if (c == '\\')
                {
                    if (pos + 1 < mValue.size())
                        quoted += mValue[pos + 1];
                    pos += 2;
                    continue;
                }
                if (c == '"')
                {
                    closed = true;
                    break;
                }
                quoted += c;
                ++pos;
            }
            if (!closed)
                return result;
            result += quoted;
            result += '\n';
            ++strings;
            const std::size_t next = mValue.find('"', pos + 1);
            if (next == std::string::npos)
            {
                if (strings == 1)
                    result.pop_back();
                return result;
            }
            pos = next + 1;
        }
    }
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = mValue.find_last_not_of(whitespace);
    return utf8str_removeCRLF(mValue.substr(first, last - first + 1));
}

std::string ZyXMLNode::getSanitizedValue() const
{
    return mIsAttribute ? mValue : getTextContents();
}
