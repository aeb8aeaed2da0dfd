// The light XML tree: interned names, attribute text converted on request, built by a SAX pass.
#include "zyxmltree.h"

#include "zycolor4.h"
#include "zycolor4u.h"
#include "zyerror.h"
#include "zyquaternion.h"
#include "zystring.h"
#include "zyuuid.h"
#include "zyvector3.h"
#include "zyvector3d.h"

#include <expat.h>

#include <cmath>
#include <limits>

ZyStdStringTable ZyXmlTree::sAttributeKeys(1024);

namespace {

template <typename T> bool convertRanged(const std::string* text, T& out)
{
    std::int32_t value = 0;
    if (!text || !ZyStringUtil::convertToS32(*text, value))
        return false;
    if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
        return false;
    out = static_cast<T>(value);
    return true;
}

} // namespace

// ---- ZyXmlTreeNode ----

ZyXmlTreeNode::ZyXmlTreeNode(const std::string& name, ZyXmlTreeNode* parent, ZyXmlTree* tree)
    : mName(name), mChildrenIter(mChildren.end()), mChildMapIter(mChildMap.end()),
      mChildMapEndIter(mChildMap.end()), mParent(parent), mTree(tree)
{
}

ZyXmlTreeNode::~ZyXmlTreeNode()
{
    for (auto& [key, value] : mAttributes)
        delete value;
    for (ZyXmlTreeNode* child : mChildren)
        delete child;
}

const std::string* ZyXmlTreeNode::getAttribute(ZyStdStringHandle name) const
{
    const auto found = mAttributes.find(name);
    return found != mAttributes.end() ? found->second : nullptr;
}

bool ZyXmlTreeNode::hasAttribute(const std::string& name)
{
    return getAttribute(ZyXmlTree::sAttributeKeys.insert(name)) != nullptr;
}

void ZyXmlTreeNode::addChild(ZyXmlTreeNode* child)
{
    mChildren.push_back(child);
    mChildMap.emplace(mTree->mNodeNames.insert(child->mName), child);
    child->mParent = this;
    // Iterators into the vector do not survive its growth.
    mChildrenIter = mChildren.end();
}

ZyXmlTreeNode* ZyXmlTreeNode::getFirstChild()
{
    mChildrenIter = mChildren.begin();
    return getNextChild();
}

ZyXmlTreeNode* ZyXmlTreeNode::getNextChild()
{
    if (mChildrenIter == mChildren.end())
        return nullptr;
    return *mChildrenIter++;
}

ZyXmlTreeNode* ZyXmlTreeNode::getChildByName(const std::string& name)
{
    ZyStdStringHandle handle = mTree->mNodeNames.lookup(name);
    if (!handle)
    {
        mChildMapIter = mChildMapEndIter = mChildMap.end();
        return nullptr;
    }
    std::tie(mChildMapIter, mChildMapEndIter) = mChildMap.equal_range(handle);
    return getNextNamedChild();
}

ZyXmlTreeNode* ZyXmlTreeNode::getNextNamedChild()
{
    if (mChildMapIter == mChildMapEndIter)
        return nullptr;
    return (mChildMapIter++)->second;
}

#define ZY_BY_NAME(suffix, type)                                                                     \
    bool ZyXmlTreeNode::getAttribute##suffix(const std::string& name, type& out)                     \
    {                                                                                                \
        return getFastAttribute##suffix(ZyXmlTree::sAttributeKeys.insert(name), out);                \
    }

bool ZyXmlTreeNode::getFastAttributeBOOL(ZyStdStringHandle handle, bool& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyStringUtil::convertToBOOL(*text, out);
}

bool ZyXmlTreeNode::getFastAttributeU32(ZyStdStringHandle handle, std::uint32_t& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyStringUtil::convertToU32(*text, out);
}

bool ZyXmlTreeNode::getFastAttributeS32(ZyStdStringHandle handle, std::int32_t& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyStringUtil::convertToS32(*text, out);
}

bool ZyXmlTreeNode::getFastAttributeF32(ZyStdStringHandle handle, float& out)
{
    const std::string* text = getAttribute(handle);
    double value = 0.0;
    if (!text || !ZyStringUtil::convertToF64(*text, value))
        return false;
    if (!(std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    out = static_cast<float>(value);
    return true;
}

bool ZyXmlTreeNode::getFastAttributeColor4U(ZyStdStringHandle handle, ZyColor4U& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyColor4U::parseColor4U(*text, &out);
}

bool ZyXmlTreeNode::getFastAttributeVector3(ZyStdStringHandle handle, ZyVector3& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyVector3::parseVector3(*text, &out);
}

bool ZyXmlTreeNode::getFastAttributeUUID(ZyStdStringHandle handle, ZyUUID& out)
{
    const std::string* text = getAttribute(handle);
    return text && ZyUUID::parseUUID(*text, &out);
}

bool ZyXmlTreeNode::getFastAttributeString(ZyStdStringHandle handle, std::string& out)
{
    const std::string* text = getAttribute(handle);
    if (!text)
        return false;
    out = *text;
    return true;
}

ZY_BY_NAME(BOOL, bool)
ZY_BY_NAME(U32, std::uint32_t)
ZY_BY_NAME(S32, std::int32_t)
ZY_BY_NAME(F32, float)
ZY_BY_NAME(Color4U, ZyColor4U)
ZY_BY_NAME(Vector3, ZyVector3)
ZY_BY_NAME(UUID, ZyUUID)
ZY_BY_NAME(String, std::string)
#undef ZY_BY_NAME

bool ZyXmlTreeNode::getAttributeU8(const std::string& name, std::uint8_t& out)
{
    return convertRanged(getAttribute(ZyXmlTree::sAttributeKeys.insert(name)), out);
}

bool ZyXmlTreeNode::getAttributeS8(const std::string& name, std::int8_t& out)
{
    return convertRanged(getAttribute(ZyXmlTree::sAttributeKeys.insert(name)), out);
}

bool ZyXmlTreeNode::getAttributeU16(const std::string& name, std::uint16_t& out)
{
    return convertRanged(getAttribute(ZyXmlTree::sAttributeKeys.insert(name)), out);
}

bool ZyXmlTreeNode::getAttributeS16(const std::string& name, std::int16_t& out)
{
    return convertRanged(getAttribute(ZyXmlTree::sAttributeKeys.insert(name)), out);
}

bool ZyXmlTreeNode::getAttributeF64(const std::string& name, double& out)
{
    const std::string* text = getAttribute(ZyXmlTree::sAttributeKeys.insert(name));
    return text && ZyStringUtil::convertToF64(*text, out);
}

bool ZyXmlTreeNode::getAttributeColor(const std::string& name, ZyColor4& out)
{
    const std::string* text = getAttribute(ZyXmlTree::sAttributeKeys.insert(name));
    return text && ZyColor4::parseColor(*text, &out);
}

bool ZyXmlTreeNode::getAttributeColor4(const std::string& name, ZyColor4& out)
{
    const std::string* text = getAttribute(ZyXmlTree::sAttributeKeys.insert(name));
    return text && ZyColor4::parseColor4(*text, &out);
}

bool ZyXmlTreeNode::getAttributeVector3d(const std::string& name, ZyVector3d& out)
{
    const std::string* text = getAttribute(ZyXmlTree::sAttributeKeys.insert(name));
    return text && ZyVector3d::parseVector3d(*text, &out);
}

bool ZyXmlTreeNode::getAttributeQuat(const std::string& name, ZyQuaternion& out)
{
    const std::string* text = getAttribute(ZyXmlTree::sAttributeKeys.insert(name));
    return text && ZyQuaternion::parseQuat(*text, &out);
}

// ---- ZyXmlTree ----

ZyXmlTree::ZyXmlTree() : mNodeNames(512) {}

ZyXmlTree::~ZyXmlTree()
{
    delete mRoot;
    mNodeNames.cleanup();
}

bool ZyXmlTree::parseFile(const std::string& path, bool keep_contents)
{
    delete mRoot;
    mRoot = nullptr;

    ZyXmlTreeParser parser(this, keep_contents);
    const bool success = parser.parseFile(path);
    mRoot = parser.releaseRoot();
    if (!success)
    {
        ZY_WARNS() << "ZyXmlTree parse failed.  Line " << parser.getCurrentLineNumber() << ": "
                   << parser.getErrorString() << ZY_ENDL;
    }
    return success;
}

// ---- ZyXmlTreeParser ----

ZyXmlTreeParser::ZyXmlTreeParser(ZyXmlTree* tree, bool keep_contents) : mTree(tree), mKeepContents(keep_contents) {}

ZyXmlTreeParser::~ZyXmlTreeParser()
{
    delete mRoot;
}

ZyXmlTreeNode* ZyXmlTreeParser::releaseRoot()
{
    ZyXmlTreeNode* root = mRoot;
    mRoot = mCurrent = nullptr;
    return root;
}

ZyXmlTreeNode* ZyXmlTreeParser::CreateXmlTreeNode(const std::string& name, ZyXmlTreeNode* parent)
{
    return new ZyXmlTreeNode(name, parent, mTree);
}

void ZyXmlTreeParser::startElement(const char* name, const char** attributes)
{
    // Deleting a tree recurses once per level: a hostile file must not exhaust the stack.
    static constexpr int MAX_DEPTH = 1000;
    if (++mDepth > MAX_DEPTH)
    {
        mAuxErrorString = "XML nested deeper than 1000 levels";
        XML_StopParser(mParser, XML_FALSE);
        return;
    }
    ZyXmlTreeNode* node = CreateXmlTreeNode(name, mCurrent);
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2)
    {
        ZyStdStringHandle key = ZyXmlTree::sAttributeKeys.insert(attributes[i]);
        std::string*& value = node->mAttributes[key];
        // Expat refuses duplicate attributes; keep the map consistent regardless.
        delete value;
        value = new std::string(attributes[i + 1]);
    }
    if (mCurrent)
    {
        mCurrent->addChild(node);
    }
    else if (!mRoot)
    {
        mRoot = node;
    }
    else
    {
        // Expat refuses a second root element before it gets here; never leak one regardless.
        delete node;
        return;
    }
    mCurrent = node;
}

void ZyXmlTreeParser::endElement(const char* name)
{
    --mDepth;
    if (!mCurrent)
        return;
    std::string& contents = mCurrent->mContents;
    if (!contents.empty())
    {
        ZyStringUtil::trimHead(contents);
        ZyStringUtil::trimTail(contents);
        ZyStringUtil::removeCRLF(contents);
    }
    mCurrent = mCurrent->mParent;
}

void ZyXmlTreeParser::characterData(const char* s, int len)
{
    if (mKeepContents && mCurrent)
        mCurrent->appendContents(std::string(s, static_cast<std::size_t>(len)));
}
